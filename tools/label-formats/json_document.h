// The JSON label files (COCO, DriveU) parsed with their nesting bounded:
// the parser itself keeps no stack, but copying, comparing and destroying
// a value recurse once per level, so a file of a few hundred kilobytes of
// brackets would overflow the stack.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace tl {

// Deeper than any label file's structure (COCO and DriveU need 5 levels)
// and far short of what the stack can take.
constexpr int kMaxJsonDepth = 64;

// Parses `text` into `document`. False with `error` set for text that is
// no JSON, or whose values nest deeper than kMaxJsonDepth.
bool parseJsonDocument(const std::string& text, nlohmann::json& document, std::string& error);

// `value` as an id: a whole number, in the range of int64_t. False for
// anything else (1.7, "1", null), so that distinct ids are never merged.
bool wholeNumberId(const nlohmann::json& value, int64_t& id);

}  // namespace tl
