// The spots of a lamp mask: each outer outline's pixels (8-connected, with
// whatever lies in its holes), as the library's outer outlines filled and
// cut back to the mask give them, found from the mask's runs instead.
// Tracing and filling an outline per spot cost most of the lamp finder's
// time on a frame with thousands of small spots; runs cost a pass over the
// mask's rows.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace tl::wide {

// One row's stretch of set pixels [begin, end) of a spot.
struct SpotRun {
  int row;
  int begin;
  int end;
};

struct BrightSpot {
  cv::Rect box;   // in the coordinates of the mask, `offset` added
  int area;       // set pixels of the spot, those in its holes included
  int peak;       // the largest top-hat over them
  int firstRun;   // its runs: runs[firstRun, firstRun + runCount), row by row
  int runCount;
};

// The spots and their runs; kept from call to call.
struct SpotList {
  std::vector<BrightSpot> spots;
  std::vector<SpotRun> runs;  // relative to the mask
};

// Finds the spots of `mask` (8-bit, zero or not) in the order the library's
// outer outlines come in (the last to start in reading order first), each
// with its peak in `topHat` (8-bit, the mask's size). Spots whose longer
// side is under `smallest` are left out. `offset` is added to each box.
void findBrightSpots(const cv::Mat& mask, const cv::Mat& topHat, cv::Point offset, int smallest,
                     SpotList& found);

// A mask of the spot's box size (8-bit) with 255 where a pixel of `spot`
// has a top-hat (`topHat`, the mask's coordinates) of at least
// `threshold`, 0 elsewhere. Its memory is the calling thread's and is
// reused by the next call.
cv::Mat markSpotAbove(const SpotList& found, const BrightSpot& spot, const cv::Mat& topHat,
                      cv::Point offset, int threshold);

// Closes `mask` (8-bit, continuous) by a 3 x 3 square in place, as the
// library's closing does with its default border (pixels beyond the edge
// neither grow nor wear away the mask), without the library's set-up,
// which costs more than the work on a spot's box.
void closeSmallMask(cv::Mat& mask);

}  // namespace tl::wide
