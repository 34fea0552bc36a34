#pragma once
// Chinese, Japanese and Korean fallback lists: which registered families serve which script
// and locale, best first.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sys/font_collection/font_collection.h"

namespace vorn::text::language {

struct LocaleHints {
  std::vector<std::string_view> prefer;  // name fragments, best first
  std::vector<std::string_view> avoid;   // fragments that keep a name from being preferred
};

struct HintKey {
  std::string_view script;
  std::optional<std::string_view> locale;
  const LocaleHints* hints;
};

// The registration order of the keys and their hints.
std::span<const HintKey> hint_keys();

// Candidate positions in fallback order: preferred names by fragment rank, then the rest.
std::vector<size_t> order(std::span<const std::optional<std::string>> names, const LocaleHints& hints);

// Appends the candidates, ordered per key, to every key's fallback list.
void register_fallbacks(sys::font_collection::FontCollection& collection,
                        std::span<const sys::font_collection::FamilyId> candidates);

}  // namespace vorn::text::language
