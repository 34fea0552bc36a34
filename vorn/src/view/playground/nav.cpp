// The playground's key map: what a key means in the list and in the side column.
#include "vorn/src/view/playground/nav.h"

#include <algorithm>

#include "base/src/utf8.h"
#include "vorn/src/view/playground/core.h"

namespace vorn::playground::live {
namespace {

using edit::keys::KeyEvent;
namespace key = edit::keys::key;

// The one character a plain character key types, capitals folded to lower case.
std::optional<char32_t> typed_character(const KeyEvent& event) {
  const auto* text = std::get_if<key::Text>(&event.key);
  if (!text || event.cmd) return std::nullopt;
  const std::string_view typed = text->text.view();
  if (typed.empty()) return std::nullopt;
  const utf8::Char c = utf8::decode(typed, 0);
  // The text must be exactly one code point: a two-byte "é" decodes to length 2 and passes, while
  // "ab" decodes to length 1 against size 2 and is refused.
  if (c.length != typed.size()) return std::nullopt;
  if (c.code >= 'A' && c.code <= 'Z') return c.code - 'A' + 'a';
  return c.code;
}

template <class K>
bool is_key(const KeyEvent& event) {
  return std::holds_alternative<K>(event.key);
}

template <class Kind>
Nav request_nav(Kind kind) {
  return Nav{Nav::Request{Request{std::move(kind)}}};
}

// An 'r' becomes Replay instead of Trigger, but nav_with comes here only for a character in its
// trigger list, so an 'r' missing from that list does not replay.
Nav trigger_nav(char32_t c) {
  if (c == U'r') return Nav{Nav::Request{Request{Request::Replay{}}}};
  return Nav{Nav::Request{Request{Request::Trigger{c}}}};
}

// Headers are requested by path and items by index. std::get throws on any other kind of row, so a
// new kind would need its own branch here.
Nav select_row(const tree::Row& row) {
  if (const auto* header = std::get_if<tree::Row::Header>(&row.kind))
    return Nav{Nav::Request{Request{Request::SelectGroup{header->path}}}};
  return Nav{Nav::Request{Request{Request::Select{std::get<tree::Row::Item>(row.kind).index}}}};
}

bool is_item_row(const tree::Row& row) { return std::holds_alternative<tree::Row::Item>(row.kind); }

}  // namespace

// Works out an answer and leaves carrying it out to the caller. The order of the checks is the
// precedence between keys: in the list, a trigger on 'j' or '/' hides that key's usual meaning.
Nav Core::nav_with(const KeyEvent& event, Region at, const std::vector<std::pair<char32_t, std::string>>& triggers) const {
  if (at == Region::Stage || event.alt || event.ctrl || !open) return Nav{Nav::Pass{}};
  const std::optional<char32_t> c = typed_character(event);
  // The typed character is already folded, so a trigger letter matches only if it is listed in
  // lower case.
  const bool is_trigger =
      c && std::any_of(triggers.begin(), triggers.end(), [&](const auto& t) { return t.first == *c; });

  if (at == Region::Side) {
    if (is_key<key::Left>(event) || is_key<key::Escape>(event) || is_key<key::Tab>(event)) return Nav{Nav::ToList{}};
    if (is_key<key::Up>(event) && !event.cmd) return Nav{Nav::SideStep{-1}};
    if (is_key<key::Down>(event) && !event.cmd) return Nav{Nav::SideStep{1}};
    // Digits count from 1 and the request from 0: with three variants '3' asks for variant 2,
    // while '4' falls through to the triggers.
    if (c && *c >= U'1' && *c <= U'9' && *c - U'0' <= variants_of(selected).size())
      return Nav{Nav::Request{Request{Request::Variant{static_cast<uint32_t>(*c - U'1')}}}};
    if (is_trigger) return trigger_nav(*c);
    return Nav{Nav::Pass{}};
  }

  if (is_trigger) return trigger_nav(*c);
  if (c == U'/') return Nav{Nav::ToFilter{}};
  if (is_key<key::Tab>(event)) return event.shift ? Nav{Nav::ToStage{}} : Nav{Nav::ToSide{}};

  const std::vector<tree::Row> list = rows();
  // Past this point there is at least one item row, which keeps the modulo steps and the first and
  // last item lookups below in range.
  if (std::none_of(list.begin(), list.end(), is_item_row)) return Nav{Nav::Pass{}};
  // Stays empty when the selected group or item has no row in the list, so each use below needs
  // its own fallback.
  std::optional<size_t> current;
  for (size_t i = 0; i < list.size() && !current; ++i) {
    if (selected_group) {
      const auto* header = std::get_if<tree::Row::Header>(&list[i].kind);
      if (header && header->path == *selected_group) current = i;
    } else if (const auto* item = std::get_if<tree::Row::Item>(&list[i].kind); item && item->index == selected) {
      current = i;
    }
  }
  const size_t count = list.size();
  const size_t first_item = static_cast<size_t>(std::find_if(list.begin(), list.end(), is_item_row) - list.begin());
  // Converts a distance from the end to an index: with 5 rows and the last item at index 3, the
  // reverse search gives 1, and 5 - 1 - 1 = 3.
  const size_t last_item = count - 1 - static_cast<size_t>(std::find_if(list.rbegin(), list.rend(), is_item_row) - list.rbegin());
  // The next item row from the current one in a direction, wrapping; the current row last.
  const auto item_row_from = [&](bool forward) {
    const size_t from = current.value_or(0);
    for (size_t step = 1; step <= count; ++step) {
      // Adding count before subtracting keeps the unsigned value from going below zero: from row 1
      // of 5, three steps back is (1 + 5 - 3) % 5 = 3.
      const size_t at_row = forward ? (from + step) % count : (from + count - step % count) % count;
      if (is_item_row(list[at_row])) return at_row;
    }
    return from;
  };

  Nav answer{Nav::Pass{}};
  if (is_key<key::Up>(event)) {
    // Cmd jumps to an item row, but a plain arrow moves one row and can land on a header, unlike j
    // and k.
    if (event.cmd) answer = select_row(list[first_item]);
    else if (!filter_text().empty() && (!current || *current <= first_item)) answer = Nav{Nav::ToFilter{}};
    else answer = select_row(list[current ? (*current + count - 1) % count : 0]);
  } else if (is_key<key::Down>(event)) {
    if (event.cmd) answer = select_row(list[last_item]);
    else answer = select_row(list[current ? (*current + 1) % count : 0]);
  } else if (c == U'j' || c == U'k') {
    answer = select_row(list[item_row_from(c == U'j')]);
  } else if (is_key<key::Enter>(event)) {
    if (selected_group) answer = request_nav(Request::Fold{*selected_group, FoldAction::Toggle});
  } else if (is_key<key::Left>(event)) {
    // Left climbs outward: from an item to its group, then folding that group, then on to the
    // parent. While a filter is set the folding step is skipped.
    if (!selected_group) {
      if (is_item(selected)) answer = request_nav(Request::SelectGroup{std::string(group(selected))});
    } else if (!is_folded(*selected_group) && filter_text().empty()) {
      answer = request_nav(Request::Fold{*selected_group, FoldAction::Fold});
    } else if (const std::optional<std::string_view> up = parent(*selected_group)) {
      answer = request_nav(Request::SelectGroup{std::string(*up)});
    }
  } else if (is_key<key::Right>(event) && !event.shift) {
    if (!selected_group) {
      answer = Nav{Nav::ToSide{}};
    } else if (is_folded(*selected_group)) {
      answer = request_nav(Request::Fold{*selected_group, FoldAction::Unfold});
    } else if (current && *current + 1 < count) {
      const tree::Row& next = list[*current + 1];
      const auto* header = std::get_if<tree::Row::Header>(&next.kind);
      // A header at depth 0 starts another top-level group, so Right does not move on to it.
      if (!header || header->depth > 0) answer = select_row(next);
    }
  }
  const bool arrow_or_enter = is_key<key::Left>(event) || is_key<key::Right>(event) || is_key<key::Up>(event) ||
                              is_key<key::Down>(event) || is_key<key::Enter>(event);
  // An unmodified arrow or Enter with nothing to do, such as Enter on an item, is consumed here so
  // that routing stops. With cmd held it is passed on.
  if (std::holds_alternative<Nav::Pass>(answer.kind) && !event.cmd && arrow_or_enter) return Nav{Nav::Swallow{}};
  return answer;
}

}  // namespace vorn::playground::live
