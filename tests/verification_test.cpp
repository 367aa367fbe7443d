/*
 * Runs verifyCandidates on a drawn street with hand-placed candidates and checks which scale step
 * confirms a candidate, in what order steps are tried and what ends up in Verification. Classifier
 * sets with constant answers fix the control flow, while a tuned and a random set bring in real
 * scores. Most tests go through verifyAndRecord, whose observer copies each ScaleTrial into a
 * Trial. Detections are added behind those already in the Verification passed in, so its starting
 * contents are part of a test's input.
 */
#include "tl/core/verification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "classifier_sets.h"
#include "tl/core/cascade.h"
#include "tl/core/region_geometry.h"

namespace tl {
namespace {

// A dark street with three lit lamps in darker housings.
cv::Mat streetScene() {
  // Colours are in OpenCV's blue, green, red order, so the lamp with 240 in the last place is the
  // red one.
  cv::Mat scene(480, 640, CV_8UC3, cv::Scalar(60, 55, 50));
  cv::rectangle(scene, cv::Rect(94, 44, 24, 52), cv::Scalar(20, 20, 20), cv::FILLED);
  cv::circle(scene, cv::Point(105, 55), 5, cv::Scalar(40, 40, 240), cv::FILLED);
  cv::rectangle(scene, cv::Rect(290, 160, 24, 52), cv::Scalar(20, 20, 20), cv::FILLED);
  // The green lamp sits near the bottom of its housing and the red ones near the top, as the lamp
  // colour decides where the housing is sought.
  cv::circle(scene, cv::Point(302, 198), 6, cv::Scalar(120, 230, 40), cv::FILLED);
  cv::rectangle(scene, cv::Rect(496, 96, 16, 36), cv::Scalar(25, 25, 25), cv::FILLED);
  cv::circle(scene, cv::Point(504, 104), 4, cv::Scalar(30, 30, 250), cv::FILLED);
  return scene;
}

// The boxes around the circles drawn above: centre less radius, and twice the radius as side. The
// first lamp, at (105, 55) with radius 5, gives (100, 50, 10, 10). Moving a lamp in streetScene
// means changing its entry here, because no colour segmentation is run.
const std::vector<Candidate> kSceneCandidates = {
    {LampColour::Red, 100, 50, 10, 10},
    {LampColour::Green, 296, 192, 12, 12},
    {LampColour::Red, 500, 100, 8, 8},
};

// Uses the same geometry functions as the code under test, so a comparison with it shows that the
// right box was reported, not that the geometry itself is right.
cv::Rect housingBoxAt(const cv::Mat& image, const Candidate& candidate, float scale) {
  return computeHousingBox(candidate.lampColour,
                           computeLampBox(candidate, scale, image.cols, image.rows), image.cols,
                           image.rows);
}

// Holds plain copies, so a record stays valid after the observer has returned. scaleIndex is the
// place in the order of trying, not the scale: index 1 stands for 0.75 and index 2 for 1.25.
struct Trial {
  size_t candidateIndex;
  size_t scaleIndex;
  bool computed;
  bool confirmed;
  cv::Rect lampBox;
};

std::vector<Trial> verifyAndRecord(const cv::Mat& image, const std::vector<Candidate>& candidates,
                                   const ClassifierSet& set, Verification& found) {
  std::vector<Trial> trials;
  // The observer is called during verifyCandidates, so capturing the local list by reference is
  // enough. Passing an observer also makes skipped and rejected steps visible, which found alone
  // does not show.
  verifyCandidates(image, candidates, set, found, [&trials](const ScaleTrial& t) {
    trials.push_back({t.candidateIndex, t.scaleIndex, t.computed, t.confirmed, t.step.lampBox});
  });
  return trials;
}

TEST(Verification, AcceptingEveryHousingConfirmsEachCandidateAtFullScaleInOrder) {
  const cv::Mat scene = streetScene();
  // The bias of 1 with zero weights makes the lamp classifiers accept as well. The round one is
  // asked first, hence the round types expected below.
  const ClassifierSet acceptAll = testing::constantClassifierSet(1.0f);
  Verification found;
  found.detections = {{8, 1, 2, 3, 4}};  // already there: must stay first
  const std::vector<Trial> trials = verifyAndRecord(scene, kSceneCandidates, acceptAll, found);
  const std::vector<Detection>& detections = found.detections;

  std::vector<Detection> expected = {{8, 1, 2, 3, 4}};
  for (const Candidate& candidate : kSceneCandidates) {
    const cv::Rect box = housingBoxAt(scene, candidate, 1.0f);
    const int32_t type =
        candidate.lampColour == LampColour::Red ? LightType::RedRound : LightType::GreenRound;
    expected.push_back({type, box.x, box.y, box.width, box.height});
  }
  EXPECT_EQ(detections, expected);
  // One trial per candidate: a confirmation at the first scale ends the search for that candidate.
  ASSERT_EQ(trials.size(), kSceneCandidates.size());
  for (size_t i = 0; i < trials.size(); ++i) {
    EXPECT_EQ(trials[i].candidateIndex, i);
    EXPECT_EQ(trials[i].scaleIndex, 0u);
    EXPECT_TRUE(trials[i].computed && trials[i].confirmed);
  }

  // The production path gives the same Detections as the observed one.
  Verification unobserved;
  // Starts from the same entry as the observed run, so that both can be compared with one expected
  // list.
  unobserved.detections = {{8, 1, 2, 3, 4}};
  verifyCandidates(scene, kSceneCandidates, acceptAll, unobserved);
  EXPECT_EQ(unobserved.detections, expected);
  // Zero weights: every housing scores its bias. Nothing noticed on cutting.
  EXPECT_EQ(found.housingScores, std::vector<float>(kSceneCandidates.size(), 1.0f));
  EXPECT_TRUE(found.notices.empty());
}

TEST(Verification, RejectingEveryHousingTriesAllSixScalesInOrderAndFindsNothing) {
  const cv::Mat scene = streetScene();
  Verification found;
  const std::vector<Trial> trials =
      verifyAndRecord(scene, kSceneCandidates, testing::constantClassifierSet(-1.0f), found);
  EXPECT_TRUE(found.detections.empty());
  // A score is kept for a confirmed housing; rejected steps leave none behind.
  EXPECT_TRUE(found.housingScores.empty());

  ASSERT_EQ(trials.size(), 6 * kSceneCandidates.size());
  for (size_t t = 0; t < trials.size(); ++t) {
    // Candidates form the outer loop and scales the inner one: trial 7 is candidate 1 at scale
    // index 1.
    EXPECT_EQ(trials[t].candidateIndex, t / 6);
    EXPECT_EQ(trials[t].scaleIndex, t % 6);
    // The boxes were usable, so the rejection comes from the classifier and not from a skipped
    // step.
    EXPECT_TRUE(trials[t].computed);
    EXPECT_FALSE(trials[t].confirmed);
  }
  // The scales are tried in the order 1.0, 0.75, 1.25, 1.5, 0.5, 0.25. The corner stays put and
  // the sides are cut to whole pixels: 10 * 0.75 = 7.5 becomes 7, and 10 * 0.25 = 2.5 becomes 2.
  const cv::Rect firstCandidateLampBoxes[] = {{100, 50, 10, 10}, {100, 50, 7, 7}, {100, 50, 12, 12},
                                              {100, 50, 15, 15}, {100, 50, 5, 5}, {100, 50, 2, 2}};
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(trials[k].lampBox, firstCandidateLampBoxes[k]);
}

TEST(Verification, TheFirstConfirmingScaleGivesTheDetectionAndEndsTheCandidate) {
  const cv::Mat scene = streetScene();
  const Candidate candidate = kSceneCandidates[0];

  // A red-housing classifier tuned to the housing at scale 1.25 (the third
  // tried): its score there lies above the scores at 1.0 and 0.75.
  ScaleStep target, full, smaller;
  ASSERT_TRUE(computeScaleStep(scene, candidate, 1.25f, target));
  ASSERT_TRUE(computeScaleStep(scene, candidate, 1.0f, full));
  ASSERT_TRUE(computeScaleStep(scene, candidate, 0.75f, smaller));
  // The housing bias is replaced below. Of the lamp classifiers, round and left arrow refuse and
  // up arrow accepts, which leads to RedUpArrow.
  ClassifierSet set = testing::constantClassifierSet(0.0f, -1.0f, -1.0f, 1.0f);
  // With the target's own features as weights, its score is their squared length, which favours
  // housings that look like it.
  set.weights[0] = target.housingFeatures;
  set.biases[0] = 0.0f;
  const float targetScore = linearScore(0, target.housingFeatures, set);
  const float rejectedScore = std::max(linearScore(0, full.housingFeatures, set),
                                       linearScore(0, smaller.housingFeatures, set));
  // The midpoint chosen next separates the two scores only if there is a gap between them.
  ASSERT_GT(targetScore, rejectedScore);
  // Puts the threshold halfway: raw scores of 10 and 6 would get the bias -8 and become 2 and -2,
  // so the target is accepted and both earlier scales are refused.
  set.biases[0] = -(targetScore + rejectedScore) / 2;

  Verification found;
  const std::vector<Trial> trials = verifyAndRecord(scene, {candidate}, set, found);

  const cv::Rect box = target.housingBox;
  EXPECT_EQ(found.detections,
            (std::vector<Detection>{{LightType::RedUpArrow, box.x, box.y, box.width, box.height}}));
  // The housing score is that of the accepting scale.
  EXPECT_EQ(found.housingScores, std::vector<float>{linearScore(ClassifierRole::RedHousing,
                                                                target.housingFeatures, set)});
  // The three scales after the confirming one must not be tried.
  ASSERT_EQ(trials.size(), 3u);
  EXPECT_EQ(trials[0].scaleIndex, 0u);
  EXPECT_EQ(trials[1].scaleIndex, 1u);
  EXPECT_EQ(trials[2].scaleIndex, 2u);
  EXPECT_FALSE(trials[0].confirmed || trials[1].confirmed);
  EXPECT_TRUE(trials[2].confirmed);
}

TEST(Verification, AnEmptyCandidateListLeavesTheDetectionsUnchanged) {
  const std::vector<Detection> before = {{3, 10, 20, 30, 40}};
  Verification found;
  found.detections = before;
  const std::vector<Trial> trials =
      verifyAndRecord(streetScene(), {}, testing::constantClassifierSet(1.0f), found);
  EXPECT_EQ(found.detections, before);
  EXPECT_TRUE(trials.empty());
}

TEST(Verification, StepsWithEmptyBoxesOrAnotherColourAreSkippedWithoutDetection) {
  const cv::Mat scene = streetScene();
  // Two kinds of unusable input: colours without a housing classifier, including values outside
  // the named ones, and boxes with no area in the picture, one starting at column 700 of 640 and
  // one of width 0.
  const std::vector<Candidate> unusable = {
      {LampColour::Yellow, 100, 50, 10, 10}, {LampColour{7}, 100, 50, 10, 10},
      {LampColour{-1}, 100, 50, 10, 10},     {LampColour::Red, 700, 50, 10, 10},
      {LampColour::Green, 100, 50, 0, 10},
  };
  Verification found;
  std::vector<Trial> trials =
      verifyAndRecord(scene, unusable, testing::constantClassifierSet(1.0f), found);
  EXPECT_TRUE(found.detections.empty());
  // Skipped steps are still reported to the observer, six for each candidate, with computed false.
  ASSERT_EQ(trials.size(), 6 * unusable.size());
  for (const Trial& trial : trials) EXPECT_FALSE(trial.computed || trial.confirmed);

  // Left of the photograph, the box only reaches column 0 from scale 1.5
  // on: the three skipped steps before it count as steps without Detection.
  const Candidate leftOfPhotograph{LampColour::Red, -10, 100, 8, 8};
  // found is used again; its detections are still empty from the check above, so the list expected
  // below holds this candidate's result alone.
  trials = verifyAndRecord(scene, {leftOfPhotograph}, testing::constantClassifierSet(1.0f), found);
  ASSERT_EQ(trials.size(), 4u);
  for (size_t k = 0; k < 3; ++k) EXPECT_FALSE(trials[k].computed) << k;
  EXPECT_TRUE(trials[3].computed && trials[3].confirmed);
  // At scale 1.5 the right edge is -10 + 8 * 1.5 = 2, which leaves two columns at the full height
  // of 12. At 1.25 it is -10 + 10 = 0, which leaves nothing.
  EXPECT_EQ(trials[3].lampBox, cv::Rect(0, 100, 2, 12));
  EXPECT_EQ(found.detections, (std::vector<Detection>{{LightType::RedRound, 0, 94, 18, 52}}));
}

TEST(Verification, ScaleStepDescribesFixedSizePatchesGreyedWithRedWeightOnBlue) {
  // Pure blue: the grey patch takes the weight of red for the blue byte.
  const cv::Mat blue(120, 160, CV_8UC3, cv::Scalar(255, 0, 0));
  ScaleStep step;
  ASSERT_TRUE(computeScaleStep(blue, {LampColour::Green, 60, 80, 12, 12}, 1.0f, step));
  EXPECT_EQ(step.housingFeatures.size(), static_cast<size_t>(kHousingFeatureLength));
  EXPECT_EQ(step.lampFeatures.size(), static_cast<size_t>(kLampFeatureLength));
  // The patch sizes do not follow the box: a lamp of 12 x 12 is brought to 40 x 40, so the feature
  // lengths stay constant.
  EXPECT_EQ(step.housingPatch.size(), cv::Size(30, 60));
  EXPECT_EQ(step.lampPatch.size(), cv::Size(40, 40));
  // 0.299 * 255 = 76.2 gives 76. The usual weight of blue, 0.114, would give 29, and classifiers
  // trained on the other grey would then see different features.
  EXPECT_EQ(cv::countNonZero(step.housingGreyPatch != 76), 0);
  EXPECT_EQ(cv::countNonZero(step.lampGreyPatch != 76), 0);

  // A reused step is the same as a fresh one.
  const cv::Mat scene = streetScene();
  ScaleStep fresh;
  ASSERT_TRUE(computeScaleStep(scene, kSceneCandidates[1], 1.5f, fresh));
  // step still holds the patches and features of the blue picture; anything left over from them
  // would differ from fresh.
  ASSERT_TRUE(computeScaleStep(scene, kSceneCandidates[1], 1.5f, step));
  EXPECT_EQ(step.housingFeatures, fresh.housingFeatures);
  EXPECT_EQ(step.lampFeatures, fresh.lampFeatures);
  EXPECT_EQ(step.housingBox, fresh.housingBox);
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// Without an observer the lamp patch is only cut once the housing is
// accepted: the Detections, their scores and the notices must stay those
// of the run that computes every step in full.
TEST(Verification, WithoutAnObserverFindsWhatTheFullRunFinds) {
  const cv::Mat scene = streetScene();
  std::vector<Candidate> candidates = kSceneCandidates;
  // The box ends exactly at column 640, so larger scales reach over the border and are clipped:
  // 630 + 12 = 642 at 1.25.
  candidates.push_back({LampColour::Red, 630, 20, 10, 10});    // touches the right border
  candidates.push_back({LampColour::Green, 300, 470, 10, 10});  // touches the bottom
  int accepted = 0, rejected = 0;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    // Provides vectors of the right sizes; the loop below replaces the weights and biases. The
    // fixed seeds make a failing set repeatable.
    ClassifierSet set = testing::constantClassifierSet(0.0f);
    cv::RNG random(seed);
    for (std::size_t role = 0; role < set.weights.size(); ++role) {
      random.fill(set.weights[role], cv::RNG::NORMAL, 0.0, 1.0);
      // A bias that varies from set to set moves the threshold, so that both acceptance and
      // rejection come about.
      set.biases[role] = static_cast<float>(random.gaussian(2.0));
    }
    Verification full, lazy;
    // The recorded trials are dropped: the call is made for its observer, which brings about the
    // full computation.
    verifyAndRecord(scene, candidates, set, full);
    verifyCandidates(scene, candidates, set, lazy);
    EXPECT_EQ(lazy.detections, full.detections);
    EXPECT_EQ(lazy.housingScores, full.housingScores);
    EXPECT_EQ(lazy.notices, full.notices);
    accepted += static_cast<int>(full.detections.size());
    // A candidate gives at most one Detection, so the difference is the number of candidates
    // rejected at all their scales.
    rejected += static_cast<int>(candidates.size() - full.detections.size());
  }
  // The comparison would prove little if the sets had accepted everything or nothing, so both
  // outcomes must have occurred.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace tl
