// tl-stats: prints how the lights of a labelled folder look to the
// detector, so generated and real photographs can be compared.
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "evaluation.h"
#include "light_statistics.h"
#include "tool_exit.h"

namespace {

const char* const kUsage =
    "usage: tl-stats --data DIR\n"
    "  DIR holds the photographs and their labels.csv.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg != "--data") return tl::usageError("tl-stats", "unknown argument \"" + arg + "\"", kUsage);
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      return tl::usageError("tl-stats", arg + " needs a value", kUsage);
    }
    dataDir = argv[++i];
  }
  if (dataDir.empty()) return tl::usageError("tl-stats", "--data is required", kUsage);
  const std::filesystem::path folder(dataDir);
  std::vector<tl::LabelledLight> rows;
  std::string error;
  if (!tl::readLabelsFile((folder / tl::kLabelsFileName).string(), rows, error)) {
    return tl::failure("tl-stats", error);
  }
  tl::LightStatistics statistics;
  for (const tl::PhotographLabels& photo : tl::groupByPhotograph(rows)) {
    const std::string path = (folder / photo.file).string();
    const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    if (image.empty()) {
      std::fprintf(stderr, "tl-stats: cannot read photograph %s\n", path.c_str());
      continue;
    }
    tl::addPhotographStatistics(image, photo.rows, statistics);
  }
  std::fputs(tl::formatLightStatistics(statistics).c_str(), stdout);
  return 0;
}
