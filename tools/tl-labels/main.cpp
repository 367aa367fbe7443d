// tl-labels: converts the label files of public traffic light datasets
// into the labels.csv that tl-eval and tl-train read.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "coco_ground_truth.h"
#include "tl/cli/command_line.h"
#include "evaluation.h"
#include "label_conversion.h"
#include "labels.h"
#include "output_path.h"
#include "tl/app/loading/photograph_loading.h"

namespace {

constexpr const char* kTool = "tl-labels";
constexpr std::size_t kSkippedShown = 20;

void explain(const std::string& what) { std::cerr << kTool << ": " << what << "\n"; }

// Binary mode hands on byte order marks and carriage returns unchanged, which isLabelsFile allows
// for. An empty file gives an empty text and still succeeds, because the state tested is that of
// `in` and not of `content`.
bool readWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return !in.bad();
}

bool parseFrameSize(const std::string& text, cv::Size& size) {
  int width = 0, height = 0;
  char x = 0, rest = 0;
  // Exactly three conversions mean that nothing follows the height: "1280x720" gives 3,
  // "1280x720p" gives 4 and "1280" gives 1. On failure `size` is left as it was.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 || x != 'x' ||
      width <= 0 || height <= 0) {
    return false;
  }
  size = cv::Size(width, height);
  return true;
}

void reportLeftOut(const tl::Conversion& conversion) {
  for (const auto& [name, count] : conversion.unmappedClasses) {
    explain("left out " + std::to_string(count) + " row(s) of class \"" + name +
            "\": not in the class table");
  }
  for (const auto& [reason, count] : conversion.writtenAsUnknown) {
    explain("wrote " + std::to_string(count) + " " + reason +
            " light(s) as unknown: neither found nor missed by tl-eval");
  }
  for (std::size_t i = 0; i < conversion.skipped.size() && i < kSkippedShown; ++i) {
    explain("left out " + conversion.skipped[i]);
  }
  // With 25 skipped rows, 20 are listed and this line stands for the other 5.
  if (conversion.skipped.size() > kSkippedShown) {
    explain("left out " + std::to_string(conversion.skipped.size() - kSkippedShown) +
            " more row(s) for the same reasons");
  }
}

// A labels.csv of this project, told by its header (after a byte order mark).
bool isLabelsFile(const std::string& text) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::size_t start = text.compare(0, bom.size(), bom) == 0 ? bom.size() : 0;
  const std::string header = tl::kLabelsHeader;
  // The header must end the text or its line, so a longer first line that merely starts like it is
  // not taken for a labels.csv. The character after it is read only once the header has matched
  // and the text goes on, which keeps the index in range.
  return text.compare(start, header.size(), header) == 0 &&
         (text.size() == start + header.size() || text[start + header.size()] == '\n' ||
          text[start + header.size()] == '\r');
}

// The width and height an image file's header claims, read as tl-detect's
// loader reads it; nothing when the header is not one the image library
// reads, or names no size.
std::optional<cv::Size> headerSize(const std::filesystem::path& path) {
  const tl::Result<tl::FileHeader> read = tl::readFileHeader(path.string());
  if (!read) return std::nullopt;
  const tl::ImageHeader& header = read->header;
  // Sides up to 1073741824 fit an int, so the casts below cannot overflow.
  constexpr std::uint64_t kMostSide = 1u << 30;
  if (header.format == nullptr || header.width == 0 || header.height == 0 ||
      header.width > kMostSide || header.height > kMostSide) {
    return std::nullopt;
  }
  return cv::Size(static_cast<int>(header.width), static_cast<int>(header.height));
}

// Width and height of a photograph named as in the rows, looked for in
// each of `folders` in turn: from its header, or decoded when the header
// does not tell (a dataset of tens of thousands of photographs is then
// read in seconds, not decoded for an hour).
std::optional<cv::Size> photographSize(const std::string& file,
                                       const std::vector<std::filesystem::path>& folders) {
  // A file that is present but whose size cannot be told does not end the search; the next folder
  // is tried.
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path path = folder / file;
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    if (const std::optional<cv::Size> size = headerSize(path)) return size;
    try {
      // IMREAD_UNCHANGED gives the size as stored, without turning the image by its EXIF
      // orientation.
      const cv::Mat image = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
      if (!image.empty()) return image.size();
    } catch (const cv::Exception&) {
    }
  }
  return std::nullopt;
}

