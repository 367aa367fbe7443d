// The README picture's helper (scripts/make-readme-pictures.sh): which of a
// labelled folder's photographs shows its lights well once annotated.
//
//   readme_picture_choice FOLDER DETECTIONS.csv
//
// FOLDER holds the photographs and their labels.csv, DETECTIONS.csv is
// tl-detect's detections file for them. Prints one line per photograph
// whose every light found is a true one (its colour and shape, IoU 0.3 or
// more with a labelled light: the detector's box has one aspect, housings
// many), whose boxes and shape labels all lie inside it, and whose labels
// cover no other light's box or label; best first: the most distinct light
// types, then both lamp colours, then the fewest red and green lights
// missed, then the largest boxes (their area summed), then the name.
//
//   0003.jpg types 4 colours 2 lights 5 missed 0 area 41250
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "labels.h"
#include "tl/app/output/annotation.h"

namespace {

constexpr double kMatchOverlap = 0.3;

struct Found {
  std::string colour, shape;
  tl::Detection detection;
};

// The fields of one CSV line; quoted fields as RFC 4180 writes them.
std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool readDetections(const std::string& path, std::map<std::string, std::vector<Found>>& found) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;  // the header
  while (std::getline(in, line)) {
    const std::vector<std::string> f = csvFields(line);
    if (f.size() != 10) return false;
    Found light{
        f[2],
        f[3],
        {std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]), std::stoi(f[7]), std::stoi(f[8])}};
    found[f[0]].push_back(light);
  }
  return true;
}

bool isLitLight(const tl::LabelledLight& row) {
  return tl::hasLight(row) && (row.colour == "red" || row.colour == "green") &&
         row.shape != "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: readme_picture_choice FOLDER DETECTIONS.csv\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<tl::LabelledLight> labels;
  std::string error;
  if (!tl::readLabelsFile(folder + "/" + tl::kLabelsFileName, labels, error)) {
    std::fprintf(stderr, "readme_picture_choice: %s\n", error.c_str());
    return 1;
  }
  std::map<std::string, std::vector<Found>> found;
  if (!readDetections(argv[2], found)) {
    std::fprintf(stderr, "readme_picture_choice: cannot read the detections file %s\n", argv[2]);
    return 1;
  }

  struct Choice {
    int types, colours, missed, lights;
    long long area;
    std::string name;
  };
  std::vector<Choice> choices;
  for (const auto& [name, lights] : found) {
    const cv::Mat photograph = cv::imread(folder + "/" + name, cv::IMREAD_COLOR);
    if (photograph.empty()) continue;
    const cv::Rect inside(0, 0, photograph.cols, photograph.rows);
    std::vector<const tl::LabelledLight*> lit;
    for (const tl::LabelledLight& row : labels) {
      if (row.file == name && isLitLight(row)) lit.push_back(&row);
    }
    // What each light draws: its box (the far edge included) and its label.
    std::vector<cv::Rect> boxes, labelAreas;
    for (const Found& light : lights) {
      const tl::Detection& d = light.detection;
      boxes.emplace_back(d.x, d.y, d.width + 1, d.height + 1);
      labelAreas.push_back(tl::shapeLabelArea(d));
    }
    bool good = true;
    std::set<int> types;
    std::set<std::string> colours;
    std::set<const tl::LabelledLight*> matched;
    long long area = 0;
    for (std::size_t i = 0; i < lights.size() && good; ++i) {
      const Found& light = lights[i];
      const tl::Detection& d = light.detection;
      good = (boxes[i] & inside) == boxes[i] && (labelAreas[i] & inside) == labelAreas[i];
      for (std::size_t j = 0; j < lights.size() && good; ++j) {
        if (j != i)
          good = (labelAreas[i] & boxes[j]).empty() && (labelAreas[i] & labelAreas[j]).empty();
      }
      const auto truth = std::find_if(lit.begin(), lit.end(), [&](const tl::LabelledLight* row) {
        return row->colour == light.colour && row->shape == light.shape &&
               tl::intersectionOverUnion(row->box, cv::Rect(d.x, d.y, d.width, d.height)) >=
                   kMatchOverlap;
      });
      if (truth == lit.end()) good = false;
      if (!good) break;
      matched.insert(*truth);
      types.insert(d.lightType);
      colours.insert(light.colour);
      area += static_cast<long long>(d.width) * d.height;
    }
    if (!good) continue;
    choices.push_back({static_cast<int>(types.size()), static_cast<int>(colours.size()),
                       static_cast<int>(lit.size() - matched.size()),
                       static_cast<int>(lights.size()), area, name});
  }
  std::sort(choices.begin(), choices.end(), [](const Choice& a, const Choice& b) {
    return std::tie(b.types, b.colours, a.missed, b.area, a.name) <
           std::tie(a.types, a.colours, b.missed, a.area, b.name);
  });
  for (const Choice& c : choices) {
    std::printf("%s types %d colours %d lights %d missed %d area %lld\n", c.name.c_str(), c.types,
                c.colours, c.lights, c.missed, c.area);
  }
  return 0;
}
