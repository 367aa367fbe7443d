// Writes drawn street scenes as binary PPM, which the Python tests read
// with numpy alone and tl-detect reads under a .jpg name (by content):
//   write_test_scene FOLDER   ->  FOLDER/scene1.ppm, FOLDER/scene2.ppm
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "street_scene.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using tl::LampColour;
  const std::string folder = argv[1];
  const cv::Mat scenes[] = {
      tl::testing::drawStreetScene({640, 360}, {{LampColour::Red, {100, 60}, 14},
                                                {LampColour::Green, {300, 80}, 12},
                                                {LampColour::Red, {480, 40}, 10}}),
      tl::testing::crowdedStreet(800, 450),
  };
  for (int i = 0; i < 2; ++i) {
    if (!cv::imwrite(folder + "/scene" + std::to_string(i + 1) + ".ppm", scenes[i],
                     {cv::IMWRITE_PXM_BINARY, 1})) {
      return 1;
    }
  }
  return 0;
}