bool writeCoco(const std::string& path, const std::vector<tl::LabelledLight>& rows,
               const std::vector<std::filesystem::path>& folders, std::string& error) {
  nlohmann::ordered_json document;
  const auto sizeOf = [&folders](const std::string& file) { return photographSize(file, folders); };
  // The output is opened only after the whole document exists, so a photograph without a size
  // leaves an earlier file at `path` untouched.
  if (!tl::cocoGroundTruth(tl::groupByPhotograph(rows), sizeOf, document, error)) return false;
  std::string text;
  try {
    // dump throws type_error on text that is not UTF-8. The second attempt keeps the same
    // indentation but replaces the bad bytes, so one odd file name does not cost the whole
    // document.
    text = document.dump(2);
  } catch (const nlohmann::json::type_error&) {
    explain(path + ": a photograph name is not UTF-8; written with its invalid bytes replaced "
                   "by U+FFFD");
    text = document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text << "\n";
  // Closing flushes what is still buffered, so a write that fails only then, as on a full disk, is
  // seen by the test below.
  out.close();
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

// Checks the options and the output path, gathers the rows of all inputs in one Conversion,
// reports what was left out and then writes one file. The checks in this body return 2 for
// arguments that do not fit and 1 when a path, an input or the writing fails.
int main(int argc, char** argv) {
  CLI::App app(
      "Converts traffic light label files (LISA frameAnnotationsBOX.csv and BULB.csv, Bosch\n"
      "Small Traffic Lights YAML, DriveU v2 JSON, COCO JSON, Pascal VOC XML, labels.csv) into\n"
      "labels.csv, or into COCO ground truth with --to coco.",
      kTool);
  tl::addToolConventions(app);
  std::vector<std::string> inputs;
  std::string outputPath;
  std::string formatName;
  std::string frameSizeText;
  tl::ConversionOptions options;
  app.add_option("inputs", inputs, "label files, all of one format")
      ->required()
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  app.add_option("-o,--out", outputPath, "the labels.csv (or COCO file) to write")
      ->required()
      ->type_name("FILE");
  std::string target = "labels";
  app.add_option("--to", target,
                 "what to write: labels (labels.csv, default) or coco (COCO ground truth, with\n"
                 "each photograph's width and height read from it)")
      ->check(CLI::IsMember({"labels", "coco"}))
      ->type_name("NAME");
  app.add_option("--format", formatName, "input format (default: from the first file)")
      ->check(CLI::IsMember(tl::labelFormatNames()))
      ->type_name("NAME");
  app.add_option("--frame-size", frameSizeText,
                 "photograph size for LISA and Bosch (default 1280x960, 1280x720)")
      ->type_name("WxH");
  app.add_flag("--keep-occluded", options.keepOccluded,
               "keep the colour of occluded lights (default: unknown)");
  app.add_flag("--base-names", options.baseNames, "name photographs without their folders");
  if (const std::optional<int> status = tl::parseToolCommandLine(app, argc, argv)) return *status;

  // Without --frame-size the options keep their own default, from which the conversion goes on.
  if (!frameSizeText.empty() && !parseFrameSize(frameSizeText, options.frameSize)) {
    std::cerr << kTool << ": --frame-size: expected WIDTHxHEIGHT, got \"" << frameSizeText
              << "\"\n" << app.help();
    return 2;
  }
  std::string error;
  // Both path checks come before any input is read: an output that names an input would overwrite
  // it, and an unusable path should not cost a whole conversion first.
  if (!tl::checkNotAnInput("--out", outputPath, inputs, error)) {
    explain(error);
    return 2;
  }
  if (!tl::checkOutputPath(outputPath, error)) {
    explain(error);
    return 1;
  }

  std::optional<tl::LabelFormat> format;
  if (!formatName.empty()) format = tl::labelFormatNamed(formatName);
  tl::Conversion conversion;
  for (const std::string& input : inputs) {
    std::string text;
    if (!readWhole(input, text)) {
      explain("cannot read " + input);
      return 1;
    }
    // Recognised by content before any format is considered, so a labels.csv can be mixed with
    // files of another format and is read as such even under --format.
    if (isLabelsFile(text)) {
      std::vector<tl::LabelledLight> rows;
      if (!tl::parseLabels(text, rows, error)) {
        explain(input + " (labels.csv): " + error);
        return 1;
      }
      conversion.rows.insert(conversion.rows.end(), rows.begin(), rows.end());
      continue;
    }
    // The guess is made once and kept. For labels.csv, a.json and b.xml the format is told from
    // a.json and then applied to b.xml too.
    if (!format) format = tl::guessLabelFormat(input, text);
    if (!format) {
      explain("cannot tell the format of " + input + " from its name; give --format");
      return 1;
    }
    if (!tl::convertLabelText(*format, text, options, conversion, error)) {
      explain(input + " (" + tl::nameOfLabelFormat(*format) + "): " + error);
      return 1;
    }
  }
  reportLeftOut(conversion);
  if (target == "coco") {
    // Photographs are named relative to the written file, or to the
    // labels.csv they came from.
    std::vector<std::filesystem::path> folders = {
        std::filesystem::path(outputPath).parent_path()};
    // The order matters when two folders hold a photograph of the same name: the output's folder
    // comes first, then those of the inputs as given on the command line.
    for (const std::string& input : inputs) {
      folders.push_back(std::filesystem::path(input).parent_path());
    }
    if (!writeCoco(outputPath, conversion.rows, folders, error)) {
      explain(error);
      return 1;
    }
  } else if (!tl::writeLabelsFile(outputPath, conversion.rows, error)) {
    explain(error);
    return 1;
  }
  std::size_t lights = 0;
  // Rows without a light are written too but not counted as lights.
  for (const tl::LabelledLight& row : conversion.rows) lights += tl::hasLight(row) ? 1 : 0;
  std::printf("%s: %zu light(s) in %zu photograph(s) written to %s\n", kTool, lights,
              tl::groupByPhotograph(conversion.rows).size(), outputPath.c_str());
  return 0;
}
