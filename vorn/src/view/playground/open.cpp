// Finding an item by the name a person typed, and choosing its variant.
#include "vorn/src/view/playground/open.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/src/quoted.h"
#include "base/src/utf8.h"
#include "vorn/src/view/playground/core.h"
#include "vorn/src/core/text_case/case.h"

namespace vorn::playground {
namespace {

// Numbers go beyond decimal digits: letter numbers such as 'Ⅳ' and other numbers such as '½' count
// too.
bool is_alphanumeric(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Folds only A to Z, byte by byte, so "Dark" equals "dark" but "É" and "é" stay different.
bool equal_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// A 1-based position written as an optional '+' and digits, within 64 bits.
std::optional<uint64_t> variant_number(std::string_view text) {
  // std::from_chars does not accept a leading '+', so it is removed first. A lone '+' leaves
  // nothing and is refused, as is "-1" by the digit check.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A run of digits too large for 64 bits is reported as an error here, so it counts as no number
  // instead of wrapping.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

// Each run of other characters becomes one dash, with none at either end: "Hello,  World!" gives
// "hello-world". Text without letters or numbers gives an empty string.
std::string open::slug(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const utf8::Char c = utf8::decode(text, at);
    const std::string_view one = text.substr(at, c.length);
    at += c.length;
    if (is_alphanumeric(c.code)) out += text::case_::transform(one, text::case_::Case::Lower).first;
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  if (out.ends_with('-')) out.pop_back();
  return out;
}

namespace live {

// Item indices put scenes first and pages after them, so with 4 scenes item 6 is page 2. The order
// of the names matters: a position in this list is what open_at stores and what the digit keys in
// nav_with request.
std::vector<std::string> Core::variants_of(size_t item) const {
  std::vector<std::string> names;
  if (is_scene(item)) {
    for (const auto& [scene, variant] : scene_variant_names)
      if (scene == item) names.push_back(variant);
  } else if (is_item(item) && page_is_story(item - scene_count())) {
    names = story_variants(item - scene_count());
  }
  return names;
}

// Each pass covers all candidates before a looser one starts, so an exact match late in the list
// beats a case-insensitive one earlier. Within a pass the first candidate wins. The slug pass
// compares the wanted text as given and only against the full name, so "button-primary" can match
// there but "Button-Primary" cannot.
std::optional<size_t> Core::find_in(std::string_view wanted, std::span<const size_t> candidates) const {
  for (const size_t item : candidates)
    if (is_item(item) && (name(item) == wanted || leaf(item) == wanted)) return item;
  for (const size_t item : candidates)
    if (is_item(item) && (equal_ascii_case(name(item), wanted) || equal_ascii_case(leaf(item), wanted))) return item;
  for (const size_t item : candidates)
    if (is_item(item) && open::slug(name(item)) == wanted) return item;
  return std::nullopt;
}

// Every error returns before variant_choice is written, so a failed call leaves the earlier choice
// in place.
std::expected<void, std::string> Core::open_at(std::optional<std::string_view> story,
                                               std::optional<std::string_view> variant) {
  std::optional<size_t> found;
  if (story) {
    found = find_in(*story, order);
    if (!found) {
      std::vector<std::string> names;
      for (const size_t item : order) names.emplace_back(name(item));
      return std::unexpected("no story " + quoted(*story) + " in the playground; it has: " + joined(names));
    }
  }
  if (!variant) return {};
  // Without a story the variant applies to the selected item.
  const size_t target = found.value_or(selected);
  // With no items at all there is nothing a variant could belong to.
  if (!is_item(target)) return std::unexpected("no story in the playground for variant " + quoted(*variant));
  const std::vector<std::string> names = variants_of(target);
  std::optional<size_t> choice;
  // A valid position is tried before any name, so "2" picks the second variant even if another is
  // called "2". Zero or a number past the end falls through to the name search, which lets a
  // variant named "2024" be found in a short list.
  if (const std::optional<uint64_t> number = variant_number(*variant); number && *number >= 1 && *number - 1 < names.size())
    choice = static_cast<size_t>(*number - 1);
  if (!choice) {
    if (names.empty()) return std::unexpected(quoted(name(target)) + " has no variants");
    // The exact spelling goes first so that "Dark" and "dark" can both be reached when an item has
    // both.
    auto at = std::find(names.begin(), names.end(), *variant);
    if (at == names.end())
      at = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return equal_ascii_case(n, *variant); });
    if (at == names.end())
      return std::unexpected("no variant " + quoted(*variant) + " of " + quoted(name(target)) + "; it has: " + joined(names));
    choice = static_cast<size_t>(at - names.begin());
  }
  variant_choice[target] = static_cast<uint32_t>(*choice);
  // A page's instance is dropped whenever its choice is written, even if the same variant was
  // chosen before. The subtraction turns the item index into a page index.
  if (!is_scene(target)) drop_page_instance(target - scene_count());
  return {};
}

// Returns true only when the path differs from the one in the previous call, with no path counting
// as a value of its own. The comparison must come before the assignment, because last is a view
// into the string that last_focus holds.
bool Core::see_focus(std::optional<std::string_view> path) {
  const std::optional<std::string_view> last = last_focus ? std::optional<std::string_view>(*last_focus) : std::nullopt;
  if (last == path) return false;
  last_focus = path ? std::optional<std::string>(*path) : std::nullopt;
  return true;
}

std::vector<edit::keys::KeyEvent> Core::take_stage_keys() {
  // The keys are counted before the exchange empties the queue; afterwards the size would be 0.
  // The count is a running total over all calls, while each key is handed out once.
  stage_key_count += stage_keys.size();
  return std::exchange(stage_keys, {});
}

}  // namespace live
}  // namespace vorn::playground
