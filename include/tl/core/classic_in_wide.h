// The classic search inside the wide one. A wide file may carry, after its
// own five classifiers and the rows' bar, the five classifiers of a classic
// file; the wide search then adds to its own lights those only the classic
// search finds with them. The two searches see different lights: the
// classic one's fixed boxes fit heads whose housing edges the wide one's
// hypotheses lose against dark crowns (many red left arrows), the wide one
// reaches the lamps the fixed colour tests miss.
#pragma once

#include <optional>

#include "tl/core/detection.h"
#include "tl/core/types.h"
#include "tl/core/wide_detection.h"

namespace tl {

// The first entry of the classic classifiers in a wide file: right after
// the rows' bar.
constexpr int kWideClassicEntry = kWideRowBarEntry + 1;

// The classic classifiers a wide set carries: entries kWideClassicEntry to
// kWideClassicEntry + kClassifierRoles - 1 as a set of their own, when all
// five are there with the weights their roles score; nothing otherwise
// (such a wide set searches alone).
std::optional<ClassifierSet> classicPartOf(const ClassifierSet& wide);

// Makes `wide` carry the first five classifiers of `classic`: the rows'
// bar entry is added (no bar) when `wide` has none, then the five replace
// whatever followed it.
void carryClassicPart(ClassifierSet& wide, const ClassifierSet& classic);

// The wide search's Detections (`wide`, in their order) followed by those
// of the classic search (`classic`, in theirs) that are not one light with
// any of them (sameLight), each with its own housing score; the classic
// notices follow the wide ones.
PhotographDetections withClassicAdded(const PhotographDetections& wide,
                                      const Verification& classic);

}  // namespace tl
