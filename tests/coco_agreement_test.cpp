// One AP everywhere: tl-eval's average precision on a labelled folder, and
// the one a small COCO-style scorer written here computes from tl-detect's
// results at the bottom of tl-eval's threshold range against tl-labels'
// COCO ground truth, agree; so does tl-eval scoring those files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "detect_run.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Left, top, width and height, in the order of a COCO bbox.
struct Box {
  double x, y, w, h;
};

// Intersection over union. Boxes that are apart or only touch give 0; the early return also keeps
// two negative sides from multiplying to a positive area. Two 10 x 10 boxes shifted by 5 in x
// share 50 of 150, which gives 1/3.
double overlap(const Box& a, const Box& b) {
  const double w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  if (w <= 0 || h <= 0) return 0.0;
  const double common = w * h;
  return common / (a.w * a.h + b.w * b.h - common);
}

Box boxOf(const json& bbox) {
  return {bbox[0].get<double>(), bbox[1].get<double>(), bbox[2].get<double>(),
          bbox[3].get<double>()};
}

// The AP of one colour ("red", "green") as a COCO evaluator computes it at
// IoU 0.5 with the colour as its one category and the ground truth's
// ignored regions, all-point interpolated: per image, detections best
// first each take the unmatched light of the best overlap (>= 0.5), lights
// of the colour before ignored ones; then precision and recall down the
// ranking of all counted detections.
double cocoStyleAp(const json& ground, const json& results, const std::string& colour) {
  std::map<int64_t, std::string> categoryName;
  for (const json& c : ground["categories"]) categoryName[c["id"].get<int64_t>()] = c["name"];
  // A starts-with test: rfind from position 0 can match only there. An id without a category gets
  // an empty name from the map and so belongs to no colour.
  const auto ofColour = [&](const json& a) {
    return categoryName[a["category_id"].get<int64_t>()].rfind(colour + "_", 0) == 0;
  };
  struct Light {
    Box box;
    bool ignored;
  };
  std::map<int64_t, std::vector<Light>> lights;
  std::size_t positives = 0;
  for (const json& a : ground["annotations"]) {
    // A missing "ignore" means a counted light. Ignored regions are kept whatever their colour,
    // but only counted lights enter positives, the divisor of recall.
    const bool ignored = a.value("ignore", 0) != 0;
    if (!ignored && !ofColour(a)) continue;
    lights[a["image_id"].get<int64_t>()].push_back({boxOf(a["bbox"]), ignored});
    positives += ignored ? 0 : 1;
  }
  // The matching loop relies on counted lights standing before ignored ones; the stable sort keeps
  // file order within each group.
  for (auto& [id, list] : lights) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Light& a, const Light& b) { return !a.ignored && b.ignored; });
  }
  // The pointers refer into results, which outlives them.
  std::map<int64_t, std::vector<const json*>> detections;
  for (const json& r : results) {
    if (ofColour(r)) detections[r["image_id"].get<int64_t>()].push_back(&r);
  }
  std::vector<std::pair<double, bool>> ranked;  // score, true
  for (const json& image : ground["images"]) {
    const int64_t id = image["id"].get<int64_t>();
    // Indexing the maps creates an empty list where an image has no detections or no lights.
    // Without lights, each of the image's detections enters the ranking as false.
    std::vector<const json*>& list = detections[id];
    std::stable_sort(list.begin(), list.end(), [](const json* a, const json* b) {
      return (*a)["score"].get<double>() > (*b)["score"].get<double>();
    });
    std::vector<Light>& gts = lights[id];
    std::vector<bool> taken(gts.size(), false);
    for (const json* d : list) {
      int m = -1;
      // Starting at 0.5 and skipping only smaller overlaps lets exactly 0.5 match. Between equal
      // overlaps the later light wins.
      double best = 0.5;
      for (std::size_t g = 0; g < gts.size(); ++g) {
        if (taken[g]) continue;
        // Once a counted light has matched, no ignored region may replace it: with 0.55 on a
        // counted light and 0.9 on an ignored one, the detection still goes to the counted light.
        if (m >= 0 && !gts[m].ignored && gts[g].ignored) break;
        const double iou = overlap(gts[g].box, boxOf((*d)["bbox"]));
        if (iou < best) continue;
        best = iou;
        m = static_cast<int>(g);
      }
      // Ignored regions are used up too, so each absorbs one detection at most.
      if (m >= 0) taken[m] = true;
      // A detection matched to an ignored region leaves the ranking: it is neither a hit nor a
      // false alarm.
      if (m >= 0 && gts[m].ignored) continue;
      ranked.emplace_back((*d)["score"].get<double>(), m >= 0);
    }
  }
  // Ranks the detections of all images together; equal scores keep the order of the images.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<double> recall, precision;
  double hits = 0;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    hits += ranked[i].second ? 1 : 0;
    // Needs at least one counted light of the colour. With no ranked detections the loops do
    // nothing and the AP is 0.
    recall.push_back(hits / static_cast<double>(positives));
    precision.push_back(hits / static_cast<double>(i + 1));
  }
  // From the end, raises each precision to the best one at the same or a higher recall. For true,
  // false, true with two lights, precision 1, 0.5, 0.667 becomes 1, 0.667, 0.667. The condition
  // also holds for an empty list, where it fails at once.
  for (std::size_t i = precision.size(); i-- > 1;) {
    precision[i - 1] = std::max(precision[i - 1], precision[i]);
  }
  double ap = 0.0, previous = 0.0;
  for (std::size_t i = 0; i < recall.size(); ++i) {
    // Only hits raise recall, so a false detection adds nothing itself but lowers the precision of
    // later ones. In the example the sum is 0.5 * 1 + 0 + 0.5 * 0.667 = 0.833.
    ap += (recall[i] - previous) * precision[i];
    previous = recall[i];
  }
  return ap;
}

