#include "json_document.h"

#include <cmath>

namespace tl {

bool parseJsonDocument(const std::string& text, nlohmann::json& document, std::string& error) {
  bool tooDeep = false;
  // A value opened below the bound is left out while parsing, so nothing
  // deeper is ever built; the parse then fails as a whole.
  const nlohmann::json::parser_callback_t bound =
      [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= kMaxJsonDepth) {
          tooDeep = true;
          return false;
        }
        return true;
      };
  try {
    document = nlohmann::json::parse(text, bound);
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return false;
  }
  if (tooDeep) {
    document = nlohmann::json();
    error = "values nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  return true;
}

bool wholeNumberId(const nlohmann::json& value, int64_t& id) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX) return false;
    id = value.get<int64_t>();
    return true;
  }
  if (!value.is_number_float()) return false;
  const double number = value.get<double>();
  // 12.0 is as whole as 12; 2^63 and beyond do not fit.
  if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) >= 9.2e18)
    return false;
  id = static_cast<int64_t>(number);
  return true;
}

}  // namespace tl
