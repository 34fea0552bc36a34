#include <string>

#include "base/src/utf8.h"
#include "vorn/src/services/prefs/prefs.h"

namespace vorn::prefs {
namespace {

// Characters a folder name must not hold on any platform the framework writes to.
bool unfit_for_folder_name(char32_t c) {
  if (c <= 0x1f || (c >= 0x7f && c <= 0x9f)) return true;
  switch (c) {
    case '"': case '\\': case '*': case '/': case ':': case '<': case '>': case '?': case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string sanitize(std::string_view app_id) {
  const std::string_view trimmed = utf8::trim_white_space(app_id);
  std::string name;
  name.reserve(trimmed.size());
  for (size_t at = 0; at < trimmed.size();) {
    const utf8::Char c = utf8::decode(trimmed, at);
    // A stray byte stays as it is: only well-formed characters are judged.
    const bool stray = c.code == 0xfffd && c.length == 1;
    if (!stray && unfit_for_folder_name(c.code)) name += '_';
    else name.append(trimmed.substr(at, c.length));
    at += c.length;
  }
  // Trailing dots and white space, repeatedly ("a. ." ends as "a"): cut after the last
  // character that is neither.
  size_t keep = 0;
  for (size_t at = 0; at < name.size();) {
    const utf8::Char c = utf8::decode(name, at);
    at += c.length;
    if (c.code != '.' && !utf8::is_white_space(c.code)) keep = at;
  }
  name.resize(keep);
  if (name.empty()) return "app";
  return name;
}

}  // namespace vorn::prefs
