/*
 * Decides whether the interface is Chinese. An explicit setting wins; otherwise the environment is
 * read anew on each call and only the first entry found counts.
 */
#include "wrenly-app/src/lang.h"

#include <cstdlib>

#include "wrenly-app/src/text.h"

namespace wrenly_app::lang {

std::vector<std::string> preferred_languages() {
  std::vector<std::string> list;
  if (const char* language = std::getenv("LANGUAGE")) {
    std::string_view rest = language;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      // Without a colon, substr takes the whole rest. "zh_HK::en" gives "zh_HK" and "en", the
      // empty entry being skipped.
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) list.emplace_back(entry);
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) list.emplace_back(value);
  return list;
}

// An empty list or a first entry that is not UTF-8 counts as not Chinese. Later entries are
// ignored, so "en" before "zh" gives false.
bool system_prefers_chinese(const std::vector<std::string>& preferred) {
  if (preferred.empty() || !vorn::utf8::valid(preferred.front())) return false;
  std::string first(vorn::utf8::trim_white_space(preferred.front()));
  for (char& c : first)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The separator keeps out longer codes such as "zho", while "zh_HK.UTF-8" matches.
  return first == "zh" || first.starts_with("zh-") || first.starts_with("zh_");
}

bool system_zh() { return system_prefers_chinese(preferred_languages()); }

bool uses_chinese(std::string_view language_setting) {
  if (language_setting == "zh") return true;
  if (language_setting == "en") return false;
  return system_prefers_chinese(preferred_languages());
}

}  // namespace wrenly_app::lang
