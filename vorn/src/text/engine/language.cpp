/*
 * Ranks candidate font families for each script and locale by looking for known fragments in their
 * names, then appends the ranked lists to a font collection. The hint tables feed order(), which
 * works on positions rather than family ids, and register_fallbacks() turns those positions back
 * into ids. Matching is by case-sensitive substring.
 */
#include "vorn/src/text/engine/language.h"

#include <algorithm>
#include <tuple>

namespace vorn::text::language {

namespace {

const LocaleHints kSimplified{{"PingFang SC", "Microsoft YaHei", "CJK SC", "Noto Sans SC", "Source Han Sans SC",
                               "Hiragino Sans GB"},
                              {}};
// "Hiragino Sans GB" contains "Hiragino Sans", so without the avoided " GB" that Simplified
// Chinese face would rank first for Japanese.
const LocaleHints kJapanese{{"Hiragino Sans", "Hiragino Kaku Gothic", "ヒラギノ角ゴ", "Yu Gothic", "Meiryo", "CJK JP",
                             "Noto Sans JP", "Source Han Sans JP"},
                            {" GB"}};
const LocaleHints kKorean{{"SD Gothic", "Malgun", "CJK KR", "Noto Sans KR", " KR", "AppleGothic", "Nanum"}, {}};
const LocaleHints kTaiwan{{"PingFang TC", "Microsoft JhengHei", "CJK TC", "Noto Sans TC", "Source Han Sans TC"}, {}};
// The Taiwan fragments at the end serve as second best when no Hong Kong face is present.
const LocaleHints kHongKong{{"PingFang HK", "CJK HK", "Noto Sans HK", "Source Han Sans HC", "PingFang TC",
                             "Microsoft JhengHei", "CJK TC", "Noto Sans TC"},
                            {}};

const HintKey kKeys[] = {
    {"Hani", std::nullopt, &kSimplified}, {"Hani", "ja", &kJapanese},       {"Hani", "ko", &kKorean},
    {"Hani", "zh-TW", &kTaiwan},          {"Hani", "zh-HK", &kHongKong},    {"Hani", "zh-MO", &kHongKong},
    {"Hira", std::nullopt, &kJapanese},   {"Kana", std::nullopt, &kJapanese}, {"Hang", std::nullopt, &kKorean},
    {"Bopo", std::nullopt, &kTaiwan},
};

}  // namespace

std::span<const HintKey> hint_keys() { return kKeys; }

std::vector<size_t> order(std::span<const std::optional<std::string>> names, const LocaleHints& hints) {
  std::vector<std::pair<size_t, size_t>> ranked;  // (fragment index, position)
  std::vector<bool> taken(names.size(), false);
  for (size_t p = 0; p < names.size(); ++p) {
    if (!names[p]) continue;
    const std::string& name = *names[p];
    bool avoided = std::any_of(hints.avoid.begin(), hints.avoid.end(),
                               [&](std::string_view f) { return name.find(f) != std::string::npos; });
    // An avoided name stays untaken, so it still joins the tail below rather than being dropped.
    if (avoided) continue;
    for (size_t f = 0; f < hints.prefer.size(); ++f) {
      if (name.find(hints.prefer[f]) != std::string::npos) {
        ranked.push_back({f, p});
        taken[p] = true;
        break;
      }
    }
  }
  // Sorts by fragment rank, then by position. With kSimplified, "Noto Sans SC", "Other", "PingFang
  // SC" give pairs (3,0) and (0,2), so the result is 2, 0, 1.
  std::sort(ranked.begin(), ranked.end());
  std::vector<size_t> out;
  for (auto& [f, p] : ranked) out.push_back(p);
  for (size_t p = 0; p < names.size(); ++p) {
    if (!taken[p]) out.push_back(p);
  }
  return out;
}

void register_fallbacks(sys::font_collection::FontCollection& collection,
                        std::span<const sys::font_collection::FamilyId> candidates) {
  std::vector<std::optional<std::string>> names;
  for (auto id : candidates) {
    auto name = collection.family_name(id);
    // A family without a name still takes a slot, because positions in names must match those in
    // candidates.
    names.push_back(name ? std::optional<std::string>(std::string(*name)) : std::nullopt);
  }
  for (const HintKey& key : kKeys) {
    std::vector<sys::font_collection::FamilyId> list;
    for (size_t p : order(names, *key.hints)) list.push_back(candidates[p]);
    collection.append_fallbacks(sys::font_collection::FontCollection::fallback_key(key.script, key.locale), list);
  }
}

}  // namespace vorn::text::language