json readJson(const fs::path& path) { return json::parse(testing::readFile(path.string())); }

// The steps build on each other: the synthetic photographs come with labels.csv, tl-eval's report
// supplies the threshold for tl-detect, and tl-labels' ground truth supplies the image list that
// tl-detect and the scorer both use.
TEST(CocoAgreement, TlEvalApEqualsACocoStyleApOfTheDetectionsFile) {
  testing::TempDir work;
  // The work folder is laid out before tl-detect runs in it, as the arguments passed to that run
  // name neither photographs nor a classifier.
  const fs::path photographs = work / "test data";
  fs::create_directories(work / "result");
  const std::string classifier = std::string(TL_SOURCE_DIR) + "/demo/parm_for_SVM20141113.bin";
  fs::copy_file(classifier, work / "parm_for_SVM20141113.bin");
  // The fixed seed and count give every run the same scenes; the checks for 8 images and a width
  // of 640 depend on these arguments.
  const testing::ToolResult synth =
      testing::runTool("tl-synth", {"--out", photographs.string(), "--seed", "11", "--count", "8",
                                    "--width", "640", "--height", "360", "--jobs", "1"});
  ASSERT_EQ(synth.exitCode, 0) << synth.output;

  const testing::ToolResult eval =
      testing::runTool("tl-eval", {"--data", photographs.string(), "--classifier", classifier,
                                   "--json", work / "eval.json"});
  ASSERT_EQ(eval.exitCode, 0) << eval.output;
  const json curves = readJson(work / "eval.json")["precision_recall"];
  const float lowest = curves["threshold_range"]["lowest"].get<float>();
  EXPECT_NE(eval.output.find("tl-detect --detections-threshold "), std::string::npos) << eval.output;

  const testing::ToolResult labels = testing::runTool(
      "tl-labels", {(photographs / "labels.csv").string(), "--to", "coco", "--out", work / "gt.json"});
  ASSERT_EQ(labels.exitCode, 0) << labels.output;
  const json ground = readJson(work / "gt.json");
  ASSERT_EQ(ground["images"].size(), 8u);
  EXPECT_EQ(ground["images"][0]["width"], 640);

  char threshold[32];
  // Nine significant digits bring a float back exactly. A shorter figure could move the threshold
  // past a detection at the bottom of the range, and the two rankings would differ.
  std::snprintf(threshold, sizeof threshold, "%.9g", static_cast<double>(lowest));
  for (const std::string name : {"found.json", "found.csv"}) {
    const testing::DetectRun detect = testing::runDetectWith(
        work.path(), {"--detections", work / name, "--detections-threshold", threshold,
                      "--coco-images", work / "gt.json"});
    ASSERT_EQ(detect.exitStatus, 0) << detect.errors;
  }
  const json results = readJson(work / "found.json");
  // Both sides must rank equally many detections before their APs are worth comparing.
  ASSERT_EQ(results.size(), curves["ranked_detections"].get<std::size_t>());

  double sum = 0.0;
  for (const std::string colour : {"red", "green"}) {
    const double ap = cocoStyleAp(ground, results, colour);
    EXPECT_NEAR(curves["average_precision"][colour].get<double>(), ap, 1e-6) << colour;
    sum += ap;
  }
  // The overall figure is the plain mean of the two colours, not weighted by their numbers of
  // lights.
  EXPECT_NEAR(curves["average_precision"]["overall"].get<double>(), sum / 2, 1e-6);

  // tl-eval scoring the files themselves gives the same.
  for (const std::vector<std::string>& input :
       {std::vector<std::string>{"--detections", work / "found.json", "--coco-images", work / "gt.json"},
        std::vector<std::string>{"--detections", work / "found.csv"}}) {
    // No classifier is passed, since the scores come from the detections file. The CSV round also
    // does without the COCO image list.
    std::vector<std::string> arguments = {"--data", photographs.string(), "--json",
                                          work / "scored.json"};
    arguments.insert(arguments.end(), input.begin(), input.end());
    const testing::ToolResult scored = testing::runTool("tl-eval", arguments);
    ASSERT_EQ(scored.exitCode, 0) << scored.output;
    const json again = readJson(work / "scored.json")["precision_recall"]["average_precision"];
    for (const std::string colour : {"red", "green", "overall"}) {
      EXPECT_NEAR(again[colour].get<double>(), curves["average_precision"][colour].get<double>(),
                  1e-6)
          << input[1] << " " << colour;
    }
  }
}

