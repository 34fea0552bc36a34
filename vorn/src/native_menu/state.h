#pragma once
// The menu items a model declared, whether the menu is installed, and a generation counter that
// changes whenever the items do, so a pick made against an older menu can be recognised.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/el/tx.h"

namespace vorn::native_menu {

template <class M>
using Action = std::function<void(M&, el::tx::Tx&)>;

template <class M>
struct MenuItem {
  std::string id;
  std::string title;
  // Shared so a pick can take it out and run it after the menu mutex is released.
  std::shared_ptr<const Action<M>> action;
};

template <class M>
struct State {
  std::vector<MenuItem<M>> items;
  bool installed = false;
  uint64_t generation = 0;

  // Appends an item; the menu is now a different one.
  void add(MenuItem<M> item) {
    items.push_back(std::move(item));
    ++generation;
  }
};

enum class LookupError : uint8_t { NotInstalled, NoSuchItem };

inline std::string_view display(LookupError error) {
  switch (error) {
    case LookupError::NotInstalled: return "the menu is not installed";
    case LookupError::NoSuchItem: return "the menu has no such item";
  }
  return "";
}

// The index of the item named `id`.
template <class M>
std::expected<size_t, LookupError> lookup(const State<M>& state, std::string_view id) {
  if (!state.installed) return std::unexpected(LookupError::NotInstalled);
  for (size_t i = 0; i < state.items.size(); ++i) {
    if (state.items[i].id == id) return i;
  }
  return std::unexpected(LookupError::NoSuchItem);
}

}  // namespace vorn::native_menu
