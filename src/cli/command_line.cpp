#include "tl/cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "tl/version.h"

namespace tl {

void addToolConventions(CLI::App& app) {
  app.set_version_flag("--version", app.get_name() + " " + kVersion);
  app.get_formatter()->column_width(28);
}

namespace {

// Decimal digits only, without a leading 0: CLI11 reads "0x10" as 16 and
// "010" as 8, which no one writing a count means.
bool isDecimalWholeNumber(const std::string& text) {
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Beyond `most`, also when the digits are too many for any integer type.
bool isAbove(const std::string& digits, unsigned long long most) {
  const std::string limit = std::to_string(most);
  return digits.size() != limit.size() ? digits.size() > limit.size() : digits > limit;
}

}  // namespace

CLI::Validator wholeNumber() {
  return CLI::Validator(
      [](std::string& text) {
        return isDecimalWholeNumber(text) ? std::string()
                                          : "expected a whole number from 0, not \"" + text + "\"";
      },
      "");
}

CLI::Validator wholeNumberUpTo(unsigned long long most) {
  return CLI::Validator(
      [most](std::string& text) {
        return isDecimalWholeNumber(text) && !isAbove(text, most)
                   ? std::string()
                   : "expected a whole number from 0 to " + std::to_string(most) + ", not \"" +
                         text + "\"";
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
