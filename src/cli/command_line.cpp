#include "tl/cli/command_line.h"

#include <cctype>
#include <iostream>

#include "tl/version.h"

namespace tl {

void addToolConventions(CLI::App& app) {
  app.set_version_flag("--version", app.get_name() + " " + kVersion);
  app.get_formatter()->column_width(28);
}

CLI::Validator wholeNumber() {
  return CLI::Validator(
      [](std::string& text) {
        return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))
                   ? std::string()
                   : "expected a whole number from 0, not \"" + text + "\"";
      },
      "");
}

namespace {

// The first word of `argv` that looks like an option but names none of
// `app`'s, or empty. CLI11 would report a missing required option before
// an unknown one, which hides a misspelt option name.
std::string firstUnknownOption(CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') continue;
    if (word[1] != '-' && std::isdigit(static_cast<unsigned char>(word[1]))) continue;  // -1
    // "--name=value", "--name"; "-j3" is "-j" with its value attached.
    const std::string name = word[1] == '-' ? word.substr(0, word.find('=')) : word.substr(0, 2);
    if (app.get_option_no_throw(name) == nullptr) return name;
  }
  return "";
}

}  // namespace

std::optional<int> parseToolCommandLine(CLI::App& app, int argc, char** argv) {
  const std::string unknown = firstUnknownOption(app, argc, argv);
  if (!unknown.empty()) {
    std::cerr << app.get_name() << ": unknown option \"" << unknown << "\"\n" << app.help();
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << app.get_name() << ": " << e.what() << "\n" << app.help();
    return 2;
  }
  return std::nullopt;
}

}  // namespace tl
