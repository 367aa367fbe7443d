/*
 * Checks how annotateDetections turns detections into text appended to a report and into boxes and
 * labels drawn on an image. A table with one row per known light type feeds a parameterised test,
 * which compares exact pixels on a black canvas and holds shapeLabelArea against the label really
 * drawn. Separate tests cover unknown types, list order and a box that leaves the image.
 */
#include "tl/app/output/annotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>

namespace tl {
namespace {

// Channels are in OpenCV's order of blue, green, red, so red is channel 2 and green channel 1; the
// label mask below relies on this.
const cv::Vec3b kBlack(0, 0, 0);
const cv::Vec3b kRed(0, 0, 255);
const cv::Vec3b kGreen(0, 255, 0);

struct LookCase {
  int32_t lightType;
  const char* reportLine;  // for a Detection at x 40, y 30
  cv::Vec3b colour;
  // A negative y reaches above the origin. With the origin at (61, 74), Rect{3, -22, 84, 24}
  // covers columns 64 to 147 and rows 52 to 75.
  cv::Rect labelPixels;  // box of the label's pixels, relative to the label origin
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LookCase; otherwise failures show the struct's raw bytes.
void PrintTo(const LookCase& c, std::ostream* out) { *out << "LightType " << c.lightType; }

class AnnotationLook : public ::testing::TestWithParam<LookCase> {};

// The box's edges are 5 pixels wide (thickness 3 with the line's round
// ends): exactly the pixels `centre` - 2 to `centre` + 2 along a scan line.
void expectEdgeAcross(const cv::Mat& image, cv::Vec3b colour, bool alongRow, int fixed,
                      int centre) {
  // Mat::at takes the row first, so `fixed` is the row when scanning along a row and the column
  // otherwise.
  auto at = [&](int v) {
    return alongRow ? image.at<cv::Vec3b>(fixed, v) : image.at<cv::Vec3b>(v, fixed);
  };
  for (int v = centre - 2; v <= centre + 2; ++v) EXPECT_EQ(at(v), colour) << "at " << v;
  EXPECT_EQ(at(centre - 3), kBlack) << "at " << centre - 3;
  EXPECT_EQ(at(centre + 3), kBlack) << "at " << centre + 3;
}

TEST_P(AnnotationLook, ReportLineBoxAndLabelFollowTheLightType) {
  const LookCase& c = GetParam();
  const int x = 40, y = 30, width = 20, height = 43;
  cv::Mat copy(160, 260, CV_8UC3, cv::Scalar::all(0));
  // Starts with text in it, so that a report overwritten instead of appended to would fail.
  std::string report = "current frame:a.jpg; total time: 0.000000s, argv time:0.000000s \n";
  const std::string timingLine = report;

  annotateDetections({{c.lightType, x, y, width, height}}, copy, report);

  EXPECT_EQ(report, timingLine + c.reportLine);

  // Nothing but the lamp's colour is drawn.
  for (int r = 0; r < copy.rows; ++r)
    for (int col = 0; col < copy.cols; ++col) {
      const cv::Vec3b pixel = copy.at<cv::Vec3b>(r, col);
      // Exact equality also rules out blended edge pixels, as anti-aliased drawing would leave.
      // ASSERT stops at the first bad pixel instead of reporting thousands.
      ASSERT_TRUE(pixel == kBlack || pixel == c.colour) << "pixel " << col << "," << r;
    }

  // Box from (x, y) to (x + width, y + height).
  for (const cv::Point corner : {cv::Point(x, y), cv::Point(x + width, y), cv::Point(x, y + height),
                                 cv::Point(x + width, y + height)})
    EXPECT_EQ(copy.at<cv::Vec3b>(corner), c.colour) << corner;
  // Row 51 and column 50 cross the edges far from the corners. The right edge's black check at
  // column 63 just clears the label, which starts at column 64.
  const int middleRow = y + height / 2, middleColumn = x + width / 2;
  expectEdgeAcross(copy, c.colour, true, middleRow, x);
  expectEdgeAcross(copy, c.colour, true, middleRow, x + width);
  expectEdgeAcross(copy, c.colour, false, middleColumn, y);
  expectEdgeAcross(copy, c.colour, false, middleColumn, y + height);
  EXPECT_EQ(
      cv::countNonZero(cv::Mat(copy, cv::Rect(x + 3, y + 3, width - 5, height - 5)).reshape(1)), 0);

  // The label: everything drawn right of the box's outer edge, placed from
  // the origin (x + width + 1, y + height + 1), its bottom-left corner.
  const cv::Rect rightOfBox(x + width + 3, 0, copy.cols - (x + width + 3), copy.rows);
  // The crop starts at column 63, one past the right edge's last pixel at 62. boundingRect needs a
  // single channel and answers in crop coordinates, hence the shift by the crop's corner.
  cv::Mat labelMask;
  cv::extractChannel(copy(rightOfBox), labelMask, c.colour == kRed ? 2 : 1);
  const cv::Rect label = cv::boundingRect(labelMask) + rightOfBox.tl();
  EXPECT_EQ(label, c.labelPixels + cv::Point(x + width + 1, y + height + 1));

  // shapeLabelArea holds every pixel of the label, with little to spare
  // (it measures the font's whole height: a short word like "up" has room
  // above).
  const cv::Rect area = shapeLabelArea({c.lightType, x, y, width, height});
  // The intersection equals the label only when the area contains all of it.
  EXPECT_EQ(area & label, label) << area;
  // The widest of the gaps on the four sides; it is meaningful only once containment holds, since
  // a side that sticks out gives a negative gap.
  const int spare = std::max(
      {label.x - area.x, label.y - area.y, area.br().x - label.br().x, area.br().y - label.br().y});
  EXPECT_LE(spare, 10) << area << " for " << label;
}

// Types 5 to 8 repeat the label boxes of 1 to 4, as only the colour differs. The boxes are
// measured pixels, so a change of font, scale or thickness means measuring them again.
INSTANTIATE_TEST_SUITE_P(
    EveryLightType, AnnotationLook,
    ::testing::Values(LookCase{1, "\t red round; position x: 40, position y: 30; \n", kRed,
                               cv::Rect{3, -22, 84, 24}},
                      LookCase{2, "\t red left arrow; position x: 40, position y: 30; \n", kRed,
                               cv::Rect{3, -22, 47, 24}},
                      LookCase{3, "\t red right arrow; position x: 40, position y: 30; \n", kRed,
                               cv::Rect{3, -23, 68, 32}},
                      LookCase{4, "\t red up arrow; position x: 40, position y: 30; \n", kRed,
                               cv::Rect{3, -15, 34, 24}},
                      LookCase{5, "\t green round; position x: 40, position y: 30; \n", kGreen,
                               cv::Rect{3, -22, 84, 24}},
                      LookCase{6, "\t green left arrow; position x: 40, position y: 30; \n", kGreen,
                               cv::Rect{3, -22, 47, 24}},
                      LookCase{7, "\t green right arrow; position x: 40, position y: 30; \n",
                               kGreen, cv::Rect{3, -23, 68, 32}},
                      LookCase{8, "\t green up arrow; position x: 40, position y: 30; \n", kGreen,
                               cv::Rect{3, -15, 34, 24}}),
    [](const auto& info) { return "LightType" + std::to_string(info.param.lightType); });

TEST(Annotation, UnknownLightTypeAppendsTheMessageWithoutLineEndAndDrawsNothing) {
  cv::Mat copy(120, 160, CV_8UC3, cv::Scalar(10, 20, 30));
  // A deep copy: plain Mat assignment would share the pixels, and the comparison could never fail.
  const cv::Mat original = copy.clone();
  std::string report = "timing \n";

  // 0 and 9 lie just outside the known range of 1 to 8.
  annotateDetections({{0, 10, 10, 20, 40}, {9, 30, 20, 20, 40}, {-1, 50, 5, 20, 40}}, copy, report);

  EXPECT_EQ(report,
            "timing \n\t wrong traffic light type!\t wrong traffic light type!"
            "\t wrong traffic light type!");
  EXPECT_EQ(cv::norm(copy, original, cv::NORM_INF), 0.0);
}

TEST(Annotation, LinesFollowTheListOrderAndContinueAfterAnUnknownType) {
  cv::Mat copy(200, 300, CV_8UC3, cv::Scalar::all(0));
  std::string report;

  annotateDetections({{6, 100, 40, 20, 43}, {0, 1, 1, 5, 5}, {1, 7, 8, 10, 20}}, copy, report);

  EXPECT_EQ(report,
            "\t green left arrow; position x: 100, position y: 40; \n"
            "\t wrong traffic light type!"
            "\t red round; position x: 7, position y: 8; \n");
}

TEST(Annotation, BoxAtTheImageEdgeIsClippedAndStillReported) {
  cv::Mat copy(80, 100, CV_8UC3, cv::Scalar::all(0));
  std::string report;

  // The box spans columns 85 to 105 and rows 50 to 93 on a 100 by 80 image, so its right and
  // bottom edges fall outside.
  annotateDetections({{5, 85, 50, 20, 43}}, copy, report);

  EXPECT_EQ(report, "\t green round; position x: 85, position y: 50; \n");
  EXPECT_EQ(copy.at<cv::Vec3b>(70, 85), kGreen);  // left edge
  EXPECT_EQ(copy.at<cv::Vec3b>(50, 99), kGreen);  // top edge, cut at the last column
  EXPECT_EQ(copy.at<cv::Vec3b>(60, 95), kBlack);  // inside the box
}

}  // namespace
}  // namespace tl
