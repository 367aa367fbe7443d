// Reading a program's command line with CLI11, the same way in tl-detect
// and every tool: --help and --version on standard output with status 0; a
// wrong argument as one line on standard error, then the usage, with
// status 2.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tl {

// Gives `app` the --version flag (the project's version) and the layout
// of the tools' help texts.
void addToolConventions(CLI::App& app);

// Counts, seeds and job numbers: decimal digits without a leading 0. CLI11
// would read "-1" into an unsigned value as its wrap-around, "0x10" as 16
// and "010" as 8.
CLI::Validator wholeNumber();

// A whole number as above, no larger than `most`.
CLI::Validator wholeNumberUpTo(unsigned long long most);

// An option that takes one word of `choices` and stores the value paired
// with it in `value`. The words are written once, for the check, the
// reading and the help's type name (the words joined by '|').
template <typename Value>
CLI::Option* addChoiceOption(CLI::App& app, const std::string& name, Value& value,
                             std::vector<std::pair<std::string, Value>> choices,
                             const std::string& help) {
  std::vector<std::string> words;
  std::string typeName;
  for (const auto& choice : choices) {
    words.push_back(choice.first);
    typeName += (typeName.empty() ? "" : "|") + choice.first;
  }
  return app
      .add_option_function<std::string>(
          name,
          [&value, choices](const std::string& word) {
            for (const auto& choice : choices) {
              if (choice.first == word) value = choice.second;
            }
          },
          help)
      ->check(CLI::IsMember(words).description(""))
      ->type_name(typeName);
}

// The --search option of tl-detect and the tools that run or train for it:
// "classic" stores `classic` in `value`, "wide" stores `wide`.
template <typename Value>
CLI::Option* addSearchOption(CLI::App& app, Value& value, Value classic, Value wide,
                             const std::string& help) {
  return addChoiceOption(app, "--search", value, {{"classic", classic}, {"wide", wide}}, help);
}

// Parses `argv` into `app`. None when the tool should go on; otherwise the
// exit status to end with (0 after --help or --version, 2 after an error).
std::optional<int> parseToolCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace tl
