// Names as they are written into line-based reports.
#pragma once

#include <string>

namespace tl {

// `name` with each control character written out: a line end as \n, a tab
// as \t, any other byte below 0x20 and 0x7F as \xNN (two upper-case hex
// digits), and a backslash as \\, so that the escaping can be undone. Every
// other byte, UTF-8 included, stays as it is, so ordinary names are written
// unchanged and one name is always one line.
std::string escapeControlCharacters(const std::string& name);

}  // namespace tl
