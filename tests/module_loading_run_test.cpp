// The real tl-detect when the image codec module it needs cannot be loaded:
// missing, not a module, or another module under its name. A photograph
// that needs it is reported unloadable, with one line that names the module
// and the loader's reason, and everything else runs as usual.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "detect_run.h"
#include "street_scene.h"
#include "tl/app/display/window_toolkit.h"
#include "tl/app/loading/image_codecs.h"
#include "tl/core/types.h"

namespace tl {
namespace {

using testing::DetectFolder;
using testing::DetectProgramCopy;

// Pairs one way of spoiling the module file with the reason the program must then print. The
// lambdas capture nothing, which is what lets them convert to the plain function pointer.
struct UnloadableModule {
  const char* name;
  void (*install)(const DetectProgramCopy& copy);
  const char* reason;  // the loader's, after the module's path
};

// The three cut sizes stop at different depths of a 64-bit ELF file: 40 bytes is less than its
// 64-byte header, 100 holds the header but not the program headers, and 5000 holds both but not
// all the segments.
const UnloadableModule kUnloadableModules[] = {
    {"Missing", [](const DetectProgramCopy&) {},
     "cannot open shared object file: No such file or directory"},
    {"NotAModule",
     [](const DetectProgramCopy& copy) {
       // The file is longer than an ELF header, so it fails for its content and not for its
       // length.
       testing::writeFile(copy.moduleFile(kImageCodecsModuleFile),
                          std::string(4096, 'x') + " no shared object here\n");
     },
     "invalid ELF header"},
    {"CutOff",
     [](const DetectProgramCopy& copy) {
       // The built module has to be in place first, because resize_file only works on an existing
       // file.
       copy.addBuiltModule(kImageCodecsModuleFile);
       std::filesystem::resize_file(copy.moduleFile(kImageCodecsModuleFile), 5000);
     },
     "cut off: a segment reaches past its end (5000 bytes)"},
    {"CutInsideItsHeader",
     [](const DetectProgramCopy& copy) {
       copy.addBuiltModule(kImageCodecsModuleFile);
       std::filesystem::resize_file(copy.moduleFile(kImageCodecsModuleFile), 40);
     },
     "cut off inside its ELF header (40 bytes)"},
    {"ProgramHeadersPastTheEnd",
     [](const DetectProgramCopy& copy) {
       copy.addBuiltModule(kImageCodecsModuleFile);
       std::filesystem::resize_file(copy.moduleFile(kImageCodecsModuleFile), 100);
     },
     "cut off: its program headers lie past its end (100 bytes)"},
    {"Folder",
     [](const DetectProgramCopy& copy) {
       std::filesystem::create_directory(copy.moduleFile(kImageCodecsModuleFile));
     },
     "not a regular file"},
    {"Fifo",  // never waited on
     [](const DetectProgramCopy& copy) {
       ::mkfifo(copy.moduleFile(kImageCodecsModuleFile).c_str(), 0600);
     },
     "not a regular file"},
    {"AnotherModule",
     [](const DetectProgramCopy& copy) {
       // This is a real shared object, so it gets as far as the symbol lookup and fails there.
       copy.addBuiltModule(kWindowToolkitModuleFile, kImageCodecsModuleFile);
     },
     "undefined symbol: tl_image_codecs"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Otherwise failures would print the parameter's raw bytes.
void PrintTo(const UnloadableModule& module, std::ostream* out) { *out << module.name; }

class ModuleLoadingRun : public ::testing::TestWithParam<UnloadableModule> {};

TEST_P(ModuleLoadingRun, OnlyWhatNeedsTheCodecModuleFailsAndSaysWhy) {
  const DetectProgramCopy copy;
  // The module must be in its spoiled state before the program starts.
  GetParam().install(copy);
  const std::string module = copy.moduleFile(kImageCodecsModuleFile).string();

  DetectFolder folder;
  const cv::Mat scene = testing::drawStreetScene({96, 64}, {{LampColour::Red, {40, 10}, 8}});
  // All three names end in .jpg, and the last argument sets the encoding, so whether the module is
  // needed depends on the content.
  folder.addPhotograph("a.jpg", scene);          // decoded and encoded directly
  folder.addPhotograph("b.jpg", scene, ".png");  // only the image library decodes these
  folder.addPhotograph("c.jpg", scene, ".bmp");
  folder.addRejectingClassifier();

  const testing::DetectRun run = testing::runProgramWith(copy.program(), folder.path(), {});

  // The text ends in a newline, so using it twice below makes one full line for each failed
  // photograph.
  const std::string why =
      "the image codec module " + module + " cannot be loaded: " + GetParam().reason + "\n";
  // Comparing the whole error stream also rules out extra loader messages.
  EXPECT_EQ(run.errors,
            "tl-detect: test data/b.jpg: " + why + "tl-detect: test data/c.jpg: " + why);
  const std::string report = folder.report();
  EXPECT_EQ(report.rfind("current frame:a.jpg;", 0), 0u) << report;
  // a.jpg comes first, so its report precedes the two load errors, and the run still reaches its
  // closing line.
  EXPECT_EQ(run.output, report + "load image error!\nload image error!\ndetection complete. \n");
  // The status is 1 even though a.jpg succeeded.
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(folder.savedCopy("a.jpg").empty());
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ModuleLoadingRun, ::testing::ValuesIn(kUnloadableModules),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tl
