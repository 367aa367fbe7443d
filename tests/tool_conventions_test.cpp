// What every program shares on its command line: explanations on standard
// error and results on standard output, status 2 for a wrong argument and 1
// for failed work, attached short values, and output paths checked before
// any work.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "detect_run.h"
#include "run_tool.h"
#include "street_scene.h"
#include "temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// runProgramWith is given a full path, whereas runTool takes the bare tool name, so the build's
// program folder is put in front here.
std::string program(const std::string& tool) { return std::string(TL_BIN_DIR) + "/" + tool; }

// Used for failure messages alone; arguments are not quoted, so the text cannot be split back into
// them.
std::string words(const std::vector<std::string>& arguments) {
  std::ostringstream text;
  for (const std::string& a : arguments) text << a << " ";
  return text.str();
}

// A labelled folder of two generated photographs and the demo classifier.
class ToolConventions : public ::testing::Test {
 protected:
  // Runs before each test, so a test starts from its own fresh folder. The ASSERTs stop a test
  // whose input could not be made, instead of letting its refusals pass for the wrong reason.
  void SetUp() override {
    const testing::ToolResult synth = testing::runTool(
        "tl-synth",
        {"--out", data, "--seed", "5", "--count", "2", "--width", "160", "--height", "120"});
    ASSERT_EQ(synth.exitCode, 0) << synth.output;
    labels = testing::readFile(data + "/labels.csv");
    ASSERT_FALSE(labels.empty());
  }

  // Must stay declared before data: members are initialised in order of declaration, and data is
  // built from dir.
  testing::TempDir dir;
  const std::string data = dir / "data";
  const std::string classifier = std::string(TL_SOURCE_DIR) + "/demo/parm_for_SVM20141113.bin";
  // The contents of labels.csv before the tools under test run, kept to show later that they left
  // it alone.
  std::string labels;
};

