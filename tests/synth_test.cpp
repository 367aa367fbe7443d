#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <set>

#include "labels.h"
#include "light_types.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// tl-synth's arguments for a set; `scenes` names a kind other than the
// default streets.
std::vector<std::string> synthArguments(const std::string& out, int seed, int count, int width,
                                        int height, const std::string& scenes = "") {
  std::vector<std::string> arguments = {"--out",    out,
                                        "--seed",   std::to_string(seed),
                                        "--count",  std::to_string(count),
                                        "--width",  std::to_string(width),
                                        "--height", std::to_string(height)};
  if (!scenes.empty()) arguments.insert(arguments.end(), {"--scenes", scenes});
  return arguments;
}

// tl-synth's exit status for a set of 640 x 480 photographs.
int synthesise(const std::string& out, int seed, int count, const std::string& scenes = "") {
  return testing::runTool("tl-synth", synthArguments(out, seed, count, 640, 480, scenes)).exitCode;
}

// The same for streets drawn with the looks `options` add.
int synthesiseWith(const std::string& out, int seed, int count,
                   const std::vector<std::string>& options) {
  std::vector<std::string> arguments = synthArguments(out, seed, count, 640, 480);
  arguments.insert(arguments.end(), options.begin(), options.end());
  return testing::runTool("tl-synth", arguments).exitCode;
}

// The upper median of `values` (not empty).
template <typename T>
T medianOf(std::vector<T> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

std::map<std::string, std::string> folderContent(const fs::path& folder) {
  // Directory order is unspecified; keying by name makes two folders comparable.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = testing::readFile(entry.path().string());
  }
  return files;
}

// The lamp tests of the colour stage, in the same order of operations.
bool passesRedTest(const cv::Vec3b& p) {
  // Pixels are in BGR order, so p[2] is red. The pixel (40, 40, 240) gives about 318 and passes; a
  // grey of 110 gives about 2.6 and fails.
  return (1.5863 * p[2] - 0.8861 * p[1]) - 0.6769 * p[0] > 75;
}
bool passesGreenTest(const cv::Vec3b& p) {
  // The pixel (150, 240, 40) gives about 567 and passes; a grey of 110 gives about 2.8.
  return (2.3434 * p[1] - 3.1988 * p[2]) + 0.8805 * p[0] > 75;
}

// Pixels of each of the three lamp squares of `box` (top to bottom, or left
// to right when the head is wider than tall) that pass the lit colour's test.
std::array<int, 3> passingInSlots(const cv::Mat& image, const cv::Rect& box, bool red) {
  const bool sideBySide = box.width > box.height;
  const int along = sideBySide ? box.width : box.height;
  const int across = sideBySide ? box.height : box.width;
  const int side = std::min(across, along / 3);
  std::array<int, 3> passing{0, 0, 0};
  for (int slot = 0; slot < 3; ++slot) {
    const int offset = static_cast<int>((slot + 0.5) * along / 3.0);
    const int cx = sideBySide ? box.x + offset : box.x + box.width / 2;
    const int cy = sideBySide ? box.y + box.height / 2 : box.y + offset;
    const cv::Rect square(cx - side / 2, cy - side / 2, side, side);
    EXPECT_EQ(square & cv::Rect(0, 0, image.cols, image.rows), square) << box;
    for (int y = square.y; y < square.y + side; ++y) {
      for (int x = square.x; x < square.x + side; ++x) {
        const cv::Vec3b pixel = image.at<cv::Vec3b>(y, x);
        passing[slot] += red ? passesRedTest(pixel) : passesGreenTest(pixel);
      }
    }
  }
  return passing;
}

// One lit head: where the colour test marks anything on it, the lit lamp's
// slot (red first, green last) holds more than either other slot. Counts the
// head as checked, and as showing its colour when its slot holds enough.
void checkLitSlot(const cv::Mat& image, const LabelledLight& row, int& checked, int& showing) {
  const bool red = row.colour == "red";
  const std::array<int, 3> passing = passingInSlots(image, row.box, red);
  const int lit = red ? 0 : 2;
  ++checked;
  // A burnt-out core or a washed-out arrow may leave too little colour for
  // the test, as on real lamps.
  if (passing[lit] == 0 && passing[1] == 0 && passing[2 - lit] == 0) return;
  EXPECT_GT(passing[lit], passing[1]) << row.file << " " << row.colour << " " << row.box;
  EXPECT_GT(passing[lit], passing[2 - lit]) << row.file << " " << row.colour << " " << row.box;
  showing += passing[lit] >= 4;
}

