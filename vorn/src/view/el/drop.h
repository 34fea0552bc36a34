#pragma once
// What an element accepts when files, images or text are dropped on it.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/core/callback/callback.h"

namespace vorn::states { class States; }
namespace vorn::el::tx { class Tx; }

namespace vorn::el::drop {

using PathsHandler = Callback<void(states::States&, const std::vector<std::string>&, tx::Tx&)>;
using DropFlagHandler = Callback<void(states::States&, bool, tx::Tx&)>;

struct DropSpec {
  PathsHandler on_drop;                  // the accepted paths of a drop; without it nothing is accepted
  Callback<bool(const std::string&)> accept;  // which paths are accepted; without it, all
  DropFlagHandler on_drop_hover;         // true on enter, false on leave, while some path is accepted
  PathsHandler on_drop_rejected;         // the refused paths of a drop
  DropFlagHandler on_drop_rejected_hover;  // the same while no path is accepted
  // The pointer moved over the accepting element: local x, local y, window x, window y.
  Callback<void(states::States&, std::array<float, 4>, tx::Tx&)> on_drop_move;

  friend bool operator==(const DropSpec&, const DropSpec&) = default;

  // (accepted, rejected), both in input order. Without `on_drop` nothing is accepted.
  std::pair<std::vector<std::string>, std::vector<std::string>> split(
      const std::vector<std::string>& paths) const;
};

}  // namespace vorn::el::drop
