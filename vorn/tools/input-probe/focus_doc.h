#pragma once
// The input probe's keyboard and focus keys, beside the recording keys of recorders.h:
//
//   "focus": {"tab_index": 2, "group": true, "role": "listbox", "current": true,
//             "enter_at_current": true, "default_button": true, "highlight": true,
//             "label": "Apple", "successor": "key", "modal": true,
//             "on_key": ["Enter"], "on_key_up": ["Escape"], "on_step": true, "on_jump": true}
//       the element's focus behaviour; key handlers take the keys listed by their debug forms
//       ("Tab", "Text(<1 bytes>)") and record every call ("key P K", "key-up P K"); the step
//       and jump handlers record "step P N" and "jump P end|start"; a modal's dismiss records
//       "dismiss P"
//   with "input": "bind": true (the input edits a model document), "secure", "rich",
//       "on_submit" ("submit P"), "on_change" ("change P"), "on_paste" ("paste P", takes it)
//   at the document's top: "window": {"full_keyboard_access": false, "tab_to_all": true}
//
// After "focus" each line gains the keyboard state:
//   "keyboard":true,"link":null,"modal":null,"ring":null,"caret":[x,y,w,h],"edits":{...},
//   "clipboard":null
#include <expected>
#include <string>

#include "base/src/json_strict.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tools/input-probe/recorders.h"

namespace vorn::tools::input_probe {

// Whether `key` is one of the element keys above.
bool focus_key(std::string_view key);

// Puts one element's focus keys on `e` (at key path `path`).
std::expected<void, std::string> attach_focus(el::El& e, const std::string& path, const std::string& key,
                                              const json::Json& value, runtime::ModelRuntime<Calls>& rt);

// Takes the document's "window" object out and applies it to `rt` later: read here.
struct WindowKeys {
  bool full_keyboard_access = true;
  bool tab_to_all = false;
};
std::expected<WindowKeys, std::string> take_window_keys(json::Json& document);

// The view: `root` with each bound input showing its model document, as an application's view
// builds its inputs from its model.
el::El bound_view(const el::El& root, const Calls& calls);

// The line's keyboard fields, from "keyboard" to "clipboard", each preceded by a comma.
std::string keyboard_fields(const runtime::ModelRuntime<Calls>& rt, std::string_view after_edits);

}  // namespace vorn::tools::input_probe
