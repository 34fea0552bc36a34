#pragma once
// What an element accepts when files, images or text are dropped on it.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/callback/callback.h"

namespace vorn::states { class States; }
namespace vorn::el::tx { class Tx; }

namespace vorn::el::drop {

struct DropSpec {
  Callback<void(states::States&, const std::vector<std::string>&, tx::Tx&)> on_files;
  Callback<bool(const std::string&)> path_filter;
  std::array<Callback<void()>, 4> others;  // images, text and their hover forms

  friend bool operator==(const DropSpec&, const DropSpec&) = default;

  // (accepted, rejected), both in input order. Without a files handler nothing is accepted.
  std::pair<std::vector<std::string>, std::vector<std::string>> split(
      const std::vector<std::string>& paths) const;
};

}  // namespace vorn::el::drop
