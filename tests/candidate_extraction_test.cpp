/*
 * Checks how extractCandidates turns a one-channel mask into coloured boxes, filtering blobs by
 * area, side ratio and the size of their holes. Drawn masks with boxes worked out by hand pin down
 * each limit and the order of the list, and further cases cover lists that already hold entries
 * and masks that are too small or of the wrong type. Where OpenCV's C contour header exists,
 * random masks are also run through a second implementation of the rules, and both lists must
 * agree element by element.
 */
#include "tl/core/candidate_extraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#if __has_include(<opencv2/imgproc/imgproc_c.h>)
#include <opencv2/imgproc/imgproc_c.h>
// Set only when the C header is found. Without it the comparison on random masks is left out of
// the build and the drawn cases still run.
#define TL_HAVE_OPENCV_C_CONTOURS 1
#endif

namespace tl {

// GoogleTest finds this through the namespace of Candidate, so it has to stay in tl and outside
// the unnamed namespace below. It prints fields in the order used by the expected lists.
void PrintTo(const Candidate& c, std::ostream* out) {
  *out << "{" << colourIndex(c.lampColour) << ", " << c.x << ", " << c.y << ", " << c.width << ", "
       << c.height << "}";
}

namespace {

// The rectangle covers exactly width by height pixels from (x, y). OpenCV clips what lies outside
// the mask, which the random shapes rely on.
void fill(cv::Mat& mask, int x, int y, int width, int height) {
  cv::rectangle(mask, cv::Rect(x, y, width, height), 255, cv::FILLED);
}
void clear(cv::Mat& mask, int x, int y, int width, int height) {
  cv::rectangle(mask, cv::Rect(x, y, width, height), 0, cv::FILLED);
}

// The drawing starts from an all-zero mask of 200 by 200, and the expected boxes are compared in
// order.
struct DrawnMask {
  std::string name;
  std::function<void(cv::Mat&)> draw;
  std::vector<Candidate> expected;
};

// A filled rectangle of w x h pixels has contour area (w - 1) x (h - 1); a
// rectangular hole of w x h background pixels has area (w + 1) x (h + 1) - 2.
TEST(ExtractCandidates, FiltersDrawnBlobsByAreaShapeAndHoles) {
  // The limits follow from these areas: 8x8 gives 49 and is dropped, 11x6 gives 10 x 5 = 50 and is
  // kept, 110x110 gives 11881 and is kept, 111x111 gives 12100 and is dropped. A ratio of exactly
  // 2 is kept in the same way.
  const std::vector<DrawnMask> cases = {
      {"8x8 square, area 49", [](cv::Mat& m) { fill(m, 20, 30, 8, 8); }, {}},
      {"9x9 square, area 64",
       [](cv::Mat& m) { fill(m, 20, 30, 9, 9); },
       {{LampColour::Green, 20, 30, 9, 9}}},
      {"110x110 square, area 11881",
       [](cv::Mat& m) { fill(m, 20, 30, 110, 110); },
       {{LampColour::Green, 20, 30, 110, 110}}},
      {"111x111 square, area 12100", [](cv::Mat& m) { fill(m, 20, 30, 111, 111); }, {}},
      {"11x6 rectangle, area exactly 50",
       [](cv::Mat& m) { fill(m, 20, 30, 11, 6); },
       {{LampColour::Green, 20, 30, 11, 6}}},
      {"10x20 rectangle, ratio exactly 2",
       [](cv::Mat& m) { fill(m, 20, 30, 10, 20); },
       {{LampColour::Green, 20, 30, 10, 20}}},
      {"10x21 rectangle, ratio 2.1", [](cv::Mat& m) { fill(m, 20, 30, 10, 21); }, {}},
      {"21x10 rectangle, ratio 2.1", [](cv::Mat& m) { fill(m, 20, 30, 21, 10); }, {}},
      {"ring with a hole of area 60",
       [](cv::Mat& m) {
         fill(m, 20, 30, 40, 40);
         // A hole of 1 x 30 pixels has area 2 x 31 - 2 = 60, which rejects the ring; one row less
         // gives 58, which the next case keeps.
         clear(m, 30, 35, 1, 30);
       },
       {}},
      {"ring with a hole of area 58",
       [](cv::Mat& m) {
         fill(m, 20, 30, 40, 40);
         clear(m, 30, 35, 1, 29);
       },
       {{LampColour::Green, 20, 30, 40, 40}}},
      {"ring with two small holes and one of area 62",
       [](cv::Mat& m) {
         // The 7x7 hole has area 62 and the 3x3 ones 14 each. The large one lies between the small
         // ones in scan order, so looking at the first or last hole alone would miss it.
         fill(m, 20, 30, 40, 40);
         clear(m, 24, 34, 3, 3);
         clear(m, 40, 34, 7, 7);
         clear(m, 24, 60, 3, 3);
       },
       {}},
      {"blob inside the hole of a rejected ring",
       [](cv::Mat& m) {
         // The 40x40 hole rejects the ring, but the blob within it has an outer boundary of its
         // own and is judged separately.
         fill(m, 20, 30, 60, 60);
         clear(m, 30, 40, 40, 40);
         fill(m, 40, 50, 12, 12);
       },
       {{LampColour::Green, 40, 50, 12, 12}}},
      {"blobs touching the border lose the outer frame",
       [](cv::Mat& m) {
         // Clearing the outermost pixels cuts this blob to 11 x 11 starting at (1, 1). Of the two
         // 9x9 blobs, the one left at 8 x 9 has area 56 and stays, while 8 x 8 has 49 and goes.
         fill(m, 0, 0, 12, 12);
         fill(m, 188, 188, 12, 12);
         fill(m, 0, 100, 9, 9);    // 8 x 9 once the frame is cleared
         fill(m, 191, 0, 9, 9);    // 8 x 8 once the frame is cleared: too small
       },
       {{LampColour::Green, 188, 188, 11, 11},
        {LampColour::Green, 1, 100, 8, 9},
        {LampColour::Green, 1, 1, 11, 11}}},
      {"blobs listed from the last one scanned to the first",
       [](cv::Mat& m) {
         // The scan runs by rows and then columns, and the list is its reverse. On row 20 the blob
         // at x = 100 is met after the one at x = 20, so it is listed before it.
         fill(m, 100, 20, 9, 9);
         fill(m, 20, 20, 10, 10);
         fill(m, 60, 150, 11, 11);
         fill(m, 150, 100, 12, 12);
       },
       {{LampColour::Green, 60, 150, 11, 11},
        {LampColour::Green, 150, 100, 12, 12},
        {LampColour::Green, 100, 20, 9, 9},
        {LampColour::Green, 20, 20, 10, 10}}},
  };
  for (const DrawnMask& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat mask = cv::Mat::zeros(200, 200, CV_8UC1);
    c.draw(mask);
    std::vector<Candidate> candidates;
    extractCandidates(mask, LampColour::Green, candidates);
    EXPECT_EQ(candidates, c.expected);
  }
}

TEST(ExtractCandidates, AppendsWithTheGivenColourAfterWhatTheListHeld) {
  cv::Mat mask = cv::Mat::zeros(50, 50, CV_8UC1);
  fill(mask, 10, 10, 9, 9);
  std::vector<Candidate> candidates = {{LampColour::Red, 1, 2, 3, 4}};
  extractCandidates(mask, LampColour::Yellow, candidates);
  const std::vector<Candidate> expected = {{LampColour::Red, 1, 2, 3, 4},
                                           {LampColour::Yellow, 10, 10, 9, 9}};
  EXPECT_EQ(candidates, expected);
}

TEST(ExtractCandidates, DegenerateMasksAddNothing) {
  // The masks of one or two rows or columns are all frame, and 3x3 leaves a single pixel of area
  // 0. The last two are large enough but have three channels or 16-bit values, and must add
  // nothing as well.
  std::vector<cv::Mat> masks = {cv::Mat(), cv::Mat(1, 40, CV_8UC1, cv::Scalar(255)),
                                cv::Mat(40, 2, CV_8UC1, cv::Scalar(255)),
                                cv::Mat(2, 2, CV_8UC1, cv::Scalar(255)),
                                cv::Mat(3, 3, CV_8UC1, cv::Scalar(255)),
                                cv::Mat(30, 30, CV_8UC3, cv::Scalar::all(255)),
                                cv::Mat(30, 30, CV_16UC1, cv::Scalar(255))};
  for (cv::Mat& mask : masks) {
    std::vector<Candidate> candidates;
    extractCandidates(mask, LampColour::Red, candidates);
    EXPECT_TRUE(candidates.empty()) << mask.rows << "x" << mask.cols << " type " << mask.type();
  }
}

TEST(ExtractCandidates, FullMaskIsOneBlobInsideTheFrame) {
  cv::Mat mask(40, 30, CV_8UC1, cv::Scalar(255));
  std::vector<Candidate> candidates;
  extractCandidates(mask, LampColour::Red, candidates);
  // Of 30 columns and 40 rows, 28 and 38 remain inside the frame. The area of 27 x 37 = 999 and
  // the ratio of about 1.36 pass both limits.
  const std::vector<Candidate> expected = {{LampColour::Red, 1, 1, 28, 38}};
  EXPECT_EQ(candidates, expected);
}

#ifdef TL_HAVE_OPENCV_C_CONTOURS
// The same rules applied to the contour list of the image library's C
// contour finder, which treats the outermost frame as background and links
// the outer boundaries and their holes itself.
std::vector<Candidate> candidatesFromCContours(const cv::Mat& mask, LampColour lampColour) {
  // The C finder may overwrite its input, and the caller still needs the mask for
  // extractCandidates.
  cv::Mat scratch = mask.clone();
  CvMat image = cvMat(scratch);
  CvMemStorage* storage = cvCreateMemStorage(0);
  CvSeq* first = nullptr;
  cvFindContours(&image, storage, &first, sizeof(CvContour), CV_RETR_CCOMP,
                 CV_CHAIN_APPROX_SIMPLE, cvPoint(0, 0));
  std::vector<Candidate> candidates;
  // In this retrieval mode h_next leads from one outer boundary to the next, and v_next to the
  // first hole of a boundary, whose own h_next leads to its other holes.
  for (CvSeq* boundary = first; boundary != nullptr; boundary = boundary->h_next) {
    bool largeHole = false;
    for (CvSeq* hole = boundary->v_next; hole != nullptr; hole = hole->h_next) {
      if (std::fabs(cvContourArea(hole, CV_WHOLE_SEQ, 0)) >= 60) largeHole = true;
    }
    if (largeHole) continue;
    const double area = std::fabs(cvContourArea(boundary, CV_WHOLE_SEQ, 0));
    if (area < 50 || area >= 12000) continue;
    const CvRect box = cvBoundingRect(boundary, 0);
    // The casts keep the fraction: in whole numbers 21 / 10 would be 2 and pass the limit.
    const double ratio = static_cast<double>(std::max(box.width, box.height)) /
                         static_cast<double>(std::min(box.width, box.height));
    if (!(ratio <= 2)) continue;
    candidates.push_back({lampColour, box.x, box.y, box.width, box.height});
  }
  // This frees every boundary at once, so it has to follow the loop. The candidates hold copies of
  // the box values and outlive it.
  cvReleaseMemStorage(&storage);
  return candidates;
}

// Random filled and hollow rectangles, overlapping, nested and cut by the
// border: the list, its order and every box must match the C finder's.
TEST(ExtractCandidates, MatchesTheCContourFinderOnRandomMasks) {
  // The fixed seed makes a reported trial number repeatable with the same build. Another compiler
  // may evaluate the four draws for a rectangle in a different order and so get other masks.
  std::mt19937 random(20141113);
  // Positions from -10 to 150 with sides up to 70 let shapes cross each border of the 190 by 160
  // mask.
  std::uniform_int_distribution<int> position(-10, 150);
  std::uniform_int_distribution<int> side(2, 70);
  std::uniform_int_distribution<int> count(1, 12);
  std::size_t total = 0;
  for (int trial = 0; trial < 300; ++trial) {
    cv::Mat mask = cv::Mat::zeros(160, 190, CV_8UC1);
    const int shapes = count(random);
    for (int s = 0; s < shapes; ++s) {
      const cv::Rect outer(position(random), position(random), side(random), side(random));
      fill(mask, outer.x, outer.y, outer.width, outer.height);
      if (random() % 2 == 0 && outer.width > 4 && outer.height > 4) {
        const int inset = 1 + static_cast<int>(random() % 3);
        clear(mask, outer.x + inset, outer.y + inset, outer.width - 2 * inset,
              outer.height - 2 * inset);
      }
    }
    const std::vector<Candidate> expected = candidatesFromCContours(mask, LampColour::Red);
    std::vector<Candidate> candidates;
    extractCandidates(mask, LampColour::Red, candidates);
    ASSERT_EQ(candidates, expected) << "trial " << trial;
    total += candidates.size();
  }
  EXPECT_GT(total, 100u);  // the masks exercise the accepting path, not only rejections
}
#endif

}  // namespace
}  // namespace tl
