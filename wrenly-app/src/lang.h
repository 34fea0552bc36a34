#pragma once
// Which language the interface speaks: the stored setting, else the system's first preferred
// language.
#include <string>
#include <string_view>
#include <vector>

namespace wrenly_app::lang {

// True while interface texts are shown in Cantonese. Main thread only: each window's view sets it
// at the start of its build, and every visible text pair is picked with it.
inline bool ZH = false;

// A visible text in English and in Cantonese; `shown` picks one as `ZH` says.
struct Pair {
  std::string_view en, zh;
  std::string_view shown() const { return ZH ? zh : en; }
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
