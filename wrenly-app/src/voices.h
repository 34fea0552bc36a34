#pragma once
// The three teacher voices as the screens show them: name, the praise line of a check with
// nothing to fix, and the one-line description on the settings page. Keys and order are those of
// `api::VOICES`.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "wrenly-app/src/lang.h"

namespace wrenly_app::voices {

struct Voice {
  std::string_view key;
  lang::Pair name, praise, blurb;
};

inline constexpr std::array<Voice, 3> VOICES = {{
    {"warm",
     {"Warm senior", "暖心師姐"},
     {"Nicely written. Natural and clear, nothing to change.", "寫得好好，自然又清楚，唔使改。"},
     {"Kind, and on your side.", "溫柔，企喺你嗰邊。"}},
    {"strict",
     {"Strict teacher", "嚴師"},
     {"Nothing to scold this time. Keep it that way.", "今次冇嘢好鬧。保持落去。"},
     {"Blunt, and a little funny about it.", "直接，鬧得嚟有啲好笑。"}},
    {"why",
     {"Linguist", "語言學家"},
     {"No word-for-word Chinese in this one. It reads like English.", "今次冇中文直譯嘅痕跡，讀落就係英文。"},
     {"Shows the Chinese habit behind each mistake.", "話你知每個錯背後嘅中文習慣。"}},
}};

// The position of `key` in the table; none for anything else (exact match).
inline std::optional<size_t> index_of(std::string_view key) {
  for (size_t i = 0; i < VOICES.size(); ++i) {
    if (VOICES[i].key == key) return i;
  }
  return std::nullopt;
}

}  // namespace wrenly_app::voices
