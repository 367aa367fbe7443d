/*
 * Cuts the surroundings of a single case out of its photograph into a square tile, and later packs
 * such tiles into one PNG grid per kind and colour. Tiles are made one at a time by caseTile and
 * kept by the caller together with their case, which writeMontages then uses to sort them. The
 * list of possible files and the writer take their names from the same helper, so they cannot
 * disagree.
 */
#include "crop_montage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tl {
namespace {

// OpenCV orders the channels blue, green, red.
const cv::Scalar kBoxColour(0, 255, 255);
const cv::Scalar kOtherColour(255, 0, 255);

// Rounds the two corners rather than the size, so edges that meet in the photograph also meet in
// the tile. With view.x 90, factor 2 and offset 0, a box from 100 to 120 lands on 20 to 60. A box
// that shrinks to nothing is still one pixel wide and high.
cv::Rect mapped(const cv::Rect& box, const cv::Rect& view, double factor, const cv::Point& at) {
  const auto place = [&](int v, int origin, int offset) {
    return offset + static_cast<int>(std::lround((v - origin) * factor));
  };
  const int x0 = place(box.x, view.x, at.x), y0 = place(box.y, view.y, at.y);
  const int x1 = place(box.x + box.width, view.x, at.x);
  const int y1 = place(box.y + box.height, view.y, at.y);
  return cv::Rect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
}

}  // namespace

cv::Mat caseTile(const cv::Mat& photograph, const StageCase& what) {
  cv::Mat tile(kTileSide, kTileSide, CV_8UC3, cv::Scalar(40, 40, 40));
  const cv::Rect& b = what.box;
  // Twice the longer side, so a 10 x 24 box gets a 48 pixel square; the 4 keeps tiny boxes from a
  // view under 8 pixels.
  const int side = std::max({b.width, b.height, 4}) * 2;
  const cv::Point centre(b.x + b.width / 2, b.y + b.height / 2);
  // Clipping at the photograph's border can leave the view oblong and the box off its centre.
  const cv::Rect view =
      cv::Rect(centre.x - side / 2, centre.y - side / 2, side, side) &
      cv::Rect(0, 0, photograph.cols, photograph.rows);
  if (view.width <= 0 || view.height <= 0) return tile;
  // The smaller factor lets the whole view fit. A view of 48 x 24 gets factor 2, becomes 96 x 48
  // and is placed at (0, 24).
  const double factor =
      std::min(static_cast<double>(kTileSide) / view.width, static_cast<double>(kTileSide) / view.height);
  // Truncating keeps the size within the tile, which the region copied into below requires;
  // cv::resize needs at least one pixel each way.
  const cv::Size size(std::max(1, static_cast<int>(view.width * factor)),
                      std::max(1, static_cast<int>(view.height * factor)));
  cv::Mat scaled;
  cv::resize(photograph(view), scaled, size, 0, 0,
             factor > 1.0 ? cv::INTER_NEAREST : cv::INTER_AREA);
  const cv::Point at((kTileSide - size.width) / 2, (kTileSide - size.height) / 2);
  scaled.copyTo(tile(cv::Rect(at, size)));
  // Drawn before the case's own box, which therefore stays visible where the two overlap.
  if (what.other.area() > 0) {
    cv::rectangle(tile, mapped(what.other, view, factor, at), kOtherColour, 1);
  }
  cv::rectangle(tile, mapped(b, view, factor, at), kBoxColour, 1);
  // A negative scale must not reach the index into verificationScales.
  if (what.falseAlarm && what.scale >= 0) {
    char label[16];
    std::snprintf(label, sizeof label, "%.2f", verificationScales[what.scale]);
    cv::putText(tile, label, cv::Point(2, kTileSide - 4), cv::FONT_HERSHEY_PLAIN, 0.8,
                cv::Scalar(255, 255, 255), 1, cv::LINE_8);
  }
  return tile;
}

namespace {

std::string montagePath(const std::string& folder, bool falseAlarm, int colour) {
  const std::string name =
      std::string(falseAlarm ? "false-alarms-" : "missed-") + kColourNames[colour] + ".png";
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace

std::vector<std::string> montagePaths(const std::string& folder) {
  std::vector<std::string> paths;
  for (const bool falseAlarm : {true, false}) {
    for (int colour = 0; colour < kColourCount; ++colour) {
      paths.push_back(montagePath(folder, falseAlarm, colour));
    }
  }
  return paths;
}

bool writeMontages(const std::string& folder, const std::vector<CaseTile>& tiles,
                   std::string& error) {
  for (const bool falseAlarm : {true, false}) {
    for (int colour = 0; colour < kColourCount; ++colour) {
      std::vector<const cv::Mat*> chosen;
      for (const CaseTile& t : tiles) {
        if (t.what.falseAlarm == falseAlarm && t.what.colour == colour &&
            static_cast<int>(chosen.size()) < kMostTilesPerMontage) {
          // Pointers into the caller's vector, which stays unchanged during the call, spare
          // copying the pictures.
          chosen.push_back(&t.tile);
        }
      }
      if (chosen.empty()) continue;
      // Fewer tiles than kMontageColumns make a narrower montage. 30 tiles take 12 columns and (30
      // + 11) / 12 = 3 rows.
      const int columns = std::min<int>(kMontageColumns, static_cast<int>(chosen.size()));
      const int rows = (static_cast<int>(chosen.size()) + columns - 1) / columns;
      cv::Mat montage(rows * (kTileSide + 2), columns * (kTileSide + 2), CV_8UC3,
                      cv::Scalar(255, 255, 255));
      for (size_t i = 0; i < chosen.size(); ++i) {
        const int r = static_cast<int>(i) / columns, c = static_cast<int>(i) % columns;
        // A cell is two pixels larger than its tile, which leaves a white line of one pixel on
        // every side. The tile must have exactly the size and type of the region it is copied to.
        chosen[i]->copyTo(montage(cv::Rect(c * (kTileSide + 2) + 1, r * (kTileSide + 2) + 1,
                                           kTileSide, kTileSide)));
      }
      const std::string path = montagePath(folder, falseAlarm, colour);
      bool written = false;
      try {
        // imwrite reports failure by returning false or by throwing, and both must end in the same
        // error.
        written = cv::imwrite(path, montage);
      } catch (const cv::Exception&) {
        written = false;
      }
      if (!written) {
        error = "cannot write " + path;
        return false;
      }
    }
  }
  return true;
}

}  // namespace tl
