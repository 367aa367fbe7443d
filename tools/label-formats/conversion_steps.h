// What the readers of label_conversion.h share: one reader per format,
// and the steps every reader takes for a row.
#pragma once

#include <string>

#include "label_conversion.h"
#include "light_classes.h"

namespace tl {

bool convertLisa(const std::string& text, bool lampBoxes, const ConversionOptions& options,
                 Conversion& conversion, std::string& error);
bool convertBosch(const std::string& text, const ConversionOptions& options,
                  Conversion& conversion, std::string& error);
bool convertDriveU(const std::string& text, const ConversionOptions& options,
                   Conversion& conversion, std::string& error);
bool convertCoco(const std::string& text, const ConversionOptions& options,
                 Conversion& conversion, std::string& error);
bool convertPascalVoc(const std::string& text, const ConversionOptions& options,
                      Conversion& conversion, std::string& error);

// The box between two corners given in pixels, each corner rounded to the
// nearest integer (halves to even); none when it holds no pixel or lies
// beyond the range of a coordinate.
std::optional<cv::Rect> boxBetweenCorners(double left, double top, double right, double bottom);

// A photograph's path as labels.csv names it: without leading "./", and
// only the file name when the options ask for it.
std::string photographPath(const std::string& path, const ConversionOptions& options);

// Appends the row of one light. A light marked occluded or difficult is
// written as unknown unless the options keep it.
void addLight(Conversion& conversion, const std::string& file, const cv::Rect& box,
              const LightClass& lightClass, bool occluded, const ConversionOptions& options);

// Appends the row of a photograph without lights.
void addPhotograph(Conversion& conversion, const std::string& file);

}  // namespace tl
