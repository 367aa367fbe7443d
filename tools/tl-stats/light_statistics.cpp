/*
 * Measures labelled lights against what the detector's own colour segmentation finds at the same
 * place, and prints the spread of each measure. addPhotographStatistics is called once per
 * photograph and adds to a LightStatistics that the caller keeps; formatLightStatistics turns it
 * into text once all photographs are in. Both rely on the order of Figure, which indexes the names
 * and the value lists alike. A light passes through several checks and can drop out at each, so
 * the figures have different counts.
 */
#include "light_statistics.h"

#include <algorithm>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "light_types.h"
#include "stage_table.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/grey_conversion.h"

namespace tl {
namespace {

// The values index both kFigureNames and LightStatistics::figures. A new one goes before
// FigureCount and needs its name at the same position; a missing name would be a null pointer,
// from which no std::string can be built.
enum Figure {
  HousingWidth,
  HousingHeight,
  HousingAspect,
  BlobArea,
  BlobSideOverWidth,
  CentreFailing,
  CentreBrightest,
  LitMinusUnlit,
  SurroundMinusHousing,
  FigureCount
};
constexpr const char* kFigureNames[FigureCount] = {"housing width (px)",
                                                   "housing height (px)",
                                                   "housing aspect w/h",
                                                   "lamp blob area after closing (px)",
                                                   "blob side / housing width",
                                                   "lamp pixels failing their colour test",
                                                   "brightest channel in lamp centre",
                                                   "lamp in grey: lit minus unlit",
                                                   "housing darker than surroundings (grey)"};

// cv::mean gives 0 for an empty mask, which would pass for black. That is why the masks `outside`
// and `unlit` are counted before they are used here.
double meanOf(const cv::Mat& grey, const cv::Mat& mask) {
  const cv::Scalar m = cv::mean(grey, mask);
  return m[0];
}

// The blob of `blobs` with the largest bounding box whose centre lies in
// `box`; none when there is none.
const std::vector<cv::Point>* largestBlobIn(const std::vector<std::vector<cv::Point>>& blobs,
                                            const cv::Rect& box) {
  // The result points into `blobs`, so it holds only as long as that vector is unchanged. Of two
  // blobs with equally large bounding boxes the first is kept. A centre on the right or bottom
  // edge of `box` counts as outside, as cv::Rect::contains has it.
  const std::vector<cv::Point>* largest = nullptr;
  int largestArea = 0;
  for (const std::vector<cv::Point>& blob : blobs) {
    const cv::Rect bounds = cv::boundingRect(blob);
    if (!box.contains(cv::Point(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2)))
      continue;
    if (bounds.area() > largestArea) largest = &blob, largestArea = bounds.area();
  }
  return largest;
}

}  // namespace

void addPhotographStatistics(const cv::Mat& photograph, const std::vector<LabelledLight>& rows,
                             LightStatistics& statistics) {
  // The first photograph sets up one empty list per figure, in the order of Figure. Without any
  // photograph the lists stay absent and the table has no rows.
  if (statistics.figures.empty()) {
    for (const char* name : kFigureNames) statistics.figures.push_back({name, {}});
  }
  ++statistics.photographs;
  // Both kinds of mask are needed. The raw ones tell which pixels pass the colour test themselves;
  // the closed ones give whole blobs for outlines and areas.
  const LampMasks raw = markLampPixels(photograph);
  LampMasks closed;
  for (int colour = 0; colour < kLitColourCount; ++colour)
    closed[colour] = closeLampMask(raw[colour]);
  statistics.upperHalfPixels += static_cast<int64_t>(photograph.rows / 2) * photograph.cols;
  statistics.upperHalfGreen +=
      cv::countNonZero(raw[colourIndex(LampColour::Green)].rowRange(0, photograph.rows / 2));
  cv::Mat grey;
  convertToGrey(photograph, grey);
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  std::vector<std::vector<cv::Point>> blobs[kLitColourCount];
  for (int colour = 0; colour < kLitColourCount; ++colour) {
    // Only outer outlines are taken. Filling one later therefore covers the holes in a blob too,
    // and with them an unmarked core.
    cv::findContours(closed[colour], blobs[colour], cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  }

  const cv::Rect frame(0, 0, photograph.cols, photograph.rows);
  for (const LabelledLight& row : rows) {
    if (!hasLight(row)) continue;
    const int colour = lampColourOfWord(row.colour);
    if (colour < 0) continue;
    // The masks need a box inside the photograph, while the housing sizes below use the full
    // label. A label 20 wide with 5 pixels outside is measured as 20 but masked as 15. The area
    // check also rules out a height of 0 in the division for the aspect.
    const cv::Rect box = row.box & frame;
    if (box.area() <= 0) continue;
    ++statistics.lights;
    auto& f = statistics.figures;
    f[HousingWidth].values.push_back(row.box.width);
    f[HousingHeight].values.push_back(row.box.height);
    f[HousingAspect].values.push_back(static_cast<double>(row.box.width) / row.box.height);

    // The surroundings reach half a box width beyond the box on each side. A box 20x50 at (100,
    // 100) gives a ring of 40x70 at (90, 90), cut at the photograph's border; clearing the box
    // leaves the margin of 10 pixels.
    const cv::Rect ring = cv::Rect(box.x - box.width / 2, box.y - box.width / 2, box.width * 2,
                                   box.height + box.width) &
                          frame;
    cv::Mat outside(photograph.size(), CV_8UC1, cv::Scalar(0));
    outside(ring).setTo(255);
    outside(box).setTo(0);
    cv::Mat inside(photograph.size(), CV_8UC1, cv::Scalar(0));
    inside(box).setTo(255);
    // A label that fills the photograph has no surroundings and adds no value. A positive value
    // means the housing is darker than what is around it.
    if (cv::countNonZero(outside) > 0) {
      f[SurroundMinusHousing].values.push_back(meanOf(grey, outside) - meanOf(grey, inside));
    }

    // Washed-out or white cores: of the largest closed blob of the light's
    // colour centred inside the label, whether or not it became a Candidate
    // (a large unmarked core leaves a hole that keeps it from being one), the
    // share of the pixels within its outline that fail the colour test.
    if (const std::vector<cv::Point>* outline = largestBlobIn(blobs[colour], box)) {
      cv::Mat within(photograph.size(), CV_8UC1, cv::Scalar(0));
      cv::drawContours(within, std::vector<std::vector<cv::Point>>{*outline}, 0, cv::Scalar(255),
                       cv::FILLED);
      const double area = cv::countNonZero(within);
      cv::Mat marked;
      cv::bitwise_and(within, raw[colour], marked);
      // Uses the raw mask, since closing would mark pixels that fail the test. With 150 of 200
      // pixels marked the value is 0.25. `area` is not 0, because a filled outline covers at least
      // its own points.
      f[CentreFailing].values.push_back(1.0 - cv::countNonZero(marked) / area);
    }

    // The lamp: the largest blob of the light's colour centred inside the label.
    const Candidate* lamp = nullptr;
    for (const Candidate& c : candidates) {
      if (colourIndex(c.lampColour) != colour) continue;
      if (!box.contains(cv::Point(c.x + c.width / 2, c.y + c.height / 2))) continue;
      if (!lamp || c.width * c.height > lamp->width * lamp->height) lamp = &c;
    }
    // The figures below need a Candidate, so their counts can be lower than those of the housing
    // sizes and of the failing share above.
    if (!lamp) continue;
    ++statistics.lightsWithBlob;
    const cv::Rect lampBox(lamp->x, lamp->y, lamp->width, lamp->height);
    f[BlobArea].values.push_back(cv::countNonZero(closed[colour](lampBox)));
    f[BlobSideOverWidth].values.push_back(static_cast<double>(std::max(lamp->width, lamp->height)) /
                                          row.box.width);
    // The middle half of the blob in both directions: a blob of 12x12 at (40, 60) gives 6x6 at
    // (43, 63). At least one pixel is kept, so the median below has a value.
    const cv::Rect centre(lamp->x + lamp->width / 4, lamp->y + lamp->height / 4,
                          std::max(1, lamp->width / 2), std::max(1, lamp->height / 2));
    std::vector<double> brightest;
    for (int y = centre.y; y < centre.y + centre.height; ++y) {
      for (int x = centre.x; x < centre.x + centre.width; ++x) {
        // Reading Vec3b requires a photograph of three 8-bit channels.
        const cv::Vec3b p = photograph.at<cv::Vec3b>(y, x);
        brightest.push_back(std::max({p[0], p[1], p[2]}));
      }
    }
    // A median without a full sort. For an even count it is the upper of the two middle values: of
    // 36, the one at index 18.
    std::nth_element(brightest.begin(), brightest.begin() + brightest.size() / 2, brightest.end());
    f[CentreBrightest].values.push_back(brightest[brightest.size() / 2]);
    const cv::Mat lit = closed[colour](lampBox);
    cv::Mat unlit;
    cv::bitwise_not(lit, unlit);
    // A blob that fills its whole box has no unlit pixels to compare with and adds no value.
    if (cv::countNonZero(unlit) > 0) {
      f[LitMinusUnlit].values.push_back(meanOf(grey(lampBox), lit) - meanOf(grey(lampBox), unlit));
    }
    // Starting below 0 lets the first housing count even when it does not overlap the label, so
    // bestIndex stays -1 only when there are no housings. On equal overlap the earlier one stays.
    double best = -1.0;
    int bestIndex = -1;
    const std::vector<cv::Rect> housings = candidateHousings(*lamp, photograph);
    for (size_t k = 0; k < housings.size(); ++k) {
      const double overlap = intersectionOverUnion(housings[k], row.box);
      if (overlap > best) best = overlap, bestIndex = static_cast<int>(k);
    }
    // The position in `housings` serves as the index of the scale, and formatLightStatistics
    // prints it beside verificationScales. This relies on candidateHousings giving its housings in
    // the order of those scales.
    if (bestIndex >= 0) ++statistics.bestScale[bestIndex];
  }
}

std::string formatLightStatistics(const LightStatistics& s) {
  char line[160];
  std::string text;
  std::snprintf(line, sizeof line,
                "%lld photographs, %lld red and green lights, %lld with a lamp blob\n",
                static_cast<long long>(s.photographs), static_cast<long long>(s.lights),
                static_cast<long long>(s.lightsWithBlob));
  text += line;
  std::snprintf(line, sizeof line, "%-42s %9s %9s %9s %7s\n", "", "median", "10th", "90th",
                "count");
  text += line;
  // Taken by value, so that sorting leaves the caller's statistics as they are.
  for (FigureValues figure : s.figures) {
    std::vector<double>& v = figure.values;
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    // Takes a value that occurs, at the index rounded down, without interpolating. Of 10 values
    // the median is at index 4, the 10th percentile at 0 and the 90th at 8. An empty list has to
    // be skipped before this, as size() - 1 would wrap around.
    const auto at = [&v](double q) { return v[static_cast<size_t>(q * (v.size() - 1))]; };
    std::snprintf(line, sizeof line, "%-42s %9.3f %9.3f %9.3f %7zu\n", figure.name.c_str(), at(0.5),
                  at(0.1), at(0.9), v.size());
    text += line;
  }
  text += "scale whose housing fits the label best:";
  for (size_t k = 0; k < verificationScales.size(); ++k) {
    std::snprintf(line, sizeof line, " %.2f: %lld", verificationScales[k],
                  static_cast<long long>(s.bestScale[k]));
    text += line;
  }
  std::snprintf(
      line, sizeof line, "\nupper half of the view passing the green test: %.4f\n",
      s.upperHalfPixels ? static_cast<double>(s.upperHalfGreen) / s.upperHalfPixels : 0.0);
  text += line;
  return text;
}

}  // namespace tl
