/*
 * Turns finished precision/recall curves into a text report, a JSON object and a plot. The three
 * public functions work independently of each other on the same read-only curves, and none of them
 * computes a curve or an average precision. They share one convention: a colour index below zero
 * means the overall curve, which tallyOf and curveName resolve. A ratio may be undefined, and then
 * becomes null in the JSON and a left-out point in the plot. Curves without points are allowed, so
 * operatingPoint is used as an index after a test for that.
 */
#include "curve_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "number_text.h"

namespace tl {
namespace {

// The reference points into the given point and is valid as long as that point is.
const Tally& tallyOf(const CurvePoint& point, int colour) {
  return colour < 0 ? point.overall : point.byColour[colour];
}

std::string curveName(int colour) { return colour < 0 ? "overall" : kColourNames[colour]; }

// Aligns to the right. Longer text is returned whole and pushes the columns after it along.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// An undefined ratio becomes null, so its key stays present and cannot be mistaken for a ratio of
// 0.
nlohmann::ordered_json ratioJson(const std::optional<double>& ratio) {
  return ratio ? nlohmann::ordered_json(*ratio) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json tallyJson(const Tally& t) {
  return {{"true_detections", t.trueDetections},
          {"misses", t.misses},
          {"false_alarms", t.falseAlarms},
          {"precision", ratioJson(precisionOf(t))},
          {"recall", ratioJson(recallOf(t))}};
}

constexpr int kExcerptRows = 10;

}  // namespace

std::string formatCurveText(const PrecisionRecallCurves& curves) {
  std::string text = "\nprecision/recall over the housing score threshold (IoU " +
                     iouText(curves.iou) + "; threshold 0 is the shipped detector)\n";
  if (!curves.points.empty()) {
    // Nine significant digits are enough to give back any float exactly, so the printed threshold
    // can be handed on as an option value.
    const std::string lowest = formatted("%.9g", curves.lowestThreshold);
    text += "thresholds " + lowest + " to " + formatted("%.9g", curves.highestThreshold) +
            "; the average precision ranks the " + std::to_string(curves.rankedDetections) +
            " Detections above " + lowest + "\n(COCO-style, per colour" +
            (curves.listedByDetectionsThreshold
                 ? "; tl-detect --detections-threshold " + lowest + " writes them)\n"
                 : ")\n");
  }
  text += "curve     average precision  precision at 0  recall at 0\n";
  for (int c = 0; c <= kColourCount; ++c) {
    // The step past the last colour becomes -1, which puts the overall row last; the loops over
    // the table's columns do the same.
    const int colour = c < kColourCount ? c : -1;
    const std::optional<double>& ap =
        colour < 0 ? curves.overallAveragePrecision : curves.averagePrecision[colour];
    // Without points there is no operating point to index, and an empty tally fills the row
    // instead.
    const Tally& atZero = curves.points.empty() ? Tally{} : tallyOf(curves.points[curves.operatingPoint], colour);
    std::string line = curveName(colour);
    // The subtraction is unsigned, so a curve name must not exceed ten characters; "overall" gets
    // three blanks. The widths 10, 17, 16 and 13 are those of the heading above.
    line += std::string(10 - line.size(), ' ');
    line += padded(ratioText(ap), 17) + padded(ratioText(precisionOf(atZero)), 16) +
            padded(ratioText(recallOf(atZero)), 13) + "\n";
    text += line;
  }
  if (curves.points.empty()) return text;
  text += "threshold";
  for (int c = 0; c <= kColourCount; ++c) {
    const std::string name = curveName(c < kColourCount ? c : -1);
    text += padded(name + " P", 12) + padded(name + " R", 12);
  }
  text += "\n";
  // One row where the overall recall first reaches each tenth, and the
  // operating point.
  std::vector<std::size_t> shown = {curves.operatingPoint};
  for (int tenth = 1; tenth <= kExcerptRows; ++tenth) {
    for (std::size_t i = 0; i < curves.points.size(); ++i) {
      const std::optional<double> recall = recallOf(curves.points[i].overall);
      // The small tolerance lets a recall that rounding left a hair below the tenth still count as
      // reaching it. A tenth that is not reached by any point adds no row.
      if (recall && *recall >= tenth / 10.0 - 1e-9) {
        shown.push_back(i);
        break;
      }
    }
  }
  // One point can be the first to reach several tenths. If recall jumps from 0.15 to 0.42, the
  // same index is pushed for 0.2, 0.3 and 0.4. Sorting brings the copies together, as std::unique
  // removes neighbours only, and puts the rows in the order of the points.
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  for (const std::size_t i : shown) {
    const CurvePoint& p = curves.points[i];
    text += padded(formatted("%.4f", p.threshold), 9);
    for (int c = 0; c <= kColourCount; ++c) {
      const Tally& t = tallyOf(p, c < kColourCount ? c : -1);
      text += padded(ratioText(precisionOf(t)), 12) + padded(ratioText(recallOf(t)), 12);
    }
    // The mark goes by index, so a threshold that merely prints the same is not marked.
    text += i == curves.operatingPoint ? "  <- shipped\n" : "\n";
  }
  return text;
}

nlohmann::ordered_json curvesJson(const PrecisionRecallCurves& curves) {
  // ordered_json keeps keys in the order they are inserted, so the colours come first and
  // "overall" after them.
  nlohmann::ordered_json ap;
  for (int c = 0; c < kColourCount; ++c) ap[kColourNames[c]] = ratioJson(curves.averagePrecision[c]);
  ap["overall"] = ratioJson(curves.overallAveragePrecision);
  // Made an array explicitly, because a default-constructed value would be written as null instead
  // of [] when there are no points.
  nlohmann::ordered_json points = nlohmann::ordered_json::array();
  for (const CurvePoint& p : curves.points) {
    nlohmann::ordered_json point = {{"threshold", p.threshold}};
    for (int c = 0; c < kColourCount; ++c) point[kColourNames[c]] = tallyJson(p.byColour[c]);
    point["overall"] = tallyJson(p.overall);
    points.push_back(point);
  }
  // nlohmann reads a braced list as an object when its elements are all pairs that begin with a
  // string. An element of another shape would turn the whole result into an array.
  return {{"iou", curves.iou},
          {"operating_threshold", 0.0},
          {"threshold_range", {{"lowest", curves.lowestThreshold}, {"highest", curves.highestThreshold}}},
          {"ranked_detections", curves.rankedDetections},
          {"average_precision", ap},
          {"points", points}};
}

cv::Mat drawCurves(const PrecisionRecallCurves& curves) {
  const cv::Scalar white(255, 255, 255), black(0, 0, 0), grid(225, 225, 225), text(40, 40, 40);
  const int width = 900, height = 700;
  const int left = 90, right = 30, top = 60, bottom = 80;
  // The plot area is 780 x 560 pixels, from (90, 60) to (870, 620).
  const int plotWidth = width - left - right, plotHeight = height - top - bottom;
  const int font = cv::FONT_HERSHEY_SIMPLEX;
  cv::Mat image(height, width, CV_8UC3, white);
  // Image rows count downwards, so precision is subtracted from the bottom edge. Recall 0.5 with
  // precision 0.8 lands at x = 90 + 390 = 480 and y = 620 - 448 = 172.
  const auto at = [&](double recall, double precision) {
    return cv::Point(left + static_cast<int>(std::lround(recall * plotWidth)),
                     top + plotHeight - static_cast<int>(std::lround(precision * plotHeight)));
  };
  const auto centredText = [&](cv::Mat& target, const std::string& s, cv::Point centre, double scale,
                               int thickness) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(s, font, scale, thickness, &baseline);
    // putText takes the left end of the baseline, hence the shift by half the width to the left
    // and half the height down.
    cv::putText(target, s, {centre.x - size.width / 2, centre.y + size.height / 2}, font, scale,
                text, thickness, cv::LINE_AA);
  };

