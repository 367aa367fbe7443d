// Outputs that would destroy an input or each other: every output of a run
// is compared with every input and every other output by the file it
// reaches (device and inode, links followed), before anything is written.
#pragma once

#include <string>
#include <vector>

namespace tl {

struct RunFile {
  std::string path;  // as messages name it
  std::string role;  // "the report file", "the photograph", ...
};

// The first output that is the same file as an input or as an earlier
// output, as one line naming both ("PROGRAM: OUTPUT: ROLE is the same file
// as ROLE "OTHER"; nothing was done"); empty when every output is a file of
// its own. An output that does not exist yet is the name it would get in
// its folder.
std::string findOutputClash(const std::string& program, const std::vector<RunFile>& inputs,
                            const std::vector<RunFile>& outputs);

// True when `first` and `second` are the same existing folder.
bool sameFolder(const std::string& first, const std::string& second);

}  // namespace tl
