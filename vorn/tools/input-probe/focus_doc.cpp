/*
 * Turns the keyboard and focus keys of a JSON document into element settings and handlers that
 * record their calls, then prints the resulting state for each frame. Bound inputs tie the parts
 * together: attach_focus copies an input's edit into the model's `docs` under the element's path,
 * the input's accessor edits that copy, bound_view puts it back into each view built, and
 * keyboard_fields prints it. All four must therefore agree on the path, which is the only link
 * between an element and its document. take_window_keys stands apart and works on the JSON before
 * the elements are read.
 */
#include "vorn/tools/input-probe/focus_doc.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/src/json_keys.h"
#include "base/src/quoted.h"
#include "vorn/src/text/clipboard/memory.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/tools/input-probe/scroll_doc.h"

namespace vorn::tools::input_probe {
namespace {

using json::Json;
using Error = std::unexpected<std::string>;

constexpr std::string_view kElementKeys[] = {"focus", "bind", "secure", "rich", "on_submit", "on_change", "on_paste"};
// Roles are kept as static text by the element.
constexpr const char* kRoles[] = {"group", "button", "list", "tree", "grid", "menu", "listbox", "tablist", "tab", "radio",
                                  "combobox"};

// Builds a handler that records every key it is offered and takes only the listed ones. With
// ["Enter"] at path P, Enter records "key P Enter" and returns true, while any other key is
// recorded and returns false.
std::expected<el::focus::KeyHandler, std::string> key_handler(const std::string& path, const Json& keys,
                                                              const char* name) {
  // An empty array passes this test, giving a handler that records keys and takes none.
  if (!keys.is_array() || !std::all_of(keys.begin(), keys.end(), [](const Json& k) { return k.is_string(); }))
    return Error(fmt::format("\"{}\" must list keys by their debug forms", name));
  std::vector<std::string> takes;
  for (const Json& k : keys) takes.push_back(k.get<std::string>());
  // The path and the list are captured by value because the handler outlives this call. `name` is
  // captured as a bare pointer, so callers must pass text that lives as long as the handler, such
  // as a literal.
  return el::make_callback<bool(states::States&, const edit::keys::KeyEvent&, el::tx::Tx&)>(
      [path, takes, name](states::States& s, const edit::keys::KeyEvent& e, el::tx::Tx&) {
        const std::string form = edit::keys::describe(e.key);
        record(s, fmt::format("{} {} {}", name, path, form));
        return std::find(takes.begin(), takes.end(), form) != takes.end();
      });
}

// Stops at the first bad key and returns its message; keys handled before it stay applied to the
// element.
std::expected<void, std::string> read_focus(el::El& e, const std::string& path, const Json& value) {
  if (!value.is_object()) return Error("\"focus\" must be an object");
  el::focus::FocusSpec& spec = e.focus_mut();
  for (const auto& [k, v] : value.items()) {
    // Writes the slot only when the value is a boolean. The outcome goes into `done`, which is
    // checked once after the chain of branches.
    auto flag = [&](bool& slot) -> std::expected<void, std::string> {
      if (!v.is_boolean()) return Error(fmt::format("\"focus.{}\" must be true or false", k));
      slot = v.get<bool>();
      return {};
    };
    std::expected<void, std::string> done;
    if (k == "tab_index") {
      if (!v.is_number_integer()) return Error("\"focus.tab_index\" must be a whole number");
      // Clamping happens in 64 bits before the narrowing, so a large value cannot wrap: 5000
      // becomes 1000 and -7 becomes -1.
      spec.tab_index = int32_t(std::clamp<int64_t>(v.get<int64_t>(), -1, 1000));
    } else if (k == "group") {
      done = flag(spec.group);
    } else if (k == "current") {
      done = flag(spec.current);
    } else if (k == "enter_at_current") {
      done = flag(spec.enter_at_current);
    } else if (k == "default_button") {
      done = flag(spec.default_button);
    } else if (k == "highlight") {
      bool on = false;
      done = flag(on);
      // False is accepted but leaves the highlight as it was.
      if (on) spec.highlight = color::Color{0.2f, 0.4f, 1, 0.3f};
    } else if (k == "role") {
      // A value that is not a string is treated like an unknown role, so both give the message
      // that lists the choices.
      const auto* role = v.is_string() ? std::find(std::begin(kRoles), std::end(kRoles), v.get<std::string>()) : std::end(kRoles);
      if (role == std::end(kRoles)) return Error(fmt::format("\"focus.role\" must be one of {}", fmt::join(kRoles, ", ")));
      // Stores the pointer from kRoles, not the JSON string, which would not outlive the parsed
      // document.
      e.role = *role;
    } else if (k == "label" || k == "successor") {
      if (!v.is_string()) return Error(fmt::format("\"focus.{}\" must be a string", k));
      if (k == "label") e = std::move(e).label(v.get<std::string>());
      else spec.successor = v.get<std::string>();
    } else if (k == "modal") {
      // The comparison is with the JSON boolean, so 1 and "true" are refused as well as false.
      if (v != true) return Error("\"focus.modal\" must be true");
      e.handlers.deref_mut().modal = el::ModalSpec{el::make_callback<void(states::States&, el::tx::Tx&)>(
          [path](states::States& s, el::tx::Tx&) { record(s, "dismiss " + path); })};
    } else if (k == "on_key" || k == "on_key_up") {
      auto h = key_handler(path, v, k == "on_key" ? "key" : "key-up");
      if (!h) return Error(h.error());
      (k == "on_key" ? e.focus_mut().key_handler : e.focus_mut().on_key_up) = std::move(*h);
    } else if (k == "on_step") {
      if (v != true) return Error("\"focus.on_step\" must be true");
      e.focus_mut().on_step = el::make_callback<void(states::States&, int32_t, el::tx::Tx&)>(
          [path](states::States& s, int32_t n, el::tx::Tx&) { record(s, fmt::format("step {} {}", path, n)); });
    } else if (k == "on_jump") {
      if (v != true) return Error("\"focus.on_jump\" must be true");
      e.focus_mut().on_jump = el::make_callback<void(states::States&, bool, el::tx::Tx&)>(
          [path](states::States& s, bool end, el::tx::Tx&) { record(s, fmt::format("jump {} {}", path, end ? "end" : "start")); });
    } else {
      return Error(json::unknown_key("focus", k));
    }
    if (!done) return done;
  }
  return {};
}

// Walks the tree depth first, rebuilding each node's path from its parent's path, its key and its
// position. Inputs with no document under their path keep their own edit.
void show_documents(el::El& e, const std::string& path, const Calls& calls) {
  if (e.rare->input) {
    if (const auto doc = calls.docs.find(path); doc != calls.docs.end()) {
      // The edit must be replaced before the text below is rebuilt, because that text is taken
      // from the new edit's display form.
      e.rare.deref_mut().input->edit = doc->second;
      // The shown text is the document's, as the application's own inputs build it.
      if (e.text) e.text_mut().replace_content(std::string(e.rare->input->edit.display().text.view()));
    }
  }
  // The index advances for every child, keyed or not, so it stays the child's position among its
  // siblings.
  size_t i = 0;
  for (el::El& child : e.children_) show_documents(child, runtime::flatten::node_path(path, child.key_, i++), calls);
}

// The memory clipboard's plain text, or null when it holds none.
std::string board_text(const runtime::ModelRuntime<Calls>& rt) {
  if (!rt.platform.memory_clipboard) return "null";
  return rt.platform.memory_clipboard->with([](clipboard::Memory& m) {
    return m.board.content ? vorn::quoted(std::string(m.board.content->text.view())) : std::string("null");
  });
}

}  // namespace

el::El bound_view(const el::El& root, const Calls& calls) {
  // Works on a copy, so the described tree stays unchanged and each build starts from it again
  // with the model's current documents.
  el::El view = root;
  if (!calls.docs.empty()) show_documents(view, runtime::flatten::node_path("", root.key_, 0), calls);
  return view;
}

bool focus_key(std::string_view key) { return std::ranges::find(kElementKeys, key) != std::end(kElementKeys); }

// "focus" carries its own object and works on any element; the other keys must be true and need an
// input. Names are not checked here, so focus_key has to be asked first: an unknown key set to
// true on an input changes nothing and still succeeds.
std::expected<void, std::string> attach_focus(el::El& e, const std::string& path, const std::string& key,
                                              const Json& value, runtime::ModelRuntime<Calls>& rt) {
  if (key == "focus") return read_focus(e, path, value);
  if (value != true) return Error(fmt::format("\"{}\" must be true", key));
  if (!e.rare->input) return Error(fmt::format("\"{}\" needs \"input\" at {}", key, path));
  el::InputSpec& input = *e.rare.deref_mut().input;
  if (key == "bind") {
    // Stores a copy of the edit as it stands now. Settings made later on the input's own edit do
    // not reach it.
    rt.model.docs.insert_or_assign(path, input.edit);
    // Looks the document up on each call instead of holding a reference. at() throws for a missing
    // path, which the insertion above rules out.
    input.edit_accessor = el::make_callback<edit::TextEdit&(states::States&)>(
        [path](states::States& s) -> edit::TextEdit& { return s.get<Calls>().docs.at(path); });
  } else if (key == "secure") {
    input.flags[0] = 1;
    input.edit.set_secure(true);
  } else if (key == "rich") {
    input.edit.rich = true;
  } else if (key == "on_submit") {
    input.submit = el::make_callback<void(states::States&, el::tx::Tx&)>(
        [path](states::States& s, el::tx::Tx&) { record(s, "submit " + path); });
  } else if (key == "on_change") {
    input.on_change = el::make_callback<void(states::States&, el::tx::Tx&)>(
        [path](states::States& s, el::tx::Tx&) { record(s, "change " + path); });
  } else if (key == "on_paste") {
    input.paste = el::make_callback<bool(states::States&, const clipboard::content::ClipboardContent&, el::tx::Tx&)>(
        [path](states::States& s, const clipboard::content::ClipboardContent&, el::tx::Tx&) {
          record(s, "paste " + path);
          return true;
        });
  }
  return {};
}

// A document that is not an object, or has no "window", gives the defaults without an error.
std::expected<WindowKeys, std::string> take_window_keys(Json& document) {
  WindowKeys keys;
  if (!document.is_object()) return keys;
  const auto window = document.find("window");
  if (window == document.end()) return keys;
  if (!window->is_object()) return Error("\"window\" must be an object");
  for (const auto& [k, v] : window->items()) {
    // The type is tested before the name, so an unknown key with a number is reported as needing
    // true or false.
    if (!v.is_boolean()) return Error(fmt::format("\"window.{}\" must be true or false", k));
    if (k == "full_keyboard_access") keys.full_keyboard_access = v.get<bool>();
    else if (k == "tab_to_all") keys.tab_to_all = v.get<bool>();
    else return Error(json::unknown_key("window", k));
  }
  // Removed only after the loop, which still reads through the iterator. Later readers of the
  // document then do not meet this key; after an error it is still there.
  document.erase(window);
  return keys;
}

// `after_edits` is inserted as it stands between the edits and the scroll fields, so text that is
// not empty must bring its own leading comma.
std::string keyboard_fields(const runtime::ModelRuntime<Calls>& rt, std::string_view after_edits) {
  auto path_or_null = [&](std::optional<size_t> i) {
    // An index past the end of the current tree prints null instead of being followed.
    return i && *i < rt.tree.nodes.size() ? vorn::quoted(rt.tree.nodes[*i].path) : std::string("null");
  };
  std::string caret = "null";
  if (rt.focus.path) {
    for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
      if (rt.tree.nodes[i].path != *rt.focus.path) continue;
      if (const auto r = rt.caret_rect(rt.tree.nodes, i)) caret = fmt::format("[{:.4f},{:.4f},{:.4f},{:.4f}]", (*r)[0], (*r)[1], (*r)[2], (*r)[3]);
      break;
    }
  }
  // Bound inputs' model text in tree order; a secure input's text never leaves the model.
  std::string edits;
  for (const runtime::types::Node& n : rt.tree.nodes) {
    if (!n.input || !n.input->edit_accessor) continue;
    const auto doc = rt.model.docs.find(n.path);
    if (doc == rt.model.docs.end()) continue;
    // Either sign hides the text. The document may have been copied before its input was made
    // secure, in which case only the input's flag tells.
    const bool secure = n.input->flags[0] != 0 || doc->second.secure();
    // One star is printed per byte, so a secure text of three bytes shows as "***".
    edits += fmt::format("{}{}:{}", edits.empty() ? "" : ",", vorn::quoted(n.path),
                         secure ? vorn::quoted(std::string(doc->second.text().size(), '*')) : vorn::quoted(std::string(doc->second.text())));
  }
  return fmt::format(",\"keyboard\":{},\"link\":{},\"modal\":{},\"ring\":{},\"caret\":{},\"edits\":{{{}}}{}{},\"clipboard\":{}",
                     rt.paint.focus_visible, rt.focus.focused_link ? std::to_string(*rt.focus.focused_link) : "null", path_or_null(rt.focus.modal),
                     path_or_null(rt.paint.ring_owner), caret, edits, after_edits, scroll_fields(rt),
                     board_text(rt));
}

}  // namespace vorn::tools::input_probe
