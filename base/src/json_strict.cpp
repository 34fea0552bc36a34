#include "base/src/json_strict.h"

#include <set>
#include <vector>

namespace vorn::json {
namespace {

struct DuplicateKey {
  std::string key;
};

}  // namespace

std::expected<Json, ParseError> parse_strict(std::string_view text) {
  // One set of seen keys per open object; arrays push an empty marker so depths line up.
  std::vector<std::set<std::string>> seen;
  auto check = [&seen](int /*depth*/, Json::parse_event_t event, Json& parsed) -> bool {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        seen.emplace_back();
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!seen.empty() && !seen.back().insert(parsed.get<std::string>()).second)
          throw DuplicateKey{parsed.get<std::string>()};
        break;
      case Json::parse_event_t::value:
        break;
    }
    return true;
  };
  // A byte-order mark is not part of a JSON text; the lenient parser would skip it silently.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(ParseError{"byte-order mark before the document"});
  try {
    return Json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/true,
                       /*ignore_comments=*/false);
  } catch (const DuplicateKey& dup) {
    return std::unexpected(ParseError{"duplicate key \"" + dup.key + "\""});
  } catch (const Json::exception& e) {
    return std::unexpected(ParseError{e.what()});
  }
}

}  // namespace vorn::json
