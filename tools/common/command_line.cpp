/*
 * Gives the tools a shared command line: the conventions are set on the app first, then parsing
 * turns CLI11's exceptions into an exit status.
 */
#include "command_line.h"

#include <iostream>

#include "tl/version.h"

namespace tl {

void addToolConventions(CLI::App& app) {
  app.set_version_flag("--version", app.get_name() + " " + kVersion);
  app.get_formatter()->column_width(28);
}

// No value means that the tool should go on; a number is the status to exit with.
std::optional<int> parseToolCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    // Help and version requests are themselves kinds of ParseError, so their handlers must come
    // before the general one.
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
