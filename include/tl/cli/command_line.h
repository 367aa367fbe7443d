// Reading a program's command line with CLI11, the same way in tl-detect
// and every tool: --help and --version on standard output with status 0; a
// wrong argument as one line on standard error, then the usage, with
// status 2.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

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

// Parses `argv` into `app`. None when the tool should go on; otherwise the
// exit status to end with (0 after --help or --version, 2 after an error).
std::optional<int> parseToolCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace tl
