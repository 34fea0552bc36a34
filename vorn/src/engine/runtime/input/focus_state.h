#pragma once
// Where keyboard focus is and what an open modal leaves in reach (input/focus.cpp,
// commit/apply_focus.cpp): the focused key path and link, the modal and the focus each modal
// returns when it closes, and the move in progress.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vorn::edit::history { struct History; }

namespace vorn::runtime::focus_state {

// A move in progress: the keys offered the release-all input, and a focus or blur request a
// release-all handler made, to be carried out once the move is made.
struct FocusMove {
  std::vector<std::string> offered;
  std::optional<std::optional<std::string>> then;
};

struct FocusState {
  std::optional<std::string> path;       // the focused key path
  std::optional<uint32_t> focused_link;  // the keyboard-focused link inside the focused element
  std::optional<size_t> modal;  // index of the open modal: the last one the scene fully holds
  std::vector<uint8_t> modal_reach;  // per node while a modal is open: 1 reachable; empty: no modal
  // One entry per modal seen open, oldest first: its key path and the focus to return to when
  // it closes.
  std::vector<std::pair<std::string, std::optional<std::string>>> focus_returns;
  // Histories of focused edits whose inputs left the tree and have not come back.
  std::vector<std::weak_ptr<edit::history::History>> input_histories;
  std::optional<FocusMove> focus_move;
  // While the commit syncs focus with a measured list: the indices of all of that list's nodes
  // that hold an input, so that a move of focus visits them alone rather than every node.
  std::optional<std::span<const uint32_t>> input_nodes;
};

}  // namespace vorn::runtime::focus_state
