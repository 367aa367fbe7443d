#include "arguments.h"

#include <cstdio>
#include <cstdlib>

#include "tl/app/names.h"

namespace tl {
namespace {

bool parseCount(const char* text, unsigned long& value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return *end == '\0' && value <= 0xFFFFFFFFul;
}

// An IoU limit for negatives: below the positive threshold of 0.5, so that
// no sample can be both.
bool parseOverlap(const char* text, double& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  value = std::strtod(text, &end);
  return *end == '\0' && value >= 0.0 && value < 0.5;
}

}  // namespace

void printTrainUsage() {
  const TrainArguments defaults;
  std::printf(
      "usage: tl-train --data DIR [--out FILE] [--seed N] [--negatives N]\n"
      "                [--hard-negatives N] [--negative-overlap IOU]\n"
      "  --data DIR              folder with labels.csv and the photographs it lists\n"
      "  --out FILE              classifier file to write (default DIR/%s)\n"
      "  --seed N                seed of the negative sampling and the training (default %u)\n"
      "  --negatives N           negatives kept per photograph and lamp colour (default %zu)\n"
      "  --hard-negatives N      negatives that the first housing classifiers get wrong,\n"
      "                          added per photograph and colour before training them\n"
      "                          again (default %zu; 0 trains them once)\n"
      "  --negative-overlap IOU  housing boxes whose IoU with every light is at most IOU\n"
      "                          are negatives (default %g: only boxes off every light)\n",
      kClassifierFileName, defaults.seed, defaults.negativesPerColour,
      defaults.hardNegativesPerColour, defaults.negativeOverlap);
}

bool parseTrainArguments(int argc, char** argv, TrainArguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long number = 0;
    bool understood = value != nullptr;
    if (!understood) {
    } else if (option == "--data") {
      arguments.dataFolder = value;
    } else if (option == "--out") {
      arguments.outputPath = value;
    } else if (option == "--seed") {
      understood = parseCount(value, number);
      arguments.seed = static_cast<unsigned>(number);
    } else if (option == "--negatives") {
      understood = parseCount(value, number);
      arguments.negativesPerColour = number;
    } else if (option == "--hard-negatives") {
      understood = parseCount(value, number);
      arguments.hardNegativesPerColour = number;
    } else if (option == "--negative-overlap") {
      understood = parseOverlap(value, arguments.negativeOverlap);
    } else {
      understood = false;
    }
    if (!understood) {
      std::printf("tl-train: bad or incomplete argument \"%s\"\n", option.c_str());
      return false;
    }
    ++i;
  }
  if (arguments.dataFolder.empty()) {
    std::fputs("tl-train: --data DIR is required\n", stdout);
    return false;
  }
  if (arguments.outputPath.empty()) {
    arguments.outputPath = arguments.dataFolder + "/" + kClassifierFileName;
  }
  return true;
}

}  // namespace tl
