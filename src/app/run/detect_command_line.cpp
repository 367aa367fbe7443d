/*
 * Declares the options of tl-detect with CLI11 and fills a BatchOptions from them. Most options
 * are bound directly to its fields, so parsing writes them in place; the memory budget goes
 * through a local and is converted afterwards. The status from the parse is handed back unchanged.
 */
#include "tl/app/run/detect_command_line.h"

#include <cmath>
#include <cstdlib>

#include "tl/app/run/job_count.h"
#include "tl/app/run/memory_budget.h"
#include "tl/app/run/names.h"
#include "tl/cli/command_line.h"

namespace tl {

std::optional<int> parseDetectCommandLine(int argc, char** argv, BatchOptions& options) {
  CLI::App app(std::string("Finds the traffic lights in the photographs of DIR/\"") + kInputFolder +
                   "\", tells the colour and shape of each,\nand writes the report DIR/" +
                   kResultFolder + "/" + kReportFileName + " and an annotated copy of every "
                   "photograph into DIR/" + kResultFolder + ".\nThe classifier file is DIR/" +
                   kClassifierFileName + ". DIR is the current folder unless given.",
               "tl-detect");
  addToolConventions(app);
  // The empty description and type name keep the validator's own wording out of the help text.
  app.add_option("DIR", options.workingFolder, "working folder (default: the current one)")
      ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
      ->type_name("");
  app.add_option("-j,--jobs", options.jobs,
                 "photographs in flight (default 0: one per processor; at most " +
                     std::to_string(kMaxJobs) + ")")
      ->type_name("N")
      ->check(tl::wholeNumberUpTo(kMaxJobs));
  // The pointer is kept because the threshold and the COCO images options both need --detections
  // and are refused without it.
  CLI::Option* detections =
      app.add_option("--detections", options.detectionsPath,
                     "write every light found with its score, COCO results (*.json) or CSV")
          ->type_name("FILE");
  app.add_option("--detections-threshold", options.detectionsThreshold,
                 "list in the detections file every light whose housing score is above S, as if\n"
                 "S were the acceptance threshold (default 0); the report does not change")
      ->type_name("S")
      ->check(CLI::Validator(
          [](std::string& text) {
            // An empty string accepts the value. strtof turns an overflow into infinity, so 1e99
            // is refused just as inf and nan are.
            const float value = std::strtof(text.c_str(), nullptr);
            return std::isfinite(value) ? std::string() : "not a finite number: " + text;
          },
          ""))
      ->needs(detections);
  app.add_option("--coco-images", options.cocoImagesPath,
                 "take the image ids of the COCO results from this ground-truth file, by file name")
      ->type_name("GT.json")
      ->check(CLI::Validator(CLI::ExistingFile).description(""))
      ->needs(detections);
  addSearchOption(app, options.search, DetectionSearch::Classic, DetectionSearch::Wide,
                  std::string("classic: the default detector; wide: also weakly coloured and "
                              "small lamps, and housings of other shapes, with DIR/") +
                      kWideClassifierFileName);
  // Left empty when not given; runBatch then picks the file name that belongs to the chosen
  // search.
  app.add_option("--classifier", options.classifierPath,
                 "the classifier file instead of the search's own in DIR")
      ->type_name("FILE");
  // Zero stands for "not given" and makes runBatch use the default budget. The range below starts
  // at 1, so a user cannot ask for zero. The variable must outlive the parse, which writes to it.
  std::uint64_t memoryBudgetMiB = 0;
  app.add_option(kMemoryBudgetOption, memoryBudgetMiB,
                 "memory the run may take for photographs in MiB (default: " +
                     std::to_string(kDefaultMemoryBudgetPercent) +
                     " % of the machine's or the process's memory limit)")
      ->type_name("MIB")
      ->check(tl::wholeNumber())
      ->check(CLI::Range(std::uint64_t{1}, kMaxMemoryBudgetMiB).description(""));
  // The threshold's listing scores the classic search's Candidates.
  app.final_callback([&options]() {
    // Checked once all options are read, so their order on the command line does not matter. A
    // threshold of 0 equals the default and passes with the wide search too.
    if (options.search == DetectionSearch::Wide && options.detectionsThreshold != 0.0f) {
      throw CLI::ValidationError("--detections-threshold", "works with the classic search only");
    }
  });
  const std::optional<int> status = parseToolCommandLine(app, argc, argv);
  // Has to follow the parse, which sets the MiB value. The shift multiplies by 1048576: 512 MiB
  // become 536870912 bytes, and 0 stays 0.
  options.memoryBudgetBytes = memoryBudgetMiB << 20;
  return status;
}

}  // namespace tl
