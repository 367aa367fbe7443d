/*
 * Moves a block of kClassifierRoles classifiers out of and into a larger set, and merges the
 * detections of two passes. classicPartOf reads the block that carryClassicPart writes, both
 * starting at entry kWideClassicEntry. withClassicAdded works on results alone and lets the wide
 * detections win.
 */
#include "tl/core/classic_in_wide.h"

#include <algorithm>
#include <cstddef>

#include "tl/core/box_suppression.h"
#include "tl/core/facts.h"
#include "tl/core/region_geometry.h"

namespace tl {

std::optional<ClassifierSet> classicPartOf(const ClassifierSet& wide) {
  const std::size_t first = kWideClassicEntry;
  const std::size_t end = first + kClassifierRoles;
  // The count and all three arrays must reach the block's end before any entry is indexed.
  if (wide.count < static_cast<int32_t>(end) || wide.lengths.size() < end ||
      wide.biases.size() < end || wide.weights.size() < end) {
    return std::nullopt;
  }
  ClassifierSet classic;
  classic.count = kClassifierRoles;
  for (int role = 0; role < kClassifierRoles; ++role) {
    const std::size_t entry = first + static_cast<std::size_t>(role);
    const std::size_t length = static_cast<std::size_t>(featureLengthOfRole(role));
    // Longer entries pass and are copied whole; one short entry rejects the entire set.
    if (wide.lengths[entry] < static_cast<int32_t>(length) || wide.weights[entry].size() < length) {
      return std::nullopt;
    }
    classic.lengths.push_back(wide.lengths[entry]);
    classic.biases.push_back(wide.biases[entry]);
    classic.weights.push_back(wide.weights[entry]);
  }
  return classic;
}

void carryClassicPart(ClassifierSet& wide, const ClassifierSet& classic) {
  const std::size_t first = kWideClassicEntry;
  // Cuts or pads to exactly `first` entries, so a block already there is replaced and whatever
  // followed it is dropped. `classic` must hold an entry for each role, as the loop indexes it
  // unchecked.
  wide.lengths.resize(first, 0);
  wide.biases.resize(first, 0.0f);
  wide.weights.resize(first);
  for (int role = 0; role < kClassifierRoles; ++role) {
    const std::size_t k = static_cast<std::size_t>(role);
    wide.lengths.push_back(classic.lengths[k]);
    wide.biases.push_back(classic.biases[k]);
    wide.weights.push_back(classic.weights[k]);
  }
  wide.count = static_cast<int32_t>(wide.lengths.size());
}

PhotographDetections withClassicAdded(const PhotographDetections& wide,
                                      const Verification& classic) {
  PhotographDetections merged = wide;
  merged.notices.insert(merged.notices.end(), classic.notices.begin(), classic.notices.end());
  for (std::size_t i = 0; i < classic.detections.size(); ++i) {
    const cv::Rect box = boxOf(classic.detections[i]);
    // Compared with the wide detections, not with `merged`, so two classic detections of one light
    // can both be added.
    const bool seen = std::any_of(wide.detections.begin(), wide.detections.end(),
                                  [&](const Detection& w) { return sameLight(boxOf(w), box); });
    if (seen) continue;
    merged.detections.push_back(classic.detections[i]);
    // Scores are matched to detections by index, so both lists grow together.
    merged.housingScores.push_back(classic.housingScores[i]);
  }
  return merged;
}

}  // namespace tl
