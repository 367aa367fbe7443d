// Pictures of where lights were lost: each false alarm and each light
// missed under the colour stage's ceiling as a small tile with its
// surroundings, gathered into one montage per colour and kind.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "stage_table.h"

namespace tl {

constexpr int kTileSide = 96;
constexpr int kMontageColumns = 12;
constexpr int kMostTilesPerMontage = 240;

struct CaseTile {
  StageCase what;
  cv::Mat tile;  // kTileSide x kTileSide BGR
};

// The case's box with as much around it again on every side, enlarged to
// fit the tile. The box is drawn yellow; the label under a false alarm, or
// the best Candidate housing of a missed light, magenta. A false alarm's
// tile names its accepting scale.
cv::Mat caseTile(const cv::Mat& photograph, const StageCase& what);

// The files writeMontages may write into `folder`.
std::vector<std::string> montagePaths(const std::string& folder);

// Writes false-alarms-red.png, false-alarms-green.png, missed-red.png and
// missed-green.png into `folder` (which must exist), the first
// kMostTilesPerMontage tiles of each in the order given; a montage without
// tiles is not written. Returns false with `error` naming the file that
// could not be written.
bool writeMontages(const std::string& folder, const std::vector<CaseTile>& tiles,
                   std::string& error);

}  // namespace tl
