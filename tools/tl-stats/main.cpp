// tl-stats: prints how the lights of a labelled folder look to the
// detector, so generated and real photographs can be compared.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "tl/app/loading/image_limits.h"
#include "tl/app/loading/photograph_loading.h"
#include "tl/cli/command_line.h"
#include "evaluation.h"
#include "light_statistics.h"
#include "tool_exit.h"
#include "wide_statistics.h"

namespace {

// Reads the label rows of one folder, groups them by photograph and loads the pictures one at a
// time, adding each to running totals. The totals are formatted only after the loop, so the report
// describes the folder as a whole. The wide totals are filled and printed only when that search is
// chosen, and follow the classic ones.
constexpr const char* kTool = "tl-stats";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Prints how the lights of a labelled folder look to the detector: housing proportions,\n"
      "lamp blobs, brightness, contrast and the best-fitting scale, to compare generated\n"
      "photographs with real ones.",
      kTool);
  tl::addToolConventions(app);
  std::string dataDir;
  app.add_option("--data", dataDir, "folder with labels.csv and the photographs it lists")
      ->required()
      ->type_name("DIR");
  bool wide = false;
  tl::addSearchOption(app, wide, false, true,
                      "classic (the default) or wide: also how the lights look to the wide search "
                      "(its lamps, hypotheses, ceiling and best-fitting layouts)");
  // Parsing fills `dataDir` and `wide` through the references bound above, so both options must be
  // registered before this call and read only after it. A returned status ends the run before any
  // file is opened.
  if (const std::optional<int> status = tl::parseToolCommandLine(app, argc, argv)) return *status;

  const std::filesystem::path folder(dataDir);
  std::vector<tl::LabelledLight> rows;
  std::string error;
  if (!tl::readLabelsFile((folder / tl::kLabelsFileName).string(), rows, error)) {
    return tl::failure(kTool, error);
  }
  tl::LightStatistics statistics;
  tl::WideStatistics wideStatistics;
  for (const tl::PhotographLabels& photo : tl::groupByPhotograph(rows)) {
    const std::string path = (folder / photo.file).string();
    const tl::LoadedPhotograph loaded =
        tl::loadPhotograph(path, tl::pixelLimitFromEnvironment().pixels);
    // An unreadable photograph is reported on stderr and adds to neither set of totals, yet the
    // exit status stays 0: with 10 listed and 2 unreadable, the figures cover 8.
    if (!loaded.image) {
      std::fprintf(stderr, "%s: cannot read photograph %s: %s\n", kTool, path.c_str(),
                   loaded.image.reason().c_str());
      continue;
    }
    const cv::Mat& image = *loaded.image;
    tl::addPhotographStatistics(image, photo.rows, statistics);
    if (wide) tl::addWideStatistics(image, photo.rows, wideStatistics);
  }
  std::fputs(tl::formatLightStatistics(statistics).c_str(), stdout);
  if (wide) std::fputs(tl::formatWideStatistics(wideStatistics).c_str(), stdout);
  return 0;
}
