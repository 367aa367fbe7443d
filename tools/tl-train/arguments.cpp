/*
 * Turns tl-train's command line into a TrainArguments. Options are first bound to the struct's
 * fields, then one parse fills them, then a few checks refuse combinations that no single option
 * can rule out, and last the output path gets its default. The parse has to sit between the two
 * halves: the options must be registered before it, and the checks read fields that it writes. An
 * empty string or list stands for an option that was not given.
 */
#include "arguments.h"

#include <cstdio>

#include "tl/cli/command_line.h"
#include "tl/core/facts.h"
#include "tl/io/classifier_file_name.h"

namespace tl {

// Returns nothing when training can go ahead, and otherwise the status to exit with. Options are
// bound by reference, so a field whose option is absent keeps the value the caller passed in;
// defaults therefore live in TrainArguments, not here. After a returned status `arguments` may be
// partly filled and should not be used.
std::optional<int> parseTrainArguments(int argc, char** argv, TrainArguments& arguments) {
  CLI::App app(
      "Trains the five linear classifiers of the cascade from a folder of labelled photographs\n"
      "and writes them as a classifier file.",
      "tl-train");
  addToolConventions(app);
  app.add_option("--data", arguments.dataFolder,
                 "folder with labels.csv and the photographs it lists")
      ->required()
      ->type_name("DIR");
  // The default shown is put together by hand because the field stays empty until the end of the
  // function, where an empty path is what triggers the default.
  app.add_option("--out", arguments.outputPath,
                 std::string("classifier file to write (default DIR/") + kClassifierFileName + ")")
      ->type_name("FILE");
  // capture_default_str takes the field's value at this moment for the help text, so changing the
  // default in TrainArguments changes the help with it.
  app.add_option("--seed", arguments.seed, "seed of the negative sampling and the training")
      ->capture_default_str()
      ->type_name("N")
      ->check(wholeNumber());
  app.add_option("--negatives", arguments.negativesPerColour,
                 "negatives kept per photograph and lamp colour")
      ->capture_default_str()
      ->type_name("N")
      ->check(wholeNumber());
  app.add_option("--hard-negatives", arguments.hardNegativesPerColour,
                 "negatives that the first housing classifiers get wrong, added per photograph "
                 "and colour before training them again (0 trains them once)")
      ->capture_default_str()
      ->type_name("N")
      ->check(wholeNumber());
  // No capture_default_str here, since the default depends on --search, which is unknown until the
  // parse. The help text states both values, and this function does not fill either in, so a
  // changed default has to be edited in this text too.
  app.add_option("--rounds", arguments.rounds,
                 "rounds of looking for hard negatives with the classifiers trained so far and "
                 "training again (default 1; 3 with --search wide)")
      ->type_name("N")
      ->check(CLI::Range(1, 20));
  // With --negative-overlap at 0.3, for example, a Detection whose IoU with a light is 0.4 is the
  // kind this flag forgives.
  app.add_flag("--lenient-validation", arguments.validationLenient,
               "on the validation photographs, a Detection on a light that misses its housing "
               "(IoU above --negative-overlap, below 0.5) counts as no false alarm, as training "
               "takes such boxes for neither positives nor negatives");
  app.add_flag("--keep-bias", arguments.keepBias,
               "with --validation, choose only the housing classifiers' C there and keep the "
               "bias they were trained with");
  app.add_option("--jitters", arguments.housingJitters,
                 "copies of each positive housing, its lamp box shifted and resized a little")
      ->capture_default_str()
      ->type_name("N")
      ->check(CLI::Range(0, 20));
  // As with --rounds, the default hangs on --search and is written out in the help by hand. An
  // explicit 0 is in range and asks for no copies.
  app.add_option("--lamp-jitters", arguments.lampJitters,
                 "copies of each lamp that trains the shape classifiers, its lamp box shifted and "
                 "resized by up to --lamp-jitter of its sides (default 2; 0 with --search wide)")
      ->type_name("N")
      ->check(CLI::Range(0, 20));
  app.add_option("--lamp-jitter", arguments.lampJitter,
                 "how far those copies move and grow or shrink, as a share of the lamp box's sides")
      ->capture_default_str()
      ->type_name("SHARE")
      ->check(CLI::Range(0.0, 0.5));
  // The delimiter splits the list before the range is checked, so 0.5,1,2 gives three factors and
  // 0.5,1,5 is refused for its 5. The validator's own description is blanked to keep it out of the
  // help, which makes the range in the text a second copy to keep in step.
  app.add_option("--lamp-scales", arguments.lampScales,
                 "with --search wide, also train the shape classifiers on each lamp square scaled "
                 "about its centre by each of these factors, comma-separated (0.2 to 4; default "
                 "none), as the search may name a lamp by a square inside it or around it")
      ->delimiter(',')
      ->type_name("S,...")
      ->check(CLI::Range(0.2, 4.0).description(""));
  // PositiveNumber refuses 0 as well as negative values, for each entry of the list.
  app.add_option("--housing-costs", arguments.housingCosts,
                 "the values of C, comma-separated, among which cross-validation (or --validation) "
                 "chooses the red and green housing classifiers' (default 0.001,0.01,0.1,1, as for "
                 "the shape classifiers; classic search only)")
      ->delimiter(',')
      ->type_name("C,...")
      ->check(CLI::PositiveNumber.description(""));
  // The list is stored as typed: 0.2 leaves one entry, 0.2,-0.1 two, red first. A single entry is
  // not doubled here, so code that reads the field must apply it to both classifiers.
  app.add_option("--housing-bias-offset", arguments.housingBiasOffsets,
                 "add this to the red and green housing classifiers' biases once trained (or kept "
                 "with --housings-from): one value for both, or RED,GREEN; above 0 accepts more "
                 "housings, below 0 fewer (default none: the biases as trained; classic search only)")
      ->delimiter(',')
      ->expected(1, kHousingClassifiers)
      ->type_name("OFFSET[,OFFSET]")
      ->check(CLI::Range(-10.0, 10.0).description(""));
  app.add_option("--housings-from", arguments.housingsFrom,
                 "keep the red and green housing classifiers of this classifier file as they are "
                 "and train only the three shape classifiers, on DIR's lamps (no hard-negative "
                 "rounds); with --search wide, on the wide search's lamp squares, keeping every "
                 "other entry of the file too (the biases, the rows' bar)")
      ->type_name("FILE");
  // Below the positive threshold of 0.5, so that no sample can be both.
  app.add_option("--negative-overlap", arguments.negativeOverlap,
                 "housing boxes whose IoU with every light is at most IOU are negatives")
      ->capture_default_str()
      ->type_name("IOU")
      ->check(CLI::Range(0.0, 0.4999999));
  // These modes draw on the band between the two thresholds. With --negative-overlap at 0.3, a box
  // of IoU 0.4 is neither positive nor negative by default, and becomes a negative only through a
  // mode chosen here.
  addChoiceOption(app, "--scale-negatives", arguments.scaleNegatives,
                  {{"off", ScaleNegatives::Off},
                   {"sampled", ScaleNegatives::Sampled},
                   {"mined", ScaleNegatives::Mined},
                   {"both", ScaleNegatives::Both},
                   {"anywhere", ScaleNegatives::Anywhere}},
                  "boxes of a Candidate that reaches a light at the scales that fall short of it (IoU "
                  "above --negative-overlap, below 0.5) become negatives: sampled takes all of them "
                  "in the first sampling, mined in each hard-negative round the one the cascade would "
                  "accept first, both the two, anywhere as sampled whether or not a step reaches the light (default off; "
                  "classic search only)");
  // For instance, a box of area 80 that overlaps a light of area 100 most is kept by smaller and
  // passed over by larger.
  addChoiceOption(app, "--scale-negative-size", arguments.scaleNegativeSize,
                  {{"all", ScaleNegativeSize::All},
                   {"smaller", ScaleNegativeSize::Smaller},
                   {"larger", ScaleNegativeSize::Larger}},
                  "with --scale-negatives, only the boxes smaller (larger) in area than the light of their "
                  "colour they overlap most (default all)");
  app.add_option("--validation", arguments.validationFolder,
                 "other labelled photographs: the housing classifiers' C and bias are the ones "
                 "whose cascade does best on them, the shape classifiers' C the one that labels "
                 "their lamps best (default: C by cross-validation); with --search wide, the housing "
                 "classifiers' accept threshold, the lowest at which the wide search is 0.9 "
                 "precise there")
      ->type_name("DIR");
  // The wideSearch field set here steers three of the four checks after the parse and the choice
  // of default file name.
  addSearchOption(app, arguments.wideSearch, false, true,
                  std::string("the search of tl-detect to train for: classic (the default) or wide, "
                              "whose housing classifiers learn its own housing boxes (default file "
                              "DIR/") +
                      kWideClassifierFileName + ")");
  app.add_option("--classic-from", arguments.classicFrom,
                 "with --search wide, let the written file carry the five classifiers of this "
                 "classic classifier file after its own: the wide search then reports what the "
                 "classic search finds with them first, and adds the lights only it finds")
      ->type_name("FILE");
  // The lower bound named here is a fixed 0.3, unlike that of --scale-negatives, which follows
  // --negative-overlap.
  addChoiceOption(app, "--near-miss-negatives", arguments.nearMissNegatives,
                  {{"off", NearMissNegatives::Off},
                   {"mined", NearMissNegatives::Mined},
                   {"sampled", NearMissNegatives::Sampled}},
                  "with --search wide, boxes on a light that a box of its colour fits which fall short of "
                  "it (IoU above 0.3, below 0.5) become negatives: mined takes in each hard-negative round, "
                  "for each light, the accepted one with the highest score when that beats every fitting "
                  "box's; sampled all of them in the first sampling (default off)");
  // A status from the parser is handed on unchanged and skips the checks below, which would
  // otherwise judge half-read options.
  if (const std::optional<int> status = parseToolCommandLine(app, argc, argv)) return status;
  // The checks run in order and the first that fails ends the function, so a command line with two
  // conflicts reports only one.
  if (!arguments.classicFrom.empty() && !arguments.wideSearch) {
    std::fputs("tl-train: --classic-from gives a wide file the classic search's classifiers and "
               "needs --search wide\n",
               stderr);
    return 2;
  }
  // Applies to both searches, as wideSearch is not consulted: housing classifiers kept from a file
  // leave --validation no C, bias or threshold of theirs to choose.
  if (!arguments.housingsFrom.empty() && !arguments.validationFolder.empty()) {
    std::fputs("tl-train: --housings-from trains the shape classifiers only, and takes no "
               "--validation, which chooses housing classifiers\n",
               stderr);
    return 2;
  }
  if (!arguments.lampScales.empty() && !arguments.wideSearch) {
    std::fputs("tl-train: --lamp-scales scales the wide search's lamp squares and needs --search "
               "wide\n",
               stderr);
    return 2;
  }
  // The reverse of the other search checks: this option is refused with the wide search. The test
  // looks at whether the list has entries, not at their values, so an offset of 0 is refused too.
  if (!arguments.housingBiasOffsets.empty() && arguments.wideSearch) {
    std::fputs("tl-train: --housing-bias-offset moves the classic search's housing biases; the "
               "wide search sets its own from --validation\n",
               stderr);
    return 2;
  }
  if (arguments.outputPath.empty()) {
    // The parentheses matter: + binds tighter than ?:, so without them the joined path would
    // become part of the condition.
    arguments.outputPath = arguments.dataFolder + "/" +
                           (arguments.wideSearch ? kWideClassifierFileName : kClassifierFileName);
  }
  return std::nullopt;
}

}  // namespace tl
