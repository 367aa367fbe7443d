// The wide search's own pieces: the adaptive lamp finder, the housing
// hypotheses, the early rejection, the suppression, the classic search it
// may carry, and the search as a whole on drawn scenes.
#include <gtest/gtest.h>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "classifier_sets.h"
#include "street_scene.h"
#include "tl/core/adaptive_lamps.h"
#include "tl/core/box_suppression.h"
#include "tl/core/classic_in_wide.h"
#include "tl/core/early_rejection.h"
#include "tl/core/housing_hypotheses.h"
#include "tl/core/wide_detection.h"

namespace tl {
namespace {

// A grey wall with dark housings, each with one lit lamp drawn as a disc of
// `core` colour inside a rim of `rim` colour.
struct DrawnLamp {
  cv::Point centre;
  // Full width in pixels. wallWithLamps halves it in whole numbers for the radius, so 3 gives
  // radius 1 and 14 gives radius 7.
  int diameter;
  // Drawn from diameter 6 upwards; a smaller lamp shows its rim colour alone.
  cv::Scalar core;
  cv::Scalar rim;
};

// Paints the lamps in list order on a 320 by 240 wall, so where two housings overlap the later one
// covers the earlier. A caller has to keep the centres far enough apart and inside the picture.
cv::Mat wallWithLamps(const std::vector<DrawnLamp>& lamps) {
  cv::Mat image(240, 320, CV_8UC3, cv::Scalar(120, 120, 120));
  for (const DrawnLamp& lamp : lamps) {
    // The housing reaches a little more than half a diameter beyond the lamp on each side:
    // diameter 10 gives a 22 pixel square, which leaves a dark ring between lamp and wall.
    const int side = lamp.diameter * 2 + 2;
    cv::rectangle(image, cv::Rect(lamp.centre.x - side / 2, lamp.centre.y - side / 2, side, side),
                  cv::Scalar(25, 25, 25), cv::FILLED);
    cv::circle(image, lamp.centre, lamp.diameter / 2, lamp.rim, cv::FILLED, cv::LINE_AA);
    if (lamp.diameter >= 6) {
      cv::circle(image, lamp.centre, lamp.diameter / 4, lamp.core, cv::FILLED, cv::LINE_AA);
    }
  }
  return image;
}

// Gives the first lamp of that colour whose centre is within 2.5 pixels on both axes, or null if
// there is none. The pointer leads into the caller's vector, so that vector must be a named one
// that outlives it, not a temporary.
const WideLamp* lampNear(const std::vector<WideLamp>& lamps, cv::Point centre, LampColour colour) {
  for (const WideLamp& lamp : lamps) {
    if (lamp.lampColour == colour && std::abs(lamp.centreX - centre.x) <= 2.5f &&
        std::abs(lamp.centreY - centre.y) <= 2.5f) {
      return &lamp;
    }
  }
  return nullptr;
}

// BGR colours of the kinds of lamps the fixed tests miss.
const cv::Scalar kPaleCyanGreen(190, 205, 160);   // hue about 80, saturation about 55
const cv::Scalar kPaleRed(150, 150, 215);         // saturation about 75
// All three channels are equal, so the colour has no hue of its own. A lamp with this core can get
// its colour from the rim alone.
const cv::Scalar kWhite(250, 250, 250);
const cv::Scalar kVividGreen(120, 230, 40);

// Each case gets a wall of its own, so a lamp cannot be found, or missed, because of another one.
// The label is printed on failure, since the loop itself does not tell which case broke.
TEST(AdaptiveLamps, FindsWeaklySaturatedWashedOutAndTinyLamps) {
  struct Case {
    const char* what;
    DrawnLamp lamp;
    LampColour colour;
  };
  const Case cases[] = {
      {"pale cyan green", {{60, 60}, 10, kPaleCyanGreen, kPaleCyanGreen}, LampColour::Green},
      {"pale red", {{160, 60}, 10, kPaleRed, kPaleRed}, LampColour::Red},
      {"white core, green rim", {{260, 60}, 14, kWhite, kVividGreen}, LampColour::Green},
      {"white core, red rim", {{60, 170}, 14, kWhite, cv::Scalar(40, 40, 230)}, LampColour::Red},
      {"three pixels across", {{160, 170}, 3, kVividGreen, kVividGreen}, LampColour::Green},
  };
  for (const Case& c : cases) {
    const std::vector<WideLamp> lamps = findAdaptiveLamps(wallWithLamps({c.lamp}));
    const WideLamp* found = lampNear(lamps, c.lamp.centre, c.colour);
    // Has to be an ASSERT, because the next check reads through the pointer. A failure here ends
    // the whole test, so the cases after it do not run.
    ASSERT_NE(found, nullptr) << c.what;
    // The extra pixel keeps the tolerance usable for tiny lamps: diameter 3 may be off by 2.5 and
    // diameter 10 by 6.
    EXPECT_NEAR(found->diameter, c.lamp.diameter, c.lamp.diameter * 0.5 + 1) << c.what;
    const LampColour other =
        c.colour == LampColour::Red ? LampColour::Green : LampColour::Red;
    // The same spot must not be reported in both colours, which the search for the right colour
    // alone would not notice.
    EXPECT_EQ(lampNear(lamps, c.lamp.centre, other), nullptr) << c.what;
  }
}

TEST(AdaptiveLamps, GreyAndYellowSpotsAreNoLamps) {
  // White has no hue at all, and this yellow has a hue of about 25 on OpenCV's scale of 0 to 179,
  // between red and green. Both are as large and bright as lamps that are found, so colour has to
  // be the ground for refusal.
  const cv::Mat image = wallWithLamps({{{60, 60}, 10, kWhite, kWhite},
                                       {{160, 60}, 10, cv::Scalar(40, 200, 230), cv::Scalar(40, 200, 230)}});
  EXPECT_TRUE(findAdaptiveLamps(image).empty());
}

TEST(AdaptiveLamps, KeepsAtMostTheLimitSurestFirst) {
  std::vector<DrawnLamp> many;
  // Ten rows of thirteen make 130 lamps, far above the limit of 20. Their housings are 18 pixels
  // wide at a spacing of 24, so six pixels of wall keep neighbours apart.
  for (int y = 12; y < 230; y += 24) {
    for (int x = 12; x < 310; x += 24) many.push_back({{x, y}, 8, kVividGreen, kVividGreen});
  }
  const std::vector<WideLamp> lamps = findAdaptiveLamps(wallWithLamps(many), 20);
  ASSERT_EQ(lamps.size(), 20u);
  for (std::size_t i = 1; i < lamps.size(); ++i) {
    EXPECT_GE(lamps[i - 1].evidence, lamps[i].evidence);
  }
  // An empty picture and a single-channel one both give an empty list rather than an exception.
  EXPECT_TRUE(findAdaptiveLamps(cv::Mat()).empty());
  EXPECT_TRUE(findAdaptiveLamps(cv::Mat(50, 50, CV_8UC1, cv::Scalar(200))).empty());
}

TEST(AdaptiveLamps, ClassicCandidatesComeFirstAndAreNotRepeated) {
  // The box starts at 100, 50 and is 10 wide and high, so its centre is 105, 55, exactly where the
  // first two adaptive lamps lie.
  const Candidate classic{LampColour::Red, 100, 50, 10, 10};
  const std::vector<WideLamp> adaptive = {
      {LampColour::Red, 105.0f, 55.0f, 9.0f, 0.9f},   // the same lamp
      {LampColour::Green, 105.0f, 55.0f, 9.0f, 0.8f},  // another colour there
      {LampColour::Red, 200.0f, 55.0f, 9.0f, 0.7f}};
  const std::vector<WideLamp> lamps = mergeLamps({classic}, adaptive);
  ASSERT_EQ(lamps.size(), 3u);
  EXPECT_EQ(lamps[0].centreX, 105.0f);
  // Ten is the classic box's width, while the adaptive lamp at this spot has 9. So the classic
  // entry was kept and the adaptive one dropped, not the other way round.
  EXPECT_EQ(lamps[0].diameter, 10.0f);
  EXPECT_EQ(lamps[1].lampColour, LampColour::Green);
  EXPECT_EQ(lamps[2].centreX, 200.0f);
  // The limit covers the merged list, classic candidates included.
  EXPECT_EQ(mergeLamps({classic}, adaptive, 1).size(), 1u);
}

// Each add takes a hue and a saturation, and the saturation is the weight of the vote. After three
// votes red has 80 of 130; cyan then lifts green to 90 against 80; yellow's 200 beats both, and
// the result is no lamp colour. A vote without entries has share 0, not 0 divided by 0.
TEST(HueVote, SaturationWeightedColour) {
  HueVote vote;
  vote.add(0, 40);    // red
  vote.add(175, 40);  // red across the wrap
  vote.add(60, 50);   // green
  EXPECT_EQ(vote.colour(), LampColour::Red);
  EXPECT_NEAR(vote.share(), 80.0 / 130.0, 1e-12);
  vote.add(110, 40);  // cyan counts as green
  EXPECT_EQ(vote.colour(), LampColour::Green);
  vote.add(25, 200);  // yellow outvotes both
  EXPECT_EQ(vote.colour(), std::nullopt);
  EXPECT_EQ(HueVote{}.colour(), std::nullopt);
  EXPECT_EQ(HueVote{}.share(), 0.0);
}

TEST(HousingHypotheses, LampSitsWhereItsColourDoes) {
  for (const LampColour colour : {LampColour::Red, LampColour::Green}) {
    const WideLamp lamp{colour, 200.0f, 150.0f, 10.0f, 1.0f};
    std::vector<HousingHypothesis> hypotheses;
    // The function appends to the list. The 7 is the lamp's index, which must come back unchanged
    // in each hypothesis, as that is the link to the lamp it was made from.
    appendHousingHypotheses(lamp, 7, hypotheses);
    std::size_t expected = 0;
    // One hypothesis is due for each slot width of each layout, so the count is summed from the
    // table and follows it when widths are added or removed.
    for (const LayoutWidths& widths : housingLayoutWidths()) {
      expected += widths.slotOverDiameter.size();
    }
    ASSERT_EQ(hypotheses.size(), expected);
    for (const HousingHypothesis& h : hypotheses) {
      EXPECT_EQ(h.lamp, 7u);
      EXPECT_EQ(h.lampColour, colour);
      EXPECT_EQ(h.lampBox, cv::Rect(195, 145, 10, 10));
      const cv::Rect& box = h.housingBox;
      // An ASSERT, since a box that contains the point cannot be empty, and the divisions below
      // need a height and width above zero.
      ASSERT_TRUE(box.contains(cv::Point(200, 150)));
      EXPECT_LE(box.width, 5 * 10 * 3 + 1);
      const bool stacked = h.layout != HousingLayout::ThreeSideBySide;
      EXPECT_EQ(stacked, box.height > box.width);
      // The lamp's share of the way along the row of lamps.
      const double along = stacked ? (150.0 - box.y) / box.height : (200.0 - box.x) / box.width;
      // Red is the first lamp, at the top or left, and green the last. With three even slots their
      // centres lie at 1/6 and 5/6 of the way, well clear of the 0.4 and 0.6 bounds.
      if (colour == LampColour::Red) {
        EXPECT_LT(along, 0.4);
      } else {
        EXPECT_GT(along, 0.6);
      }
    }
  }
}

TEST(EarlyRejection, DarkHousingAroundABrightLampPasses) {
  cv::Mat image(200, 200, CV_8UC3, cv::Scalar(150, 150, 150));
  cv::rectangle(image, cv::Rect(80, 60, 24, 60), cv::Scalar(30, 30, 30), cv::FILLED);
  cv::circle(image, cv::Point(92, 72), 6, cv::Scalar(40, 40, 240), cv::FILLED);
  const EarlyRejection rejection(image);
  // The lamp box matches the drawn disc: centre 92, 72 with radius 6 gives a corner at 86, 66 and
  // a side of 12. The same hypothesis is tried on each picture below, so the pixels alone make the
  // difference.
  HousingHypothesis fits{0, LampColour::Red, HousingLayout::ThreeStacked, cv::Rect(80, 60, 24, 60),
                         cv::Rect(86, 66, 12, 12)};
  EXPECT_TRUE(rejection.passes(fits));
  const HousingContrast contrast = rejection.contrastOf(fits);
  EXPECT_GT(contrast.lamp, contrast.housing);
  EXPECT_GT(contrast.surround, contrast.housing);

  // A bright wall where the housing should be, the lamp darker than it.
  cv::Mat wall(200, 200, CV_8UC3, cv::Scalar(40, 40, 40));
  // Everything is turned round: the housing area is at 230, brighter than both the surround at 40
  // and the lamp. A picture without pixels is refused as well.
  cv::rectangle(wall, cv::Rect(80, 60, 24, 60), cv::Scalar(230, 230, 230), cv::FILLED);
  cv::circle(wall, cv::Point(92, 72), 6, cv::Scalar(40, 40, 140), cv::FILLED);
  EXPECT_FALSE(EarlyRejection(wall).passes(fits));
  EXPECT_FALSE(EarlyRejection(cv::Mat()).passes(fits));
}

// The result lists indices into the input, surest first. Box 2 scores highest and removes 0 and 1,
// which both contain it; box 4 at 0.7 and box 3 at 0.5 do not meet it and stay, giving 2, 4, 3.
TEST(BoxSuppression, OneBoxPerLight) {
  const std::vector<ScoredBox> boxes = {
      {cv::Rect(0, 0, 20, 40), 1.0f},
      {cv::Rect(2, 2, 20, 40), 2.0f},     // the same light, surer
      {cv::Rect(4, 10, 10, 20), 3.0f},    // inside the first two: one light
      {cv::Rect(100, 0, 20, 40), 0.5f},   // another light
      {cv::Rect(19, 0, 20, 40), 0.7f},    // touches the first: another light
  };
  EXPECT_EQ(suppressOverlaps(boxes), (std::vector<std::size_t>{2, 4, 3}));
  EXPECT_TRUE(sameLight(cv::Rect(0, 0, 10, 10), cv::Rect(1, 1, 10, 10)));
  // Rect's right edge is exclusive, so boxes that merely adjoin share no pixel and count as two
  // lights.
  EXPECT_FALSE(sameLight(cv::Rect(0, 0, 10, 10), cv::Rect(10, 0, 10, 10)));
  // Equal scores keep the earlier box.
  EXPECT_EQ(suppressOverlaps({{cv::Rect(0, 0, 9, 9), 1.0f}, {cv::Rect(0, 0, 9, 9), 1.0f}}),
            (std::vector<std::size_t>{0}));
  EXPECT_TRUE(suppressOverlaps({}).empty());
}

// The edges are averaged, not the sizes. In the first case left is (3*10 + 6)/4 = 9 and right is
// (3*18 + 22)/4 = 19, hence width 10. In the rounding case the edges 0.5 and 1.5 must become 1 and
// 2; rounding halves to even would give 0 and 2, a box two pixels wide.
TEST(BoxSuppression, VotedBoxWeighsEachEdgeByScore) {
  // A narrow box scored 3 and a box twice as wide scored 1: each edge lies a
  // quarter of the way from the first to the second.
  EXPECT_EQ(votedBox({{cv::Rect(10, 20, 8, 16), 3.0f}, {cv::Rect(6, 12, 16, 32), 1.0f}}),
            cv::Rect(9, 18, 10, 20));
  EXPECT_EQ(votedBox({{cv::Rect(5, 7, 3, 9), 0.2f}}), cv::Rect(5, 7, 3, 9));
  // Edges round to the nearest pixel; a box never shrinks below one pixel.
  EXPECT_EQ(votedBox({{cv::Rect(0, 0, 1, 1), 1.0f}, {cv::Rect(1, 1, 1, 1), 1.0f}}),
            cv::Rect(1, 1, 1, 1));
  // No boxes means no total score to divide by, so the answer is the empty box.
  EXPECT_EQ(votedBox({}), cv::Rect());
}

TEST(WideDetection, OneDetectionPerLightFromAnAcceptingSet) {
  const std::vector<testing::DrawnLight> lights = {{LampColour::Red, {100, 80}, 12},
                                                   {LampColour::Green, {300, 80}, 12}};
  const cv::Mat scene = testing::drawStreetScene(cv::Size(480, 320), lights);
  WideTrace trace;
  const PhotographDetections found =
      detectTrafficLightsWide(scene, testing::constantClassifierSet(1.0f), &trace);
  ASSERT_EQ(found.outcome, DetectionOutcome::Detected);
  EXPECT_FALSE(trace.candidates.hypotheses.empty());
  // Scores and hypotheses are parallel lists: entry i of one belongs to entry i of the other. The
  // returned detections and their scores are paired in the same way.
  EXPECT_EQ(trace.housingScores.size(), trace.candidates.hypotheses.size());
  ASSERT_EQ(found.detections.size(), found.housingScores.size());
  for (const testing::DrawnLight& light : lights) {
    const cv::Rect housing = testing::housingBox(light);
    int onLight = 0;
    for (const Detection& d : found.detections) {
      const cv::Rect box(d.x, d.y, d.width, d.height);
      if ((box & housing).area() > 0) {
        ++onLight;
        EXPECT_EQ(lampColourOf(d.lightType), light.lampColour);
        // Clipping to the picture leaves the box unchanged, so no detection reaches past the edge.
        EXPECT_EQ((box & cv::Rect(0, 0, scene.cols, scene.rows)), box);
      }
    }
    EXPECT_EQ(onLight, 1);
  }
}

TEST(WideDetection, RowsOfLampsPassTheSetsRowBarToo) {
  ClassifierSet set = testing::constantClassifierSet(1.0f);
  EXPECT_EQ(rowAcceptBar(set), 0.0f);  // five classifiers: no bar
  // Works on a copy, so each call starts from the plain set. The pushed entry must land at index
  // kWideRowBarEntry, which holds as long as the plain set has exactly that many classifiers.
  const auto withEntry = [&](int32_t length, float bias) {
    ClassifierSet s = set;
    s.count = kWideRowBarEntry + 1;
    s.lengths.push_back(length);
    s.biases.push_back(bias);
    s.weights.emplace_back(static_cast<std::size_t>(length), 0.0f);
    return rowAcceptBar(s);
  };
  EXPECT_EQ(withEntry(0, 0.75f), 0.75f);
  // A negative or NaN bias falls back to 0, so an entry can make rows harder to accept but not
  // easier. Infinity is kept, and no finite score gets over it.
  EXPECT_EQ(withEntry(0, -0.5f), 0.0f);
  EXPECT_EQ(withEntry(0, std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(withEntry(0, std::numeric_limits<float>::infinity()),
            std::numeric_limits<float>::infinity());
  EXPECT_EQ(withEntry(3, 0.75f), 0.0f);  // a classifier with weights is no bar

  // Row and column share one wide box on purpose: the layout value decides whether the bar
  // applies, not the shape of the box.
  const cv::Rect box(10, 10, 30, 10), lamp(10, 10, 10, 10);
  const HousingHypothesis row{0, LampColour::Red, HousingLayout::ThreeSideBySide, box, lamp};
  const HousingHypothesis column{0, LampColour::Red, HousingLayout::ThreeStacked, box, lamp};
  struct Case {
    // A reference, not a copy, because the failure message compares addresses to tell row from
    // column.
    const HousingHypothesis& hypothesis;
    float score, bar;
    bool accepted;
  } cases[] = {
      {column, 0.5f, 0.75f, true},  {column, 0.0f, 0.0f, false}, {row, 0.5f, 0.75f, false},
      {row, 0.75f, 0.75f, false},   {row, 0.8f, 0.75f, true},    {row, -0.1f, 0.0f, false},
      {row, 0.1f, 0.0f, true},
  };
  // Both comparisons are strict. A column needs a score above 0 and ignores the bar, so 0.5 passes
  // under a bar of 0.75; a row must also exceed the bar, so 0.75 against 0.75 fails.
  for (const Case& c : cases) {
    EXPECT_EQ(acceptsWideHypothesis(c.hypothesis, c.score, c.bar), c.accepted)
        << (&c.hypothesis == &row ? "row" : "column") << " at " << c.score << ", bar " << c.bar;
  }
}

TEST(WideDetection, RejectingOrUnusableSetsAndEmptyPhotographs) {
  const cv::Mat scene =
      testing::drawStreetScene(cv::Size(480, 320), {{LampColour::Red, {100, 80}, 12}});
  EXPECT_TRUE(detectTrafficLightsWide(scene, testing::constantClassifierSet(-1.0f)).detections.empty());
  // A set without classifiers yields no detections rather than an error; a missing photograph is
  // told apart by its outcome.
  EXPECT_TRUE(detectTrafficLightsWide(scene, ClassifierSet{}).detections.empty());
  EXPECT_EQ(detectTrafficLightsWide(cv::Mat(), testing::constantClassifierSet(1.0f)).outcome,
            DetectionOutcome::NoPhotograph);
  const cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(0));
  EXPECT_TRUE(detectTrafficLightsWide(grey, testing::constantClassifierSet(1.0f)).detections.empty());
}

TEST(ClassicInWide, CarriedClassifiersAreReadBackAndReplaced) {
  const ClassifierSet own = testing::constantClassifierSet(1.0f);
  ClassifierSet wide = own;
  EXPECT_FALSE(classicPartOf(wide).has_value());  // five classifiers: none carried
  const ClassifierSet classic = testing::randomClassifierSet(7);
  // Changes the wide set in place: its own classifiers stay in front, then comes the row bar
  // entry, then the classic roles starting at kWideClassicEntry.
  carryClassicPart(wide, classic);
  EXPECT_EQ(wide.count, kWideClassicEntry + kClassifierRoles);
  EXPECT_EQ(rowAcceptBar(wide), 0.0f);  // the bar entry added holds no bar
  const std::optional<ClassifierSet> part = classicPartOf(wide);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->count, kClassifierRoles);
  EXPECT_EQ(part->lengths, classic.lengths);
  EXPECT_EQ(part->biases, classic.biases);
  EXPECT_EQ(part->weights, classic.weights);
  for (int role = 0; role < kClassifierRoles; ++role) {
    EXPECT_EQ(wide.biases[role], own.biases[role]) << "the wide search's own classifiers stay";
  }

  // Carried again, the new ones replace the old; a set's own bar stays.
  wide.biases[kWideRowBarEntry] = 0.5f;
  carryClassicPart(wide, testing::constantClassifierSet(-2.0f));
  // The count is the same as after the first call, so the second part took the place of the first
  // instead of being appended behind it.
  EXPECT_EQ(wide.count, kWideClassicEntry + kClassifierRoles);
  EXPECT_EQ(rowAcceptBar(wide), 0.5f);
  ASSERT_TRUE(classicPartOf(wide).has_value());
  EXPECT_EQ(classicPartOf(wide)->biases[0], -2.0f);

  // Too few weights for a role, or an entry missing: none carried.
  ClassifierSet shortShape = wide;
  shortShape.weights.back().pop_back();
  EXPECT_FALSE(classicPartOf(shortShape).has_value());
  ClassifierSet missing = wide;
  // The vectors keep all their entries and only the count drops, which is enough for the classic
  // part to be withheld.
  missing.count -= 1;
  EXPECT_FALSE(classicPartOf(missing).has_value());
}

TEST(ClassicInWide, ClassicLightsAreAddedWhereTheWideSearchHasNone) {
  PhotographDetections wide;
  wide.detections = {{1, 100, 100, 20, 40}, {5, 300, 100, 20, 40}};
  wide.housingScores = {0.5f, 0.7f};
  Verification classic;
  classic.detections = {{2, 102, 104, 20, 40},   // one light with the first wide one
                        {1, 200, 50, 10, 20},    // only the classic search's
                        {5, 305, 110, 8, 16}};   // inside the second wide one
  classic.housingScores = {0.1f, 0.2f, 0.3f};
  classic.notices = {RegionNotice::OutOfBounds};
  // The wide detections keep their places and scores, and classic ones follow if they are not the
  // same light as a wide one. The first classic box is dropped although its type differs, 2
  // against 1, since the overlap decides. The 0.2 must travel with its box to keep both lists
  // aligned.
  const PhotographDetections merged = withClassicAdded(wide, classic);
  ASSERT_EQ(merged.detections.size(), 3u);
  EXPECT_EQ(merged.detections[0].x, 100);
  EXPECT_EQ(merged.detections[1].x, 300);
  EXPECT_EQ(merged.detections[2].x, 200);
  EXPECT_EQ(merged.housingScores, (std::vector<float>{0.5f, 0.7f, 0.2f}));
  EXPECT_EQ(merged.notices, classic.notices);

  // On a drawn street: a wide set that accepts nothing but carries an
  // accepting classic one reports exactly the classic search's lights; one
  // that accepts too reports each light once.
  const cv::Mat scene = testing::drawStreetScene(
      cv::Size(480, 320), {{LampColour::Red, {100, 80}, 12}, {LampColour::Green, {300, 80}, 12}});
  const ClassifierSet accepting = testing::constantClassifierSet(1.0f);
  const PhotographDetections classicAlone = detectTrafficLights(scene, accepting);
  // Without this check an empty classic result would let the comparison below pass while proving
  // nothing.
  ASSERT_FALSE(classicAlone.detections.empty());
  ClassifierSet rejecting = testing::constantClassifierSet(-1.0f);
  carryClassicPart(rejecting, accepting);
  const PhotographDetections viaWide = detectTrafficLightsWide(scene, rejecting);
  ASSERT_EQ(viaWide.detections.size(), classicAlone.detections.size());
  for (std::size_t i = 0; i < viaWide.detections.size(); ++i) {
    EXPECT_EQ(viaWide.detections[i].x, classicAlone.detections[i].x);
    EXPECT_EQ(viaWide.detections[i].y, classicAlone.detections[i].y);
    EXPECT_EQ(viaWide.detections[i].lightType, classicAlone.detections[i].lightType);
    EXPECT_EQ(viaWide.housingScores[i], classicAlone.housingScores[i]);
  }
  ClassifierSet both = accepting;
  carryClassicPart(both, accepting);
  const PhotographDetections wideAlone = detectTrafficLightsWide(scene, accepting);
  const PhotographDetections together = detectTrafficLightsWide(scene, both);
  // The wide search's detections must come first and in the same order, with classic extras behind
  // them. The size check also keeps the indexing below in range.
  ASSERT_GE(together.detections.size(), wideAlone.detections.size());
  for (std::size_t i = 0; i < wideAlone.detections.size(); ++i) {
    EXPECT_EQ(together.detections[i].x, wideAlone.detections[i].x);
  }
  // Compares every pair, so a repeat is caught whether it comes from the two searches together or
  // from one of them.
  for (std::size_t i = 0; i < together.detections.size(); ++i) {
    for (std::size_t j = i + 1; j < together.detections.size(); ++j) {
      const Detection& a = together.detections[i];
      const Detection& b = together.detections[j];
      EXPECT_FALSE(sameLight(cv::Rect(a.x, a.y, a.width, a.height),
                             cv::Rect(b.x, b.y, b.width, b.height)));
    }
  }
}

}  // namespace
}  // namespace tl
