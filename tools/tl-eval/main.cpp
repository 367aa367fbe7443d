// tl-eval: runs the detection of tl-detect over a labelled folder and
// reports true detections, misses, false alarms, precision and recall by
// colour, by shape and overall, the shape confusion of the matched lights
// and the detection time per photograph.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <utility>
#include <vector>

#include <map>

#include "crop_montage.h"
#include "curve_report.h"
#include "evaluation.h"
#include "detections_input.h"
#include "evaluation_run.h"
#include "labels.h"
#include "output_path.h"
#include "photograph_details.h"
#include "precision_recall.h"
#include "progress_report.h"
#include "tl/app/loading/image_listing.h"
#include "tl/app/run/process_setup.h"
#include "tl/cli/command_line.h"
#include "tl/io/classifier_file.h"
#include "tool_exit.h"
#include "traced_detection.h"
#include "wide_traced_detection.h"

namespace {

constexpr const char* kTool = "tl-eval";

// Values of the command line. An empty path means the option was not given; main tests for that to
// choose between running the detector and scoring a file, and to skip outputs not asked for.
struct Options {
  std::string dataDir;
  std::string classifierPath;
  std::string jsonPath;
  std::string cropsDir;
  std::string plotPath;
  std::string detectionsPath;
  std::string cocoImagesPath;
  double iou = tl::kMatchThreshold;
  double zoom = 1.0;
  bool wideSearch = false;
};

int failure(const std::string& what) { return tl::failure(kTool, what); }

// The size test comes first because the subtraction is unsigned: for "a" and ".png" it would wrap
// round, and compare would throw. Case matters, so "curve.PNG" does not end in ".png".
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// True when `text` is valid UTF-8, as JSON needs it.
bool isUtf8(const std::string& text) {
  // dump() checks the encoding as it writes and throws type_error on invalid UTF-8 under its
  // default strict handler, so the text it returns is not needed.
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

// Whether a photograph name of the run must be written with bytes replaced.
bool namesNeedReplacing(const tl::EvaluationRun& run) {
  for (const tl::EvaluatedPhotograph& outcome : run.outcomes) {
    if (!isUtf8(outcome.file)) return true;
  }
  for (const std::string& file : run.unreadableFiles) {
    if (!isUtf8(file)) return true;
  }
  return false;
}

// The photograph name of each COCO image id: from the ground-truth file
// when given, else tl-detect's frame numbers over the photographs of the
// folder (names ending in .jpg in byte order), as tl-detect writes them
// without --coco-images.
bool imageNames(const Options& options, std::map<int64_t, std::string>& names, std::string& error) {
  if (!options.cocoImagesPath.empty()) {
    std::ifstream in(options.cocoImagesPath, std::ios::binary);
    try {
      // A file that cannot be opened gives the parser empty input, which throws as well; a missing
      // file, broken JSON and a missing key thus end in the same handler, which names the path.
      const nlohmann::json document = nlohmann::json::parse(in);
      for (const nlohmann::json& image : document.at("images")) {
        names[image.at("id").get<int64_t>()] = image.at("file_name").get<std::string>();
      }
    } catch (const nlohmann::json::exception& e) {
      error = options.cocoImagesPath + ": " + e.what();
      return false;
    }
    return true;
  }
  const auto listed = tl::listImageFiles(options.dataDir);
  if (!listed) {
    // Not a failure here: `names` stays empty and the run goes on. A CSV file names its
    // photographs itself and needs no ids, while a COCO file is refused for an id that is not in
    // the map.
    tl::reportListingFailure(options.dataDir, listed.problem());
    return true;
  }
  for (std::size_t i = 0; i < listed->size(); ++i) names[static_cast<int64_t>(i + 1)] = (*listed)[i];
  return true;
}

}  // namespace

// Checks arguments and paths first, then makes the --crops folder, detects or reads Detections,
// sweeps the thresholds, prints, and writes the files asked for. This order keeps a wrong path
// from costing a whole run and a refused command line from leaving a new folder behind. Returns 0
// on success; photographs that could not be read do not change that.
int main(int argc, char** argv) {
  tl::openClosedStandardDescriptors();
  // Detect as tl-detect does, so the times it reports are tl-detect's.
  tl::prepareProcessForDetection();
  Options options;
  CLI::App app(
      "Runs the detection of tl-detect on every photograph of DIR/labels.csv and prints true\n"
      "detections, misses, false alarms, precision and recall by colour, shape and light type,\n"
      "where lights are lost, and precision/recall over the housing score threshold.",
      kTool);
  tl::addToolConventions(app);
  app.add_option("--data", options.dataDir, "folder with labels.csv and the photographs it lists")
      ->required()
      ->type_name("DIR");
  CLI::Option* classifier =
      app.add_option("--classifier", options.classifierPath, "classifier file")->type_name("FILE");
  CLI::Option* detections =
      app.add_option("--detections", options.detectionsPath,
                     "score this detections file of tl-detect (CSV, or COCO results *.json)\n"
                     "instead of running the detection")
          ->type_name("FILE")
          ->excludes(classifier);
  classifier->excludes(detections);
  app.add_option("--coco-images", options.cocoImagesPath,
                 "the COCO ground-truth file whose image ids the results use (default: the\n"
                 "frame numbers of tl-detect over DIR's .jpg photographs)")
      ->type_name("GT.json")
      ->needs(detections);
  app.add_option("--json", options.jsonPath,
                 "also write the figures, the curves and each photograph's lights as JSON")
      ->type_name("FILE");
  app.add_option("--plot", options.plotPath, "draw the precision/recall curves into a PNG")
      ->type_name("FILE.png");
  app.add_option("--crops", options.cropsDir,
                 "montages of the false alarms and missed lights (created when missing)")
      ->type_name("DIR");
  // The lower bound stays above 0 because an overlap equal to the threshold is a match: at 0,
  // boxes that do not touch would match.
  app.add_option("--iou", options.iou,
                 "a Detection matches a light when their boxes overlap by at least this "
                 "intersection over union")
      ->check(CLI::Range(0.01, 1.0))
      ->type_name("IOU")
      ->capture_default_str();
  app.add_option("--zoom", options.zoom,
                 "enlarge each photograph and its labels by this factor (bilinear) before "
                 "detection, to see what larger lights do")
      ->check(CLI::Range(0.1, 8.0))
      ->type_name("F")
      ->capture_default_str();
  tl::addSearchOption(app, options.wideSearch, false, true,
                      "which search of tl-detect to run: classic (the default) or wide");
  if (const std::optional<int> status = tl::parseToolCommandLine(app, argc, argv)) return *status;
  // Either option will do, so neither can be marked required for the parser.
  if (options.classifierPath.empty() && options.detectionsPath.empty()) {
    std::fputs((std::string(kTool) + ": --classifier is required (or --detections FILE)\n" +
                app.help()).c_str(), stderr);
    return 2;
  }

  // A wrong kind of file is a wrong argument.
  if (!options.plotPath.empty() && !endsWith(options.plotPath, ".png")) {
    return tl::usageError(kTool, "--plot " + options.plotPath + ": the plot must be a .png file",
                          app.help());
  }
  // With an error code these queries return false instead of throwing, so a missing path and one
  // that cannot be looked at end in the same message.
  std::error_code ec;
  if (!std::filesystem::is_directory(options.dataDir, ec)) {
    return failure("no folder " + options.dataDir);
  }
  const std::string labelsPath =
      (std::filesystem::path(options.dataDir) / tl::kLabelsFileName).string();
  if (!std::filesystem::is_regular_file(labelsPath, ec)) {
    return failure("no labels file " + labelsPath);
  }

  // No result may replace what the run reads, and where the results go is
  // checked before the run, so that it does not end in an unwritable path.
  std::string error;
  std::vector<std::string> inputs = {labelsPath, options.classifierPath, options.detectionsPath,
                                     options.cocoImagesPath};
  inputs.erase(std::remove(inputs.begin(), inputs.end(), std::string()), inputs.end());
  std::vector<tl::LabelledLight> rows;
  // A labels file that cannot be read is passed over here; evaluateFolder or evaluateDetections
  // reads it again and reports it. The photographs join the inputs because --plot could name one
  // of them.
  if (tl::readLabelsFile(labelsPath, rows, error)) {
    for (const tl::PhotographLabels& photo : tl::groupByPhotograph(rows)) {
      inputs.push_back((std::filesystem::path(options.dataDir) / photo.file).string());
    }
  }
  std::vector<std::pair<std::string, std::string>> outputs = {{"--json", options.jsonPath},
                                                              {"--plot", options.plotPath}};
  if (!options.cropsDir.empty()) {
    // The tiles are not known before the run, so each montage that might be written is checked,
    // even if it turns out to have none.
    for (const std::string& montage : tl::montagePaths(options.cropsDir)) {
      outputs.emplace_back("--crops", montage);
    }
  }
  for (const auto& [option, path] : outputs) {
    if (!tl::checkNotAnInput(option, path, inputs, error)) {
      return tl::usageError(kTool, error, "");
    }
  }
  if (!options.cropsDir.empty() && !tl::checkOutputFolder(options.cropsDir, error)) {
    return failure(error);
  }
  // A --crops folder that is still missing is made before the montages are
  // written; the folder check above has vouched that it can be.
  const bool cropsFolderMissing =
      !options.cropsDir.empty() && !std::filesystem::exists(options.cropsDir, ec);
  for (const auto& [option, path] : outputs) {
    if (path.empty() || (option == "--crops" && cropsFolderMissing)) continue;
    if (!tl::checkOutputPath(path, error)) return failure(error);
  }

  if (!options.detectionsPath.empty()) {
    // Scoring a file loads no photograph, so there is nothing to cut tiles from or to enlarge.
    if (!options.cropsDir.empty()) {
      return tl::usageError(kTool, "--crops needs the detection run, not a file", app.help());
    }
    if (options.zoom != 1.0) {
      return tl::usageError(kTool, "--zoom needs the detection run, not a file", app.help());
    }
  } else if (!std::filesystem::is_regular_file(options.classifierPath, ec)) {
    return failure("no classifier file " + options.classifierPath);
  }
  if (options.detectionsPath.empty()) {
    // The contents are read just to test them and then dropped, so an unusable classifier ends the
    // program before a photograph is loaded; the detector is given the path.
    if (!tl::readClassifierFile(options.classifierPath)) {
      return failure("the classifier file " + options.classifierPath + " cannot be used");
    }
  }

  if (!options.cropsDir.empty()) {
    // create_directories also returns false for a folder that is already there, so its result is
    // not used and is_directory decides.
    std::filesystem::create_directories(options.cropsDir, ec);
    if (!std::filesystem::is_directory(options.cropsDir, ec)) {
      return failure("cannot create folder " + options.cropsDir + ": " + ec.message());
    }
  }

  tl::EvaluationRun run;
  tl::EvaluationSettings settings;
  settings.iou = options.iou;
  settings.zoom = options.zoom;
  settings.withTiles = !options.cropsDir.empty();
  settings.progress = tl::progressOnStandardError(kTool, "photographs");
  const tl::TracedDetectFunction detect = options.wideSearch
                                               ? tl::wideTracedDetection(options.classifierPath)
                                               : tl::tracedDetection(options.classifierPath);
  if (!options.detectionsPath.empty()) {
    std::map<int64_t, std::string> names;
    if (!imageNames(options, names, error)) return failure(error);
    const tl::ImageNameOf nameOf = [&names](int64_t id) -> std::optional<std::string> {
      const auto it = names.find(id);
      if (it == names.end()) return std::nullopt;
      return it->second;
    };
    tl::FileDetections found;
    int64_t unlisted = 0;
    // The || stops at the first failure, so a malformed file is not scored and `error` holds the
    // message of the step that failed.
    if (!tl::readDetectionsFile(options.detectionsPath, nameOf, found, error) ||
        !tl::evaluateDetections(options.dataDir, found, options.iou, run, unlisted, error)) {
      return failure(error);
    }
    // Left-out Detections bring a warning and not a failure, so a results file may cover more
    // photographs than labels.csv lists.
    if (unlisted > 0) {
      std::fprintf(stderr, "%s: %s: left out %lld Detection(s) of photographs %s does not list\n",
                   kTool, options.detectionsPath.c_str(), static_cast<long long>(unlisted),
                   labelsPath.c_str());
    }
  } else if (!tl::evaluateFolder(options.dataDir, detect, run, error, settings)) {
    return failure(error);
  }
  // 400 caps the scores picked as thresholds; 0 and a value just below the lowest score come on
  // top, so the curve has at most 402 points. The IoU must be the one the run was counted with, or
  // the curve and the printed figures would disagree.
  tl::PrecisionRecallCurves curves = tl::sweepPrecisionRecall(run.outcomes, 400, options.iou);
  // Set for a classic detection run alone; a wide search or a detections file leaves it false.
  curves.listedByDetectionsThreshold = !options.wideSearch && options.detectionsPath.empty();

  // The text goes out before the files are written, so a picture or JSON file that fails to write
  // does not cost the figures.
  std::fputs(tl::formatEvaluationText(run).c_str(), stdout);
  std::fputs(tl::formatStageText(run).c_str(), stdout);
  std::fputs(tl::formatCurveText(curves).c_str(), stdout);
  if (!options.cropsDir.empty() && !tl::writeMontages(options.cropsDir, run.tiles, error)) {
    return failure(error);
  }
  if (!options.plotPath.empty()) {
    bool written = false;
    // imwrite can fail by returning false or by throwing, and both end in the same message.
    try {
      written = cv::imwrite(options.plotPath, tl::drawCurves(curves));
    } catch (const cv::Exception&) {
      written = false;
    }
    if (!written) return failure("cannot write " + options.plotPath);
  }
  if (!options.jsonPath.empty()) {
    // The finished figures are parsed back so that the curves and details can be added behind
    // them; ordered_json keeps the keys in the order of insertion.
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(tl::formatEvaluationJson(run));
    document["precision_recall"] = tl::curvesJson(curves);
    nlohmann::ordered_json details = nlohmann::ordered_json::array();
    for (const tl::EvaluatedPhotograph& outcome : run.outcomes) {
      details.push_back(tl::photographDetailsJson(outcome, options.iou));
    }
    document["photograph_details"] = details;
    // A name that is not UTF-8 must not cost the document: its invalid
    // bytes are replaced.
    if (namesNeedReplacing(run)) {
      std::fprintf(stderr, "%s: %s: a photograph name is not UTF-8; written with its invalid "
                   "bytes replaced by U+FFFD\n", kTool, options.jsonPath.c_str());
    }
    // The arguments ask for an indent of 2 spaces, non-ASCII characters left unescaped, and
    // replacement of invalid bytes, where the default handler would throw.
    const std::string json =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::ofstream out(options.jsonPath, std::ios::binary | std::ios::trunc);
    out.write(json.data(), static_cast<std::streamsize>(json.size()));
    // Closing flushes the buffer, so a full disk may show up only here; the stream is therefore
    // tested after it. A file that could not be opened fails the same test.
    out.close();
    if (!out) return failure("cannot write " + options.jsonPath);
  }
  return 0;
}
