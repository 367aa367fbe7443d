// labels.csv: the housing boxes of the traffic lights in a folder of
// photographs, one row per light, beside the photographs.
//
//   file,x,y,width,height,colour,shape
//   0001.jpg,412,96,18,39,red,round
//   0002.jpg,,,,,,
//
// A row whose box fields are empty lists a photograph without lights.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace tl {

constexpr const char* kLabelsFileName = "labels.csv";
constexpr const char* kLabelsHeader = "file,x,y,width,height,colour,shape";

// One row of labels.csv. A photograph without lights has an empty colour,
// an empty shape and an empty box.
struct LabelledLight {
  std::string file;    // relative to the folder of labels.csv
  cv::Rect box;        // housing box in pixels, top-left origin
  std::string colour;  // red, green, yellow, off or unknown
  std::string shape;   // round, left, up, right or unknown
};

// Splits one line of a CSV file at its commas. A field may be quoted
// ("a,b"), a quote inside a quoted field doubled (""). False with `what`
// set for a quote that is not closed or text between a closing quote and
// the next comma.
bool splitFields(const std::string& line, std::vector<std::string>& fields, std::string& what);

// True for a row that labels a light, false for a row that only lists a
// photograph without lights.
bool hasLight(const LabelledLight& row);

// Valid colour and shape words of labels.csv.
bool isLabelColour(const std::string& colour);
bool isLabelShape(const std::string& shape);

// Parses the text of a labels file into `rows` (replacing their content).
// On a malformed text returns false, leaves `rows` empty and sets `error`
// to a message that names the line, e.g. "line 3: expected 7 fields, found 5".
// Blank lines are ignored; line ends may be "\n" or "\r\n"; a UTF-8 byte
// order mark before the header is skipped; fields may be quoted as
// spreadsheets quote them ("a,b.jpg", "say ""hi""", a line end inside
// quotes). Box fields may hold
// fractions: the box is then the one between its rounded corners (nearest
// integer, halves to even).
bool parseLabels(const std::string& text, std::vector<LabelledLight>& rows, std::string& error);

// Reads the labels file at `path`. On failure returns false and sets `error`
// to a message that names the file (and the line for a malformed file).
bool readLabelsFile(const std::string& path, std::vector<LabelledLight>& rows, std::string& error);

// The text of a labels file holding `rows` in their order, header first;
// a file name holding a comma, a quote or a line end is quoted.
std::string formatLabels(const std::vector<LabelledLight>& rows);

// Writes `rows` to `path`, replacing the file. On failure returns false and
// sets `error`.
bool writeLabelsFile(const std::string& path, const std::vector<LabelledLight>& rows,
                     std::string& error);

// Area of the intersection of `a` and `b` over the area of their union;
// 0 when the union is empty. Computed with 64-bit areas, so large boxes do
// not overflow.
double intersectionOverUnion(const cv::Rect& a, const cv::Rect& b);

}  // namespace tl
