#pragma once
// What the input edit sequence shared by input-method, paste and accessibility edits keeps
// (input/key_arms.cpp): the application's input-method hook, whether it holds a composition, and
// the mark the frame step reads that an edit ran.
#include <functional>
#include <optional>

#include "vorn/src/text/edit/ime.h"

namespace vorn::el::tx { class Tx; }
namespace vorn::states { class States; }

namespace vorn::runtime::input_edits {

struct InputEdits {
  // The input-method hook: the model, the event and the transaction; true when it took it.
  std::optional<std::function<bool(states::States&, const edit::ime::Ime&, el::tx::Tx&)>> ime_hook;
  bool hook_composing = false;
  bool text_edited = false;  // an input edit ran; the frame step reads and clears it
};

}  // namespace vorn::runtime::input_edits