TEST(Synth, SameSeedGivesTheSameBytesWhateverTheJobs) {
  testing::TempDir first, second, other;
  // The first two runs differ only in their folder and --jobs, so a difference in bytes would come
  // from how the work is shared out.
  std::vector<std::string> oneJob = synthArguments(first.path(), 5, 4, 320, 240);
  oneJob.insert(oneJob.end(), {"--jobs", "1"});
  std::vector<std::string> threeJobs = synthArguments(second.path(), 5, 4, 320, 240);
  threeJobs.insert(threeJobs.end(), {"--jobs", "3"});
  ASSERT_EQ(testing::runTool("tl-synth", oneJob).exitCode, 0);
  ASSERT_EQ(testing::runTool("tl-synth", threeJobs).exitCode, 0);
  ASSERT_EQ(testing::runTool("tl-synth", synthArguments(other.path(), 6, 4, 320, 240)).exitCode, 0);

  const auto a = folderContent(first.path());
  const auto b = folderContent(second.path());
  EXPECT_EQ(a.size(), 5u);  // four photographs and labels.csv
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    // With equal sizes, finding each name of `a` in `b` proves that both folders hold the same
    // names.
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(bytes == b.at(name)) << name << " differs between two runs";
  }
  const auto c = folderContent(other.path());
  EXPECT_NE(a.at("0001.jpg"), c.at("0001.jpg")) << "the seed must change the photographs";
}

// One set of photographs checked against its own labels.
class SynthSet : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 360;
  static constexpr int kCount = 40;

  // gtest calls this once, before the first test of the suite. A failed ASSERT only leaves this
  // function.
  static void SetUpTestSuite() {
    folder = new testing::TempDir;
    const testing::ToolResult result =
        testing::runTool("tl-synth", synthArguments(folder->path(), 3, kCount, kWidth, kHeight));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::string error;
    ASSERT_TRUE(readLabelsFile(*folder / "labels.csv", rows, error)) << error;
  }
  static void TearDownTestSuite() {
    // Deleting the TempDir also removes the photographs from disk.
    delete folder;
    folder = nullptr;
  }

  // Static, because gtest builds a new fixture object for each test. The tests share this data and
  // must leave it unchanged. A pointer lets the folder be made and removed with the suite, not
  // with the process.
  static testing::TempDir* folder;
  static std::vector<LabelledLight> rows;
};
testing::TempDir* SynthSet::folder = nullptr;
std::vector<LabelledLight> SynthSet::rows;

