#pragma once
// The menu items a model declared, whether a window runtime is attached to them, and a
// generation counter that changes with every declaration, so a pick made against an older menu
// can be recognised.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/native_menu/description.h"
#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::native_menu {

template <class M>
using Action = std::function<void(M&, el::tx::Tx&)>;

template <class M>
struct MenuItem : Description {
  // Shared so a pick can take it out and run it after the menu mutex is released.
  std::shared_ptr<const Action<M>> action;

  MenuItem(std::string id, std::string title, Action<M> act)
      : Description{std::move(id), std::move(title)}, action(std::make_shared<const Action<M>>(std::move(act))) {}

  // The item placed in the top-level menu titled `title`.
  MenuItem menu(std::string title) && {
    location = location::Menu{std::move(title)};
    return std::move(*this);
  }
  MenuItem with_key(shortcuts::parse::Shortcut shortcut) && {
    key = shortcut;
    return std::move(*this);
  }
};

template <class M>
struct State {
  std::vector<MenuItem<M>> items;
  std::vector<MenuError> errors;  // appended, never cleared
  uint64_t generation = 0;
  bool attached = false;
  bool headless = false;  // the attached runtime builds no native menu bar

  // Appends an item; the menu is now a different one.
  void add(MenuItem<M> item) {
    items.push_back(std::move(item));
    ++generation;
  }
};

// The first invalid declaration, in item order.
template <class M>
std::expected<void, MenuError> validate(const std::vector<MenuItem<M>>& items) {
  const auto blank = [](std::string_view s) { return s.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; };
  const auto invalid = [](std::string text) { return std::unexpected(MenuError{MenuError::Kind::Invalid, std::move(text)}); };
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem<M>& item = items[i];
    if (auto* menu = std::get_if<location::Menu>(&item.location); menu && blank(menu->title)) {
      return invalid("empty menu title");
    }
    if (item.separator) continue;
    if (blank(item.id) || blank(item.title)) return invalid("empty id or title");
    for (size_t j = 0; j < i; ++j) {
      if (!items[j].separator && items[j].id == item.id) return invalid("duplicate id " + item.id);
    }
  }
  return {};
}

// The index of the item a pick names: by identifier first, then by a title no other item shares.
template <class M>
std::expected<size_t, MenuError> lookup(const State<M>& state, std::string_view text) {
  using Kind = MenuError::Kind;
  if (!state.attached) return std::unexpected(MenuError{Kind::NotRunning, {}});
  std::optional<size_t> found;
  for (size_t i = 0; i < state.items.size() && !found; ++i) {
    if (!state.items[i].separator && state.items[i].id == text) found = i;
  }
  for (size_t i = 0; i < state.items.size() && !found; ++i) {
    if (state.items[i].separator || state.items[i].title != text) continue;
    for (size_t j = i + 1; j < state.items.size(); ++j) {
      if (!state.items[j].separator && state.items[j].title == text) {
        return std::unexpected(MenuError{Kind::Ambiguous, std::string(text)});
      }
    }
    found = i;
  }
  if (!found) return std::unexpected(MenuError{Kind::NotFound, std::string(text)});
  if (!state.items[*found].enabled) return std::unexpected(MenuError{Kind::Disabled, std::string(text)});
  return *found;
}

}  // namespace vorn::native_menu
