#include "tl/app/loading/image_listing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tl/app/output/diagnostics.h"
#include "tl/app/output/messages.h"

namespace tl {
namespace {

// Code printed when the folder holds no photograph ("file not found").
constexpr int kNoMatchCode = 2;

bool hasPhotographExtension(const std::string& name) {
  static const std::string extension = ".jpg";
  if (name.size() < extension.size()) return false;
  return std::equal(extension.begin(), extension.end(), name.end() - extension.size(),
                    [](char wanted, char got) {
                      return wanted == std::tolower(static_cast<unsigned char>(got));
                    });
}

std::string whyUnlistable(const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory) return "missing";
  if (error == std::errc::not_a_directory) return "not a folder";
  return "cannot be read (" + error.message() + ")";
}

}  // namespace

void reportListingFailure(const std::string& folder, const ListingProblem& problem) {
  std::fputs(listingFailureMessage(problem.code).c_str(), stdout);
  std::fflush(stdout);
  std::fputs(diagnosticLine(folder, problem.reason + ", so there is nothing to do").c_str(),
             stderr);
}

Result<std::vector<std::string>, ListingProblem> listImageFiles(const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  if (error) return ListingProblem{error.value(), whyUnlistable(error)};
  // Every kind of entry counts: a folder named like a photograph is listed
  // too and later fails to load. An entry that cannot be read ends the
  // listing with what was found so far.
  std::vector<std::string> names;
  const std::filesystem::directory_iterator end;
  while (entry != end) {
    std::string name = entry->path().filename().string();
    if (hasPhotographExtension(name)) names.push_back(std::move(name));
    entry.increment(error);
    if (error) break;
  }
  if (names.empty())
    return ListingProblem{kNoMatchCode, "holds no photograph (no name ending in .jpg)"};
  // Byte order (std::string compares as unsigned char), so runs are
  // reproducible whatever order the file system returns.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tl
