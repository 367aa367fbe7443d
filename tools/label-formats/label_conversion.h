// Converting the label files of public traffic light datasets into the
// rows of labels.csv.
//
// Each reader takes the whole text of one label file. Boxes become housing
// boxes in whole pixels; classes become a colour and a shape through the
// table of light_classes.h. A row whose class the table does not know is
// left out and counted under its class name, so that the caller can report
// it; lights that the evaluation should neither count as found nor as
// missed (occluded ones, pedestrian lamps, ...) are written with the colour
// and shape "unknown".
#pragma once

#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "labels.h"

namespace tl {

enum class LabelFormat {
  LisaBox,    // LISA Traffic Light Dataset, frameAnnotationsBOX.csv: housing boxes
  LisaBulb,   // LISA frameAnnotationsBULB.csv: lit lamp boxes
  Bosch,      // Bosch Small Traffic Lights Dataset, YAML
  DriveU,     // DriveU Traffic Light Dataset, v2 JSON
  Coco,       // COCO object detection JSON
  PascalVoc,  // Pascal VOC XML, one file per photograph
};

// The name of a format on the command line ("lisa-box", "lisa-bulb",
// "bosch", "driveu", "coco", "voc"), and back.
const char* nameOfLabelFormat(LabelFormat format);
std::optional<LabelFormat> labelFormatNamed(const std::string& name);
// Every format's name, in that order, for the command line's choices.
std::vector<std::string> labelFormatNames();
// The format a file of this name and text is most likely in, or none.
std::optional<LabelFormat> guessLabelFormat(const std::string& path, const std::string& text);

struct ConversionOptions {
  // Size of the photographs, for the formats that do not store it: boxes
  // are clamped to it and lamps become housings inside it. Empty: the
  // dataset's own frame size (LISA 1280 x 960, Bosch 1280 x 720, DriveU
  // 2048 x 1024).
  cv::Size frameSize;
  bool keepOccluded = false;  // write occluded and difficult lights with their colour
  bool baseNames = false;     // keep only the file name of each photograph's path
};

struct Conversion {
  std::vector<LabelledLight> rows;
  std::map<std::string, int64_t> unmappedClasses;  // class name -> rows left out
  std::map<std::string, int64_t> writtenAsUnknown;  // reason -> rows written as unknown
  std::vector<std::string> skipped;  // rows left out for another reason, one line each
};

// Appends the rows of one label file's `text` to `conversion`. On a text
// that is not in `format` returns false and sets `error` (with the line
// where the format tells it).
bool convertLabelText(LabelFormat format, const std::string& text,
                      const ConversionOptions& options, Conversion& conversion,
                      std::string& error);

}  // namespace tl
