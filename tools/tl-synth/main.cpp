// tl-synth: writes a folder of labelled street photographs with traffic
// lights, for training and evaluating the detector.
//
//   tl-synth --out DIR --seed N --count N [--width W --height H]
//            [--scenes lights|background|side-by-side|low-contrast|washed-out|small-lamps] [--jobs J]
//
// The same arguments give the same files, byte for byte.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "tl/cli/command_line.h"
#include "output_path.h"
#include "photograph_set.h"
#include "tool_exit.h"

namespace {

// Turns the command line into one SetRequest and hands it to writePhotographSet, which does the
// drawing and writing. Options are bound to locals of main, so their initial values are the
// defaults and parsing overwrites them in place; nothing may read them before parseToolCommandLine
// has run. After that the output folder is checked, then created, because the set writer needs it
// to exist. Each failure on the way becomes the exit status, and the summary is printed only when
// the labels are written too.
constexpr const char* kTool = "tl-synth";
// Both limits are inclusive and apply to the width and the height separately.
constexpr int kSmallestSide = 32;
constexpr int kLargestSide = 8192;
// The most that --jobs accepts; writePhotographSet lowers it further to the number of photographs,
// so 64 jobs for 3 photographs run as 3.
constexpr int kMostJobs = 64;

int failure(const std::string& what) { return tl::failure(kTool, what); }

// An option of the heads' looks that takes a share, from 0 to `most`.
void addShareOption(CLI::App& app, const std::string& name, double& share,
                    const std::string& help, double most = 1.0) {
  // CLI11 keeps a reference to `share`, so the variable must outlive parsing. The default shown in
  // the help is read from it here, which leaves HeadLooks as the one place where defaults are set.
  // Values outside 0 to `most` are refused while parsing.
  app.add_option(name, share, help)
      ->capture_default_str()
      ->type_name("SHARE")
      ->check(CLI::Range(0.0, most));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Writes N labelled street photographs (JPEG) and their labels.csv into DIR. The files\n"
      "depend only on the seed, the count, the size and the kind of scenes, whatever the\n"
      "number of jobs.",
      kTool);
  tl::addToolConventions(app);
  std::string outDir;
  uint64_t seed = 0;
  uint32_t count = 0;
  int width = 1280, height = 720, jobs = 4;
  // This value is the real default. The help shows the text given to default_str below, so the two
  // have to be changed together.
  tl::synth::SceneKind kind = tl::synth::SceneKind::Lights;
  app.add_option("--out", outDir, "folder to write into (created when missing)")
      ->required()
      ->type_name("DIR");
  app.add_option("--seed", seed, "seed of the scenes")
      ->required()
      ->type_name("N")
      ->check(tl::wholeNumber());
  // A count of 0 is refused here, so a set holds at least one photograph.
  app.add_option("--count", count, "number of photographs")
      ->required()
      ->type_name("N")
      ->check(CLI::Range(uint32_t{1}, std::numeric_limits<uint32_t>::max()));
  app.add_option("--width", width, "photograph width")
      ->capture_default_str()
      ->type_name("W")
      ->check(CLI::Range(kSmallestSide, kLargestSide));
  app.add_option("--height", height, "photograph height")
      ->capture_default_str()
      ->type_name("H")
      ->check(CLI::Range(kSmallestSide, kLargestSide));
  using tl::synth::SceneKind;
  // A new kind needs its entry in this table as well as its words in the help text; a kind left
  // out of the table cannot be chosen.
  tl::addChoiceOption(app, "--scenes", kind,
                      {{"lights", SceneKind::Lights},
                       {"background", SceneKind::Background},
                       {"side-by-side", SceneKind::SideBySide},
                       {"low-contrast", SceneKind::LowContrast},
                       {"washed-out", SceneKind::WashedOut},
                       {"small-lamps", SceneKind::SmallLamps}},
                     "what the photographs hold: lights (streets with upright heads, three lamps\n"
                     "stacked), background (streets without any traffic light, crowded with what\n"
                     "passes the lamp colour tests; every label row empty), side-by-side (heads\n"
                     "with three lamps in a row, labelled as drawn) or low-contrast (upright heads,\n"
                     "most in front of a dark crown or a wall in shade close to their colour) or\n"
                     "washed-out (flat, dull light: wider heads with small, weakly coloured lamps,\n"
                     "burnt out to white or cyan, and cars close by with plates and tail lights) or\n"
                     "small-lamps (more heads, most of them small, whose lamps the camera blurs,\n"
                     "blooms and clips, in frames demosaiced, sharpened and with halved chroma)")
      ->default_str("lights")
      ->type_name("KIND");
  // Left untouched by the options, these looks keep each set's bytes as they were, so a new look
  // should default to drawing nothing different.
  tl::synth::HeadLooks looks;
  app.add_flag("--label-backplates", looks.labelBackplates,
               "label a head drawn on a backplate with it, the whole head's box (washed-out heads\n"
               "always are)");
  addShareOption(app, "--glare", looks.glare,
                 "share of heads whose lit lamp glares: a narrow near-black housing whose lamps fill\n"
                 "its width, the lit one burnt out to a weakly coloured white blooming past its sides");
  addShareOption(app, "--end-caps", looks.endCaps,
                 "share of heads whose housing runs on past its end lamps (a cap of 0.15 to 0.6 of a\n"
                 "lamp's pitch at each end), so that the lamps sit further in from the box's ends");
  // Unlike the other shares this one starts above zero, at 0.3, so leaving the option out still
  // draws backplates; 0 turns them off for the heads it covers.
  addShareOption(app, "--backplates", looks.backplates,
                 "share of heads drawn on a backplate (washed-out heads draw their own)");
  // The limit of 0.5 lets a housing 40 pixels wide gain at most 20 pixels of room on each side.
  addShareOption(app, "--label-slack", looks.labelSlack,
                 "each head's label reaches up to this share of its housing's width beyond it on every\n"
                 "side, drawn per head, as hand-drawn boxes leave room around a head",
                 0.5);
  addShareOption(app, "--crushed-shadows", looks.crushedShadows,
                 "share of photographs exposed for a bright sky: the shadows crushed to black, dark\n"
                 "housings and foliage near black and lit lamps more saturated");
  app.add_option("-j,--jobs", jobs, "photographs drawn at a time")
      ->capture_default_str()
      ->type_name("J")
      ->check(CLI::Range(1, kMostJobs));
  // A value means the run ends here with that status; without one, the locals above hold the
  // parsed options.
  if (const std::optional<int> status = tl::parseToolCommandLine(app, argc, argv)) return *status;

  std::string error;
  // Checked before create_directories, so a refused path is not created by it.
  if (!tl::checkOutputFolder(outDir, error)) return failure(error);
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  // The folder's presence decides, not the result of create_directories, which is also false when
  // the folder was there already.
  if (!std::filesystem::is_directory(outDir, ec)) {
    return failure("cannot create folder " + outDir + ": " + ec.message());
  }

  // Filled by position, so the values must follow the order of SetRequest's members; a member
  // added in the middle shifts the ones after it.
  const tl::synth::SetRequest request{outDir, seed, count, cv::Size(width, height), jobs, kind, looks};
  int64_t lights = 0;
  if (!tl::synth::writePhotographSet(request, lights, error)) return failure(error);
  // int64_t is a different type from one platform to another, so the cast makes it match %lld.
  std::printf("tl-synth: wrote %u photographs with %lld lights to %s\n", count,
              static_cast<long long>(lights), outDir.c_str());
  return 0;
}
