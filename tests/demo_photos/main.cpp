// tl-demo-photos FOLDER: writes the drawn street scenes of the demo folder
// into FOLDER as JPEG files.
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "street_scene.h"
#include "tl/types.h"

namespace {

struct DemoScene {
  const char* name;
  cv::Size size;
  std::vector<tl::testing::DrawnLight> lights;
};

// The scenes vary in photograph size, in the number of lights and in their colours.
std::vector<DemoScene> demoScenes() {
  using tl::LampColour::Green;
  using tl::LampColour::Red;
  return {
      {"crossing_red.jpg", {640, 480}, {{Red, {300, 120}, 16}}},
      {"crossing_green.jpg", {640, 480}, {{Green, {180, 100}, 14}, {Green, {470, 130}, 12}}},
      {"junction_mixed.jpg", {800, 600}, {{Red, {150, 150}, 18}, {Green, {560, 170}, 16}}},
      {"street_far.jpg", {640, 480}, {{Red, {420, 200}, 10}}},
  };
}

}  // namespace

// Returns 0 when all files were written, 1 when some could not be, and 2 for a wrong number of
// arguments.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tl-demo-photos FOLDER\n", stdout);
    return 2;
  }
  const std::string folder = argv[1];
  int status = 0;
  for (const DemoScene& scene : demoScenes()) {
    const std::string path = folder + "/" + scene.name;
    // imwrite chooses JPEG from the .jpg ending and does not create the folder. A failed file is
    // reported, and the loop goes on with the remaining scenes.
    if (!cv::imwrite(path, tl::testing::drawStreetScene(scene.size, scene.lights))) {
      std::printf("cannot write \"%s\"\n", path.c_str());
      status = 1;
    }
  }
  return status;
}
