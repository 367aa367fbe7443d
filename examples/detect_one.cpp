// detect-one: the traffic lights of one photograph, with the detection
// library that tl-detect is built on.
//
//   detect-one PHOTOGRAPH [CLASSIFIER_FILE]
//
// prints one line per light: its colour and shape, its housing box
// (left, top, width, height) and the housing classifier's score.
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "tl/core/detection.h"
#include "tl/core/light_type_names.h"
#include "tl/io/classifier_file.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: detect-one PHOTOGRAPH [CLASSIFIER_FILE]\n");
    return 2;
  }
  const std::string classifierPath = argc == 3 ? argv[2] : DEFAULT_CLASSIFIER_FILE;
  const tl::ClassifierFileRead classifiers = tl::readClassifierFile(classifierPath);
  if (!classifiers) {
    std::fprintf(stderr, "detect-one: %s: %s\n", classifierPath.c_str(),
                 classifiers.reason().c_str());
    return 1;
  }
  const cv::Mat photograph = cv::imread(argv[1], cv::IMREAD_COLOR);
  if (photograph.empty()) {
    std::fprintf(stderr, "detect-one: cannot read %s\n", argv[1]);
    return 1;
  }
  const tl::PhotographDetections found = tl::detectTrafficLights(photograph, *classifiers);
  for (std::size_t i = 0; i < found.detections.size(); ++i) {
    const tl::Detection& d = found.detections[i];
    std::printf("%s %d %d %d %d %.4f\n", tl::lightTypeName(d.lightType).c_str(), d.x, d.y,
                d.width, d.height, static_cast<double>(found.housingScores[i]));
  }
  return 0;
}
