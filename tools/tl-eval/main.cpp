// tl-eval: runs the detection of tl-detect over a labelled folder and
// reports true detections, misses, false alarms, precision and recall by
// colour, by shape and overall, the shape confusion of the matched lights
// and the detection time per photograph.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "evaluation_run.h"
#include "tl/app/process_setup.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/verification.h"
#include "tl/io/classifier_file.h"
#include "tool_exit.h"

namespace {

const char* const kUsage =
    "usage: tl-eval --data DIR --classifier FILE [--json OUT] [--crops CROPS]\n"
    "  DIR holds the photographs and their labels.csv; FILE is a classifier file.\n"
    "  CROPS (created when missing) gets montages of the false alarms and of the\n"
    "  lights missed although the colour stage reached them.\n";

struct Options {
  std::string dataDir;
  std::string classifierPath;
  std::string jsonPath;
  std::string cropsDir;
};

int usageError(const std::string& what) { return tl::usageError("tl-eval", what, kUsage); }
int failure(const std::string& what) { return tl::failure("tl-eval", what); }

}  // namespace

int main(int argc, char** argv) {
  // Detect as tl-detect does, so the times it reports are tl-detect's.
  tl::prepareProcessForDetection();
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::string* target = nullptr;
    if (arg == "--data") target = &options.dataDir;
    if (arg == "--classifier") target = &options.classifierPath;
    if (arg == "--json") target = &options.jsonPath;
    if (arg == "--crops") target = &options.cropsDir;
    if (target == nullptr) return usageError("unknown argument \"" + arg + "\"");
    if (i + 1 >= argc || argv[i + 1][0] == '\0') return usageError(arg + " needs a value");
    *target = argv[++i];
  }
  if (options.dataDir.empty()) return usageError("--data is required");
  if (options.classifierPath.empty()) return usageError("--classifier is required");

  std::error_code ec;
  if (!std::filesystem::is_directory(options.dataDir, ec)) {
    return failure("no folder " + options.dataDir);
  }
  const std::string labelsPath =
      (std::filesystem::path(options.dataDir) / tl::kLabelsFileName).string();
  if (!std::filesystem::is_regular_file(labelsPath, ec)) {
    return failure("no labels file " + labelsPath);
  }
  if (!std::filesystem::is_regular_file(options.classifierPath, ec)) {
    return failure("no classifier file " + options.classifierPath);
  }
  {
    tl::ClassifierSet classifiers;
    if (!tl::loadClassifierSet(classifiers, options.classifierPath)) {
      return failure("the classifier file " + options.classifierPath + " cannot be used");
    }
  }

  if (!options.cropsDir.empty()) {
    std::filesystem::create_directories(options.cropsDir, ec);
    if (!std::filesystem::is_directory(options.cropsDir, ec)) {
      return failure("cannot create folder " + options.cropsDir);
    }
  }

  // The detection of tl-detect, step by step, so the Candidates and the
  // accepting scales can be told too.
  const std::string classifierPath = options.classifierPath;
  const tl::TracedDetectFunction detect = [&classifierPath](
                                              const cv::Mat& photograph,
                                              std::vector<tl::Detection>& detections,
                                              tl::DetectionTrace& trace) {
    tl::ClassifierSet classifiers;
    if (!tl::loadClassifierSet(classifiers, classifierPath)) return false;
    tl::segmentLampColours(photograph, trace.candidates);
    tl::Verification found;
    tl::verifyCandidates(photograph, trace.candidates, classifiers, found,
                         [&trace](const tl::ScaleTrial& trial) {
                           if (trial.confirmed) {
                             trace.acceptingScale.push_back(static_cast<int>(trial.scaleIndex));
                           }
                         });
    detections.insert(detections.end(), found.detections.begin(), found.detections.end());
    return true;
  };
  tl::EvaluationRun run;
  std::string error;
  if (!tl::evaluateFolder(options.dataDir, detect, run, error, !options.cropsDir.empty())) {
    return failure(error);
  }

  std::fputs(tl::formatEvaluationText(run).c_str(), stdout);
  std::fputs(tl::formatStageText(run).c_str(), stdout);
  if (!options.cropsDir.empty() && !tl::writeMontages(options.cropsDir, run.tiles, error)) {
    return failure(error);
  }
  if (!options.jsonPath.empty()) {
    const std::string json = tl::formatEvaluationJson(run);
    std::ofstream out(options.jsonPath, std::ios::binary | std::ios::trunc);
    out.write(json.data(), static_cast<std::streamsize>(json.size()));
    out.close();
    if (!out) return failure("cannot write " + options.jsonPath);
  }
  return 0;
}