  // Grid, ticks and their values every 0.1.
  for (int i = 0; i <= 10; ++i) {
    const double v = i / 10.0;
    cv::line(image, at(v, 0), at(v, 1), grid, 1, cv::LINE_AA);
    cv::line(image, at(0, v), at(1, v), grid, 1, cv::LINE_AA);
    cv::line(image, at(v, 0), at(v, 0) + cv::Point(0, 6), black, 1, cv::LINE_AA);
    cv::line(image, at(0, v), at(0, v) - cv::Point(6, 0), black, 1, cv::LINE_AA);
    centredText(image, formatted("%.1f", v), at(v, 0) + cv::Point(0, 20), 0.45, 1);
    centredText(image, formatted("%.1f", v), at(0, v) - cv::Point(30, 0), 0.45, 1);
  }
  // Drawn after the grid, whose outermost lines it covers.
  cv::rectangle(image, at(0, 1), at(1, 0), black, 1, cv::LINE_AA);
  centredText(image, "recall", {left + plotWidth / 2, height - 30}, 0.7, 2);
  {
    // The vertical axis title, drawn across and turned.
    cv::Mat label(40, 200, CV_8UC3, white);
    centredText(label, "precision", {100, 20}, 0.7, 2);
    cv::Mat turned;
    cv::rotate(label, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    // Turned, the label is 40 wide and 200 high. It covers rows 240 to 440, centred on the middle
    // of the plot at 340.
    turned.copyTo(image(cv::Rect(8, top + plotHeight / 2 - 100, turned.cols, turned.rows)));
  }
  centredText(image,
              "precision and recall over the housing score threshold (IoU " + iouText(curves.iou) +
                  ")",
              {width / 2, 28}, 0.65, 2);

  struct Curve {
    int colour;
    cv::Scalar bgr;
  };
  // This list is not driven by kColourCount: another colour needs its own entry here and a further
  // row in the legend. The overall curve comes last and so lies on top.
  const Curve drawn[] = {{0, cv::Scalar(40, 40, 220)}, {1, cv::Scalar(40, 160, 40)},
                         {-1, cv::Scalar(140, 90, 30)}};
  // Room for four rows of 26 pixels, three curves and the marker. The first row is at y = 620 -
  // 104 - 5 = 511, the last at 589, and the frame ends at 603, still inside the plot.
  const cv::Point legendOrigin(left + 25, top + plotHeight - 4 * 26 - 5);
  // The white filling hides the grid behind the legend. The curves are drawn later, so one that
  // runs through here shows on top.
  cv::rectangle(image, legendOrigin - cv::Point(12, 20), legendOrigin + cv::Point(250, 3 * 26 + 14),
                white, cv::FILLED);
  cv::rectangle(image, legendOrigin - cv::Point(12, 20), legendOrigin + cv::Point(250, 3 * 26 + 14),
                cv::Scalar(180, 180, 180), 1, cv::LINE_AA);
  int legendRow = 0;
  for (const Curve& curve : drawn) {
    std::vector<cv::Point> line;
    for (const CurvePoint& p : curves.points) {
      const Tally& t = tallyOf(p, curve.colour);
      const std::optional<double> precision = precisionOf(t), recall = recallOf(t);
      // A point needs both ratios to have a place in the plot; the line joins its neighbours
      // directly when it is left out.
      if (precision && recall) line.push_back(at(*recall, *precision));
    }
    if (line.size() > 1) cv::polylines(image, line, false, curve.bgr, 2, cv::LINE_AA);
    if (!curves.points.empty()) {
      const Tally& t = tallyOf(curves.points[curves.operatingPoint], curve.colour);
      const std::optional<double> precision = precisionOf(t), recall = recallOf(t);
      if (precision && recall) {
        cv::circle(image, at(*recall, *precision), 7, curve.bgr, cv::FILLED, cv::LINE_AA);
        cv::circle(image, at(*recall, *precision), 7, black, 1, cv::LINE_AA);
      }
    }
    // Legend, bottom left inside the plot, where precision/recall curves
    // seldom run.
    const std::optional<double>& ap =
        curve.colour < 0 ? curves.overallAveragePrecision : curves.averagePrecision[curve.colour];
    // The increment leaves legendRow at the row after the last curve, where the marker's
    // explanation goes below the loop.
    const cv::Point row = legendOrigin + cv::Point(0, 26 * legendRow++);
    cv::line(image, row, row + cv::Point(30, 0), curve.bgr, 3, cv::LINE_AA);
    cv::putText(image, curveName(curve.colour) + "   AP " + ratioText(ap), row + cv::Point(40, 6),
                font, 0.55, text, 1, cv::LINE_AA);
  }
  const cv::Point row = legendOrigin + cv::Point(0, 26 * legendRow);
  // Grey, since this entry explains the marker of all three curves.
  cv::circle(image, row + cv::Point(15, 0), 7, cv::Scalar(160, 160, 160), cv::FILLED, cv::LINE_AA);
  cv::circle(image, row + cv::Point(15, 0), 7, black, 1, cv::LINE_AA);
  cv::putText(image, "threshold 0 (shipped)", row + cv::Point(40, 6), font, 0.55, text, 1,
              cv::LINE_AA);
  return image;
}

}  // namespace tl
