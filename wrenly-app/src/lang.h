#pragma once
// Which language the interface speaks: the stored setting, else the system's first preferred
// language.
#include <string>
#include <string_view>
#include <vector>

#include "wrenly-app/src/look.h"

namespace wrenly_app::lang {

// A visible text in English and in Cantonese; `shown` picks the one the look speaks.
struct Pair {
  std::string_view en, zh;
  std::string_view shown(const Look& look) const { return look.zh ? zh : en; }
};

// The system's preferred languages, most preferred first: the entries of LANGUAGE, then the
// raw values of LC_ALL, LC_MESSAGES and LANG (so "zh_HK.UTF-8" stays as it is).
std::vector<std::string> preferred_languages();

// True when the first preferred language, trimmed and lower-cased, is "zh" or begins with
// "zh-" or "zh_".
bool system_prefers_chinese(const std::vector<std::string>& preferred);

// The system's own choice: its first preferred language is Chinese.
bool system_zh();

// "zh" chooses Cantonese, "en" English, anything else follows the system.
bool uses_chinese(std::string_view language_setting);

}  // namespace wrenly_app::lang