TEST_F(SynthSet, EveryPhotographIsListedAndEveryBoxLiesInside) {
  std::set<std::string> listed;
  std::map<int32_t, int> lightsOfType;
  for (const LabelledLight& row : rows) {
    // Recorded before the check for a light, so that photographs without one count as listed too.
    listed.insert(row.file);
    if (!hasLight(row)) continue;
    const bool lit = row.colour == "red" || row.colour == "green" || row.colour == "yellow";
    // An unlit light must have the shape "unknown", while a lit one must have a known shape.
    EXPECT_TRUE(lit || (row.colour == "off" && row.shape == "unknown"))
        << row.file << " " << row.colour << " " << row.shape;
    if (lit) {
      EXPECT_TRUE(isLabelShape(row.shape) && row.shape != "unknown") << row.file;
    }
    ++lightsOfType[lightTypeOf(row.colour, row.shape)];
    // Inside, and short of the last column and row as the detector's boxes are.
    EXPECT_GE(row.box.x, 0) << row.file;
    EXPECT_GE(row.box.y, 0) << row.file;
    // The right edge may reach 639 at most in a photograph 640 pixels wide.
    EXPECT_LE(row.box.x + row.box.width, kWidth - 1) << row.file;
    EXPECT_LE(row.box.y + row.box.height, kHeight - 1) << row.file;
    // Real proportions: the label is the drawn housing, not the detector's box.
    const double aspect = static_cast<double>(row.box.width) / row.box.height;
    // (Heights are whole pixels, so small boxes stray a little.)
    EXPECT_GE(aspect, 0.28) << row.file << " " << row.box;
    EXPECT_LE(aspect, 0.68) << row.file << " " << row.box;
  }
  // The set folds several rows of one photograph into one name.
  EXPECT_EQ(listed.size(), static_cast<size_t>(kCount));
  for (const std::string& file : listed) {
    const cv::Mat image = cv::imread(*folder / file, cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << file;
    EXPECT_EQ(image.size(), cv::Size(kWidth, kHeight)) << file;
  }
  for (int32_t type = 1; type <= 8; ++type) {
    // A type that was not seen reads as 0 here, since operator[] adds the missing entry.
    EXPECT_GE(lightsOfType[type], 3) << "LightType " << type << " is rare or missing";
  }
  // Aspects spread over the range, not one fixed shape.
  std::set<int> aspectTenths;
  for (const LabelledLight& row : rows) {
    // Integer division sorts aspects into tenths: 30 by 80 gives 300 / 80 = 3. The limits 0.28 and
    // 0.68 checked above allow the values 2 to 6, of which three must occur.
    if (hasLight(row)) aspectTenths.insert(10 * row.box.width / row.box.height);
  }
  EXPECT_GE(aspectTenths.size(), 3u);
}

TEST_F(SynthSet, TheLitLampSitsInItsColoursSlot) {
  std::map<std::string, cv::Mat> images;
  int checked = 0, showing = 0;
  for (const LabelledLight& row : rows) {
    if (!hasLight(row) || (row.colour != "red" && row.colour != "green")) continue;
    if (std::min(row.box.width, row.box.height / 3) < 12) continue;  // small lamps may blur below the test
    if (!images.count(row.file))
      images[row.file] = cv::imread(*folder / row.file, cv::IMREAD_COLOR);
    const cv::Mat& image = images[row.file];
    ASSERT_FALSE(image.empty()) << row.file;

    // Three slots from top to bottom: red, amber, green.
    checkLitSlot(image, row, checked, showing);
  }
  EXPECT_GE(checked, 10);
  EXPECT_GE(showing * 10, checked * 8) << showing << " of " << checked << " lamps show their colour";
}

TEST(Synth, BackgroundScenesHoldNoLightButMuchThatPassesTheLampTests) {
  testing::TempDir background, sameSeedStreets, again;
  std::vector<std::string> arguments = synthArguments(background.path(), 3, 8, 640, 480);
  arguments.insert(arguments.end(), {"--scenes", "background", "--jobs", "1"});
  ASSERT_EQ(testing::runTool("tl-synth", arguments).exitCode, 0);
  std::vector<std::string> threeJobs = synthArguments(again.path(), 3, 8, 640, 480);
  threeJobs.insert(threeJobs.end(), {"--scenes", "background", "--jobs", "3"});
  ASSERT_EQ(testing::runTool("tl-synth", threeJobs).exitCode, 0);
  ASSERT_EQ(
      testing::runTool("tl-synth", synthArguments(sameSeedStreets.path(), 3, 8, 640, 480)).exitCode,
      0);
  EXPECT_TRUE(folderContent(background.path()) == folderContent(again.path()));
  EXPECT_NE(folderContent(background.path()).at("0001.jpg"),
            folderContent(sameSeedStreets.path()).at("0001.jpg"));

  std::vector<LabelledLight> rows;
  std::string error;
  ASSERT_TRUE(readLabelsFile(background / "labels.csv", rows, error)) << error;
  ASSERT_EQ(rows.size(), 8u);
  int withRed = 0, withGreen = 0;
  for (const LabelledLight& row : rows) {
    EXPECT_FALSE(hasLight(row)) << row.file;
    const cv::Mat image = cv::imread(background / row.file, cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << row.file;
    int red = 0, green = 0;
    for (int y = 0; y < image.rows; ++y) {
      for (int x = 0; x < image.cols; ++x) {
        red += passesRedTest(image.at<cv::Vec3b>(y, x));
        green += passesGreenTest(image.at<cv::Vec3b>(y, x));
      }
    }
    withRed += red >= 20;
    withGreen += green >= 20;
  }
  // Negatives are only worth training on where they tempt the colour stage.
  EXPECT_GE(withRed, 6);
  EXPECT_GE(withGreen, 6);
}

TEST(Synth, SideBySideHeadsAreWiderThanTallWithTheLitLampInItsColoursSlot) {
  testing::TempDir folder;
  const std::vector<std::string> arguments =
      synthArguments(folder.path(), 4, 30, 640, 480, "side-by-side");
  ASSERT_EQ(testing::runTool("tl-synth", arguments).exitCode, 0);
  std::vector<LabelledLight> rows;
  std::string error;
  ASSERT_TRUE(readLabelsFile(folder / "labels.csv", rows, error)) << error;
  int lights = 0, checked = 0, inSlot = 0;
  for (const LabelledLight& row : rows) {
    if (!hasLight(row)) continue;
    ++lights;
    const double aspect = static_cast<double>(row.box.height) / row.box.width;
    EXPECT_GE(aspect, 0.28) << row.file << " " << row.box;
    EXPECT_LE(aspect, 0.68) << row.file << " " << row.box;
    EXPECT_LE(row.box.x + row.box.width, 640 - 1) << row.file;
    EXPECT_LE(row.box.y + row.box.height, 480 - 1) << row.file;
    if (row.colour != "red" && row.colour != "green") continue;
    if (std::min(row.box.height, row.box.width / 3) < 12) continue;  // may blur below the test
    // Left to right: red, amber, green.
    const cv::Mat image = cv::imread(folder / row.file, cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << row.file;
    checkLitSlot(image, row, checked, inSlot);
  }
  EXPECT_GE(lights, 30);
  EXPECT_GE(checked, 10);
  EXPECT_GE(inSlot * 10, checked * 8) << inSlot << " of " << checked;
}

// Median over the labelled heads of how much darker the housing is than a
// ring around it (grey levels).
double medianHousingContrast(const fs::path& folder) {
  std::vector<LabelledLight> rows;
  std::string error;
  EXPECT_TRUE(readLabelsFile(folder / "labels.csv", rows, error)) << error;
  std::vector<double> contrasts;
  for (const LabelledLight& row : rows) {
    if (!hasLight(row)) continue;
    cv::Mat grey = cv::imread(folder / row.file, cv::IMREAD_GRAYSCALE);
    const cv::Rect frame(0, 0, grey.cols, grey.rows);
    const cv::Rect ring = cv::Rect(row.box.x - row.box.width / 2, row.box.y - row.box.height / 4,
                                   row.box.width * 2, row.box.height * 3 / 2) &
                          frame;
    cv::Mat outside = cv::Mat::ones(grey.size(), CV_8UC1);
    outside(row.box).setTo(0);
    const double around = cv::mean(grey(ring), outside(ring))[0];
    contrasts.push_back(around - cv::mean(grey(row.box))[0]);
  }
  if (contrasts.empty()) return 0.0;
  return medianOf(contrasts);
}

TEST(Synth, LowContrastHeadsAreBarelyDarkerThanWhatIsAroundThem) {
  testing::TempDir streets, lowContrast;
  ASSERT_EQ(synthesise(streets.path(), 8, 30), 0);
  ASSERT_EQ(synthesise(lowContrast.path(), 8, 30, "low-contrast"), 0);
  const double street = medianHousingContrast(streets.path());
  const double low = medianHousingContrast(lowContrast.path());
  EXPECT_GT(street, 25.0);
  EXPECT_LT(low, street / 2) << "streets " << street << ", low-contrast " << low;
}

// Medians over the lit red and green heads of at least `tallest` rows of a
// folder: their aspect (width / height) and the saturation (HSV, 0 to 255)
// of the brightest tenth of their pixels, the lamp and its bloom.
struct HeadLook {
  double aspect = 0.0;
  double lampSaturation = 0.0;
};

HeadLook medianHeadLook(const fs::path& folder, int tallest) {
  std::vector<LabelledLight> rows;
  std::string error;
  EXPECT_TRUE(readLabelsFile(folder / "labels.csv", rows, error)) << error;
  std::vector<double> aspects, saturations;
  for (const LabelledLight& row : rows) {
    if (!hasLight(row) || (row.colour != "red" && row.colour != "green")) continue;
    if (row.box.height < tallest) continue;
    cv::Mat hsv;
    cv::cvtColor(cv::imread(folder / row.file, cv::IMREAD_COLOR)(row.box), hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Vec3b> pixels(hsv.begin<cv::Vec3b>(), hsv.end<cv::Vec3b>());
    std::sort(pixels.begin(), pixels.end(),
              [](const cv::Vec3b& a, const cv::Vec3b& b) { return a[2] > b[2]; });
    pixels.resize(std::max<size_t>(1, pixels.size() / 10));
    std::vector<int> saturation;
    for (const cv::Vec3b& p : pixels) saturation.push_back(p[1]);
    saturations.push_back(medianOf(saturation));
    aspects.push_back(static_cast<double>(row.box.width) / row.box.height);
  }
  EXPECT_GE(aspects.size(), 15u) << folder;
  if (aspects.empty()) return {};
  return {medianOf(aspects), medianOf(saturations)};
}

TEST(Synth, WashedOutHeadsAreWiderWithWeaklySaturatedLamps) {
  testing::TempDir streets, washedOut;
  ASSERT_EQ(synthesise(streets.path(), 9, 30), 0);
  ASSERT_EQ(synthesise(washedOut.path(), 9, 30, "washed-out"), 0);
  const HeadLook street = medianHeadLook(streets.path(), 20);
  const HeadLook washed = medianHeadLook(washedOut.path(), 20);
  EXPECT_GT(washed.aspect, street.aspect + 0.05) << street.aspect << " " << washed.aspect;
  EXPECT_GT(street.lampSaturation, 60.0);
  EXPECT_LT(washed.lampSaturation, street.lampSaturation / 2)
      << "streets " << street.lampSaturation << ", washed-out " << washed.lampSaturation;
}

// Labelled heads of a folder, and how many of them are wider than a bare
// glaring housing can be (0.45 of its height, and the rounding of a pixel).
std::pair<int, int> headsWiderThanGlaringHousings(const fs::path& folder) {
  std::vector<LabelledLight> rows;
  std::string error;
  EXPECT_TRUE(readLabelsFile(folder / "labels.csv", rows, error)) << error;
  int heads = 0, wider = 0;
  for (const LabelledLight& row : rows) {
    if (!hasLight(row)) continue;
    ++heads;
    wider += row.box.width > 0.45 * row.box.height + 1.0;
  }
  return {heads, wider};
}

TEST(Synth, GlaringHeadsAreNarrowAndWashedOutAndBackplatesCanBeLabelled) {
  testing::TempDir streets, glaring, plated;
  ASSERT_EQ(synthesise(streets.path(), 12, 30), 0);
  ASSERT_EQ(synthesiseWith(glaring.path(), 12, 30, {"--glare", "1"}), 0);
  ASSERT_EQ(synthesiseWith(plated.path(), 12, 30, {"--glare", "1", "--label-backplates"}), 0);

  const HeadLook street = medianHeadLook(streets.path(), 20);
  const HeadLook glare = medianHeadLook(glaring.path(), 20);
  EXPECT_LT(glare.aspect, 0.46);
  EXPECT_LT(glare.lampSaturation, street.lampSaturation / 1.5)
      << "streets " << street.lampSaturation << ", glaring " << glare.lampSaturation;
  // Every glaring housing is narrow; the label grows only by a plate that
  // it takes in, and about three heads in ten hang on one.
  const auto [heads, wider] = headsWiderThanGlaringHousings(glaring.path());
  ASSERT_GE(heads, 30);
  EXPECT_EQ(wider, 0);
  const auto [platedHeads, platedWider] = headsWiderThanGlaringHousings(plated.path());
  ASSERT_GE(platedHeads, 30);
  EXPECT_GE(platedWider * 8, platedHeads) << platedWider << " of " << platedHeads;
}

// The median, over a folder's lit upright heads at least 30 pixels tall, of
// how far in from its colour's end of the box (red the top, green the
// bottom) the lit lamp's marked pixels sit, as a share of the box's height;
// and how many heads that was.
std::pair<double, int> medianLitLampDepth(const fs::path& folder) {
  std::vector<LabelledLight> rows;
  std::string error;
  EXPECT_TRUE(readLabelsFile(folder / "labels.csv", rows, error)) << error;
  std::vector<double> depths;
  for (const LabelledLight& row : rows) {
    if (!hasLight(row) || (row.colour != "red" && row.colour != "green")) continue;
    if (row.box.height < 30 || row.box.width > row.box.height) continue;
    const bool red = row.colour == "red";
    const cv::Mat image = cv::imread(folder / row.file, cv::IMREAD_COLOR);
    double rowSum = 0.0;
    int marked = 0;
    for (int y = row.box.y; y < row.box.y + row.box.height; ++y) {
      for (int x = row.box.x; x < row.box.x + row.box.width; ++x) {
        const cv::Vec3b pixel = image.at<cv::Vec3b>(y, x);
        if (red ? passesRedTest(pixel) : passesGreenTest(pixel)) {
          rowSum += y + 0.5 - row.box.y;
          ++marked;
        }
      }
    }
    if (marked < 4) continue;
    const double share = rowSum / marked / row.box.height;
    depths.push_back(red ? share : 1.0 - share);
  }
  if (depths.empty()) return {0.0, 0};
  return {medianOf(depths), static_cast<int>(depths.size())};
}

TEST(Synth, EndCapsSetTheLampsInFromTheBoxsEndsAndBackplatesAndSlackWidenLabels) {
  testing::TempDir bare, capped, noPlates, allPlates, slack;
  const auto draw = [](const testing::TempDir& out, const std::vector<std::string>& options) {
    return synthesiseWith(out.path(), 14, 30, options);
  };
  ASSERT_EQ(draw(bare, {"--backplates", "0"}), 0);
  ASSERT_EQ(draw(capped, {"--backplates", "0", "--end-caps", "1"}), 0);
  // A lamp in the end slot of three sits a sixth in; a cap of 0.15 to 0.6
  // of a pitch at each end moves it to 0.2 to 0.26.
  const auto [bareDepth, bareHeads] = medianLitLampDepth(bare.path());
  const auto [cappedDepth, cappedHeads] = medianLitLampDepth(capped.path());
  ASSERT_GE(bareHeads, 15);
  ASSERT_GE(cappedHeads, 15);
  EXPECT_LT(bareDepth, 0.19);
  EXPECT_GT(cappedDepth, 0.2);
  EXPECT_LT(cappedDepth, 0.27);

  // Glaring housings are at most 0.45 as wide as tall: only a labelled
  // plate makes a label wider.
  ASSERT_EQ(draw(noPlates, {"--glare", "1", "--label-backplates", "--backplates", "0"}), 0);
  ASSERT_EQ(draw(allPlates, {"--glare", "1", "--label-backplates", "--backplates", "1"}), 0);
  const auto [heads, wider] = headsWiderThanGlaringHousings(noPlates.path());
  const auto [platedHeads, platedWider] = headsWiderThanGlaringHousings(allPlates.path());
  ASSERT_GE(heads, 30);
  ASSERT_GE(platedHeads, 30);
  EXPECT_EQ(wider, 0);
  EXPECT_GE(platedWider * 2, platedHeads) << platedWider << " of " << platedHeads;
  // Slack of up to 0.3 of the width on every side widens many labels past
  // what a bare glaring housing can be (none without it, above).
  ASSERT_EQ(draw(slack, {"--glare", "1", "--backplates", "0", "--label-slack", "0.3"}), 0);
  const auto [slackHeads, slackWider] = headsWiderThanGlaringHousings(slack.path());
  ASSERT_GE(slackHeads, 30);
  EXPECT_GE(slackWider * 6, slackHeads) << slackWider << " of " << slackHeads;
}

// The median over a folder's lit heads at least 20 pixels tall of the
// median grey inside each head's box, and of its brightest channel.
struct HeadBrightness {
  int heads = 0;
  double body = 0.0;
  double lamp = 0.0;
};

HeadBrightness headBrightness(const fs::path& folder) {
  std::vector<LabelledLight> rows;
  std::string error;
  EXPECT_TRUE(readLabelsFile(folder / "labels.csv", rows, error)) << error;
  std::vector<double> bodies, lamps;
  for (const LabelledLight& row : rows) {
    if ((row.colour != "red" && row.colour != "green") || row.box.height < 20) continue;
    const cv::Mat head = cv::imread(folder / row.file, cv::IMREAD_COLOR)(row.box);
    cv::Mat grey;
    cv::cvtColor(head, grey, cv::COLOR_BGR2GRAY);
    bodies.push_back(medianOf(std::vector<uchar>(grey.begin<uchar>(), grey.end<uchar>())));
    double brightest = 0.0;
    cv::minMaxLoc(head.reshape(1), nullptr, &brightest);
    lamps.push_back(brightest);
  }
  HeadBrightness brightness;
  brightness.heads = static_cast<int>(bodies.size());
  if (!bodies.empty()) {
    brightness.body = medianOf(bodies);
    brightness.lamp = medianOf(lamps);
  }
  return brightness;
}

TEST(Synth, CrushedShadowsTurnHousingsNearBlackAndKeepTheLampsAndTheLabels) {
  testing::TempDir plain, crushed;
  ASSERT_EQ(synthesise(plain.path(), 16, 30), 0);
  ASSERT_EQ(synthesiseWith(crushed.path(), 16, 30, {"--crushed-shadows", "1"}), 0);
  // The camera's curve comes after the scene is drawn: the same heads.
  EXPECT_EQ(testing::readFile(plain / "labels.csv"), testing::readFile(crushed / "labels.csv"));
  const HeadBrightness before = headBrightness(plain.path());
  const HeadBrightness after = headBrightness(crushed.path());
  ASSERT_GE(before.heads, 20);
  EXPECT_LT(after.body, before.body * 0.4) << before.body << " -> " << after.body;
  // The lamps stand out of their housings the more.
  EXPECT_GT(after.lamp / std::max(1.0, after.body), 2.0 * before.lamp / before.body)
      << before.lamp << " over " << before.body << " -> " << after.lamp << " over " << after.body;
}

// Over the lit red heads of `lowest` to `tallest` rows of a folder: how
// many there are and the median of their brightest red (a small lamp blurred
// within 8 bits is dim, an overexposed one clips), with every head of a lit
// colour checked for its lamp sitting in its colour's slot, and the median
// height of all heads.
struct RedLampLook {
  int heads = 0;
  double peakRed = 0.0;
  int checked = 0;
  int showing = 0;
  double medianHeight = 0.0;
};

RedLampLook redLampLook(const fs::path& folder, int lowest, int tallest) {
  std::vector<LabelledLight> rows;
  std::string error;
  EXPECT_TRUE(readLabelsFile(folder / "labels.csv", rows, error)) << error;
  RedLampLook look;
  std::vector<int> heights;
  std::vector<double> peaks;
  for (const LabelledLight& row : rows) {
    if (!hasLight(row)) continue;
    heights.push_back(row.box.height);
    if (row.colour != "red" && row.colour != "green") continue;
    const cv::Mat image = cv::imread(folder / row.file, cv::IMREAD_COLOR);
    if (std::min(row.box.height / 3, row.box.width) >= 6) {
      checkLitSlot(image, row, look.checked, look.showing);
    }
    if (row.colour != "red" || row.box.height < lowest || row.box.height > tallest) continue;
    ++look.heads;
    std::vector<cv::Mat> planes;
    cv::split(image(row.box), planes);
    double brightest = 0.0;
    cv::minMaxLoc(planes[2], nullptr, &brightest);
    peaks.push_back(brightest);
  }
  if (!peaks.empty()) {
    look.peakRed = medianOf(peaks);
  }
  if (!heights.empty()) {
    look.medianHeight = medianOf(heights);
  }
  return look;
}

TEST(Synth, SmallLampHeadsAreSmallWithOverexposedLampsInTheirSlots) {
  testing::TempDir streets, smallLamps;
  ASSERT_EQ(synthesise(streets.path(), 10, 40), 0);
  ASSERT_EQ(synthesise(smallLamps.path(), 10, 40, "small-lamps"), 0);
  const RedLampLook street = redLampLook(streets.path(), 9, 24);
  const RedLampLook small = redLampLook(smallLamps.path(), 9, 24);
  EXPECT_LT(small.medianHeight, street.medianHeight * 0.7);
  ASSERT_GE(small.heads, 20);
  ASSERT_GE(street.heads, 10);
  // Drawn large and brought down through the lens, the lamp stays in its
  // slot and the label on its head.
  EXPECT_GE(small.showing * 10, small.checked * 7) << small.showing << " of " << small.checked;
  // The lens overexposes small lamps that the streets blur within 8 bits.
  EXPECT_GT(small.peakRed, street.peakRed * 1.25)
      << "streets " << street.peakRed << ", small lamps " << small.peakRed;
}

TEST(Synth, RefusesBadArguments) {
  testing::TempDir dir;
  const std::string out = dir / "set";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--seed", "1", "--count", "2"}, "--out is required"},
      {{"--out", out, "--count", "2"}, "--seed is required"},
      {{"--out", out, "--seed", "1"}, "--count is required"},
      {{"--out", out, "--seed", "x", "--count", "2"}, "--seed: expected a whole number from 0, not \"x\""},
      {{"--out", out, "--seed", "-1", "--count", "2"}, "--seed: expected a whole number from 0, not \"-1\""},
      {{"--out", out, "--seed", "1", "--count", "0"}, "--count: Value 0 not in range 1 to"},
      {{"--out", out, "--seed", "1", "--count", "2", "--width", "20"}, "--width: Value 20 not in range"},
      {{"--out", out, "--seed", "1", "--count", "2", "--height", "7e2"}, "--height: Value 7e2"},
      {{"--out", out, "--seed", "1", "--count"}, "--count: 1 required"},
      {{"--out", out, "--seed", "1", "--count", "2", "--jobs", "0"}, "--jobs: Value 0 not in range 1 to 64"},
      {{"--out", out, "--seed", "1", "--count", "2", "--jobs", "65"}, "--jobs: Value 65 not in range 1 to 64"},
      {{"--out", out, "--seed", "1", "--count", "2", "--jpeg"}, "unknown option \"--jpeg\""},
      {{"--out", out, "--seed", "1", "--count", "2", "--scenes", "night"}, "--scenes: night not in"},
      {{"--out", out, "--seed", "1", "--count", "2", "--glare", "1.5"}, "--glare: Value 1.5 not in range"},
      {{"--out", out, "--seed", "1", "--count", "2", "--end-caps", "-0.1"}, "--end-caps: Value -0.1 not in range"},
      {{"--out", out, "--seed", "1", "--count", "2", "--backplates", "x"}, "--backplates: Value x not in range"},
      {{"--out", out, "--seed", "1", "--count", "2", "--label-slack", "0.6"}, "--label-slack: Value 0.6 not in range"},
      {{"--out", out, "--seed", "1", "--count", "2", "--crushed-shadows", "2"}, "--crushed-shadows: Value 2 not in range"},
  };
  for (const Case& c : cases) {
    const testing::ToolResult result = testing::runTool("tl-synth", c.arguments);
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST(Synth, ReportsAnOutputFolderThatCannotBeMade) {
  testing::TempDir dir;
  // A plain file already holds the output path, so no folder can be created there.
  testing::writeFile(dir / "file", "in the way");
  const testing::ToolResult result =
      testing::runTool("tl-synth", synthArguments(dir / "file", 1, 1, 64, 64));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("cannot create folder"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace tl
