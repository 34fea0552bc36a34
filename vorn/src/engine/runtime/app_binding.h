#pragma once
// The application's binding to its window: the view, the poll and key functions the builder
// installs, and the marks that say whether the view must run again (the frame turn and the
// commit keep them).
#include <functional>
#include <optional>

#include "vorn/src/core/handler_states/states.h"
#include "vorn/src/engine/runtime/cx.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/tx.h"

namespace vorn::edit::keys { struct KeyEvent; }

namespace vorn::runtime {

// The view: the model (read-only, through the states) and the view context in, the element
// tree out.
using View = std::function<el::El(states::States&, cx::Cx&)>;
// Runs the application outside input: the model, a transaction and the time in seconds; true
// when the model changed.
using Poll = std::function<bool(states::States&, el::tx::Tx&, double)>;
// The application's key hook; true when it took the key.
using OnKey = std::function<bool(states::States&, const edit::keys::KeyEvent&, el::tx::Tx&)>;

}  // namespace vorn::runtime

namespace vorn::runtime::app_binding {

struct AppBinding {
  View view;
  std::optional<Poll> poll;     // installed by the builder
  std::optional<OnKey> on_key;  // installed by the builder
  // The application's window-focus function, installed by the builder.
  std::optional<std::function<void(states::States&, bool, el::tx::Tx&)>> on_window_focus;
  // The focused input's caret as last seen (key path and window-point rectangle): the frame turn
  // and the commit compare against it, and each view reads it through its context.
  std::optional<cx::CaretRecord> caret;
  bool keys_settled = false;  // one-shot mark from the frame step, cleared by the next measurement
  // The last applied view read layout; while it does, caret moves are watched (a view may place
  // things by where the caret is), so the commit and the frame turn check the caret.
  bool read_layout = false;
  bool dirty = true;  // the first frame always commits
  bool layout_dirty = false;
};

}  // namespace vorn::runtime::app_binding