// The ground truth's sizes are the photographs' own, read from their headers
// (a JPEG cut short too); a file that is no image is named.
TEST(CocoGroundTruth, SizesComeFromThePhotographsHeaders) {
  testing::TempDir work;
  const fs::path photographs = work / "photographs";
  fs::create_directories(photographs);
  // Mat takes rows first, so this is 64 wide and 48 high.
  const cv::Mat whole(48, 64, CV_8UC3, cv::Scalar(40, 90, 160));
  ASSERT_TRUE(cv::imwrite((photographs / "a.jpg").string(), whole));
  ASSERT_TRUE(cv::imwrite((photographs / "c.png").string(), whole(cv::Rect(0, 0, 30, 20))));
  const std::string jpeg = testing::readFile((photographs / "a.jpg").string());
  // A JPEG states its size ahead of the image data, so the first half is enough to read it, though
  // not to decode the whole picture.
  ASSERT_TRUE(testing::writeFile((photographs / "b.jpg").string(), jpeg.substr(0, jpeg.size() / 2)));
  ASSERT_TRUE(testing::writeFile((photographs / "d.jpg").string(), "not an image\n"));
  const std::string header = "file,x,y,width,height,colour,shape\n";
  // A row with only a file name lists a photograph without lights, which must still get its image
  // entry. d.jpg is on disk but not listed here, so it does not disturb this conversion.
  ASSERT_TRUE(testing::writeFile((photographs / "labels.csv").string(),
                                 header + "a.jpg,1,2,5,10,red,round\nb.jpg,,,,,,\nc.png,,,,,,\n"));
  const testing::ToolResult converted = testing::runTool(
      "tl-labels", {(photographs / "labels.csv").string(), "--to", "coco", "--out", work / "gt.json"});
  ASSERT_EQ(converted.exitCode, 0) << converted.output;
  const json images = readJson(work / "gt.json")["images"];
  ASSERT_EQ(images.size(), 3u);
  // In the order of the label rows; the cut b.jpg must report the full size of a.jpg.
  const std::vector<std::pair<int, int>> sizes = {{64, 48}, {64, 48}, {30, 20}};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(images[i]["width"], sizes[i].first) << images[i];
    EXPECT_EQ(images[i]["height"], sizes[i].second) << images[i];
  }

  // The same folder now lists the text file as a photograph: the conversion must fail and name it,
  // even though the other row is in order.
  ASSERT_TRUE(testing::writeFile((photographs / "labels.csv").string(),
                                 header + "a.jpg,1,2,5,10,red,round\nd.jpg,,,,,,\n"));
  const testing::ToolResult refused = testing::runTool(
      "tl-labels", {(photographs / "labels.csv").string(), "--to", "coco", "--out", work / "x.json"});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.output.find("d.jpg"), std::string::npos) << refused.output;
}

}  // namespace
}  // namespace tl