TEST_F(ToolConventions, RefusalsGoToStandardErrorBeforeAnyWork) {
  struct Case {
    std::string tool;
    std::vector<std::string> arguments;
    int exitStatus;
    // Fragments that must all occur somewhere in the errors, in any order; the rest of the text is
    // free.
    std::vector<std::string> said;  // each on standard error
  };
  const std::string labelsFile = data + "/labels.csv";
  // The same file as 0001.jpg in data, spelled differently. A check that compares path strings
  // would miss it; the cases below expect it to be recognised as an input.
  const std::string photograph = data + "/./0001.jpg";
  const std::string eval[] = {"--data", data, "--classifier", classifier};
  // Appends to a complete pair of inputs, so that the added option is what tl-eval has to refuse.
  const auto evalWith = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments(std::begin(eval), std::end(eval));
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  // The system's reasons are provoked by the kind of path: dir / "none" does not exist, labelsFile
  // used as a parent is a file and gives "Not a directory", and data used as an output file gives
  // "Is a directory".
  const Case cases[] = {
      // Wrong arguments.
      {"tl-eval", evalWith({"--plot", dir / "x.jpg"}), 2, {"must be a .png", "Usage: tl-eval"}},
      {"tl-eval",
       evalWith({"--json", labelsFile}),
       2,
       {"tl-eval: --json " + labelsFile + " is the input " + labelsFile}},
      {"tl-eval", evalWith({"--json", photograph}), 2, {"--json " + photograph, "is the input"}},
      {"tl-eval", evalWith({"--json", classifier}), 2, {"is the input " + classifier}},
      {"tl-train", {"--data", data, "--out", labelsFile}, 2, {"tl-train: --out " + labelsFile}},
      {"tl-train", {"--data", data, "--out", photograph}, 2, {"is the input"}},
      {"tl-labels",
       {labelsFile, "--format", "coco", "--out", labelsFile},
       2,
       {"tl-labels: --out " + labelsFile + " is the input " + labelsFile}},
      {"tl-stats", {"--dta", data}, 2, {"tl-stats: unknown option \"--dta\""}},
      {"tl-synth", {"--out", dir / "s", "--seed", "1", "--count", "x"}, 2, {"tl-synth: --count"}},
      // Outputs that cannot be written, with the system's reason.
      {"tl-eval",
       evalWith({"--json", dir / "none/x.json"}),
       1,
       {"tl-eval: cannot write " + dir / "none/x.json" + ": No such file or directory"}},
      {"tl-eval", evalWith({"--plot", labelsFile + "/x.png"}), 1, {"Not a directory"}},
      {"tl-eval",
       evalWith({"--crops", labelsFile + "/crops"}),
       1,
       {"tl-eval: cannot create folder " + labelsFile + "/crops: Not a directory"}},
      {"tl-eval", evalWith({"--json", data}), 1, {"Is a directory"}},
      {"tl-train",
       {"--data", data, "--out", dir / "none/x.bin"},
       1,
       {"tl-train: cannot write " + dir / "none/x.bin" + ": No such file or directory"}},
      {"tl-labels",
       {labelsFile, "--format", "coco", "--out", dir / "none/l.csv"},
       1,
       {"No such file or directory"}},
      {"tl-synth",
       {"--out", labelsFile + "/s", "--seed", "1", "--count", "1"},
       1,
       {"tl-synth: cannot create folder " + labelsFile + "/s: Not a directory"}},
      // Failed work.
      {"tl-eval",
       {"--data", dir / "nowhere", "--classifier", classifier},
       1,
       {"tl-eval: no folder"}},
      {"tl-stats", {"--data", dir / "nowhere"}, 1, {"tl-stats: "}},
      {"tl-train", {"--data", dir / "nowhere"}, 1, {"tl-train: ", "labels.csv"}},
  };
  for (const Case& c : cases) {
    const std::string what = c.tool + " " + words(c.arguments);
    // Standard output and standard error come back separately here, which the checks below depend
    // on.
    const testing::DetectRun run =
        testing::runProgramWith(program(c.tool), dir.path(), c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << what << "\n" << run.errors;
    EXPECT_EQ(run.output, "") << what;
    for (const std::string& text : c.said) {
      EXPECT_NE(run.errors.find(text), std::string::npos) << what << "\n" << run.errors;
    }
    // Refused before any work: no progress, nothing written.
    for (const char* progress : {" listed in ", "/2 photographs", "of 2 photographs"}) {
      // The progress texts contain the number of photographs made in SetUp. With another --count
      // there, two of these searches could no longer match anything and would pass without
      // checking.
      EXPECT_EQ(run.errors.find(progress), std::string::npos) << what << "\n" << run.errors;
    }
    // Several cases name this file as their output, so an early open for writing would already
    // have emptied it.
    EXPECT_EQ(testing::readFile(labelsFile), labels) << what;
    // This is the output folder of the tl-synth case with --count x: the bad count must be noticed
    // before the folder is created.
    EXPECT_FALSE(fs::exists(dir / "s")) << what;
  }
}

TEST_F(ToolConventions, ShortOptionsTakeAttachedValues) {
  // The value 3 is joined to -j in one argument. The second photograph's existence below shows
  // that the run went through to its end.
  const testing::DetectRun synth =
      testing::runProgramWith(program("tl-synth"), dir.path(),
                              {"--out", dir / "more", "--seed", "2", "--count", "2", "--width",
                               "64", "--height", "64", "-j3"});
  EXPECT_EQ(synth.exitStatus, 0) << synth.errors;
  EXPECT_TRUE(fs::exists(dir / "more/0002.jpg"));

  // One row giving corners instead of sizes. The conversion must subtract them, 120 - 100 = 20
  // wide and 243 - 200 = 43 high, and turn the tag "go" into green and round.
  testing::writeFile(dir / "frameAnnotationsBOX.csv",
                     "Filename;Annotation tag;Upper left corner X;Upper left corner Y;Lower right "
                     "corner X;Lower right corner Y;Origin file;Origin frame number;Origin "
                     "track;Origin track frame number\n"
                     "a.jpg;go;100;200;120;243;o;0;t;0\n");
  // The division binds tighter than the plus, so "-o" is joined to the finished path of l.csv as a
  // single argument.
  const testing::DetectRun converted = testing::runProgramWith(
      program("tl-labels"), dir.path(), {dir / "frameAnnotationsBOX.csv", "-o" + dir / "l.csv"});
  EXPECT_EQ(converted.exitStatus, 0) << converted.errors;
  EXPECT_EQ(testing::readFile(dir / "l.csv"),
            "file,x,y,width,height,colour,shape\na.jpg,100,200,20,43,green,round\n");

  testing::DetectFolder folder;
  folder.addPhotograph("a.jpg", testing::drawStreetScene({160, 120}, {}));
  folder.addRejectingClassifier();
  // The number of jobs must not show in the results: three, zero and two jobs, the last in the
  // long spelling, have to give the same report on standard output.
  for (const char* jobs : {"-j3", "-j0", "--jobs=2"}) {
    const testing::DetectRun run = testing::runDetectWith(folder.path(), {jobs});
    EXPECT_EQ(run.exitStatus, 0) << jobs << "\n" << run.errors;
    EXPECT_EQ(run.output, folder.report() + "detection complete. \n") << jobs;
  }
  // The value "x" reaches the number check, and the message names the long option although the
  // short one was used.
  const testing::DetectRun wrong = testing::runDetectWith(folder.path(), {"-jx"});
  EXPECT_EQ(wrong.exitStatus, 2);
  EXPECT_NE(wrong.errors.find("--jobs: expected a whole number"), std::string::npos)
      << wrong.errors;
}

}  // namespace
}  // namespace tl
