#include "vorn/tools/input-probe/recorders.h"

#include <fmt/format.h>

#include "base/src/json_keys.h"
#include "vorn/src/view/el/drop.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/tools/input-probe/focus_doc.h"
#include "vorn/tools/input-probe/pointer_keys.h"
#include "vorn/tools/input-probe/rows_doc.h"
#include "vorn/tools/input-probe/scroll_doc.h"
#include "vorn/tools/input-probe/selection_doc.h"

namespace vorn::tools::input_probe {

namespace {

using json::Json;
using Error = std::unexpected<std::string>;

constexpr const char* kKeys[] = {"key_fn", "paste_handler", "on_window_focus", "on_physical", "asks", "popup", "drop",
                                 "on_visible", "on_edit"};

bool recording_key(std::string_view key) {
  for (const char* k : kKeys)
    if (key == k) return true;
  return focus_key(key) || pointer_key(key) || rows_key(key) || scroll_key(key) || selection_key(key);
}

std::expected<void, std::string> take(Json& element, const std::string& parent, size_t index,
                                      std::vector<Recording>& out) {
  if (!element.is_object()) return {};  // the reader names the fault
  std::optional<std::string> key;
  if (const auto k = element.find("key"); k != element.end() && k->is_string()) key = k->get<std::string>();
  const std::string path = runtime::flatten::node_path(parent, key, index);
  Json keys = Json::object();
  for (auto it = element.begin(); it != element.end();) {
    if (recording_key(it.key())) {
      keys[it.key()] = *it;
      it = element.erase(it);
    } else {
      ++it;
    }
  }
  if (!keys.empty()) out.push_back({path, std::move(keys)});
  if (const auto children = element.find("children"); children != element.end() && children->is_array()) {
    size_t i = 0;
    for (Json& child : *children)
      if (auto done = take(child, path, i++, out); !done) return done;
  }
  return {};
}

std::string joined(const std::vector<std::string>& paths) { return fmt::format("{}", fmt::join(paths, ",")); }

el::drop::DropSpec drop_spec(const std::string& path, std::string accept) {
  el::drop::DropSpec spec;
  const auto paths = [path](const char* name) {
    return el::make_callback<void(states::States&, const std::vector<std::string>&, el::tx::Tx&)>(
        [path, name](states::States& s, const std::vector<std::string>& p, el::tx::Tx&) {
          record(s, fmt::format("{} {} {}", name, path, joined(p)));
        });
  };
  const auto flag = [path](const char* name) {
    return el::make_callback<void(states::States&, bool, el::tx::Tx&)>([path, name](states::States& s, bool on, el::tx::Tx&) {
      record(s, fmt::format("{} {} {}", name, path, on));
    });
  };
  spec.on_drop = paths("drop");
  spec.on_drop_rejected = paths("drop_rejected");
  spec.on_drop_hover = flag("drop_hover");
  spec.on_drop_rejected_hover = flag("drop_rejected_hover");
  spec.on_drop_move = el::make_callback<void(states::States&, std::array<float, 4>, el::tx::Tx&)>(
      [path](states::States& s, std::array<float, 4> p, el::tx::Tx&) {
        record(s, fmt::format("drop_move {} {},{}", path, p[0], p[1]));
      });
  if (!accept.empty())
    spec.accept = el::make_callback<bool(const std::string&)>([accept](const std::string& p) { return p.ends_with(accept); });
  return spec;
}

std::expected<popup_menu::PopupMenu, std::string> popup_of(const Json& items) {
  if (!items.is_array()) return Error("\"popup\" must be an array of items");
  popup_menu::PopupMenu menu;
  for (const Json& item : items) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string())
      return Error("a \"popup\" item needs a string \"id\"");
    popup_menu::Item entry{item["id"].get<std::string>(), item.value("title", item["id"].get<std::string>())};
    entry.enabled = item.value("enabled", true);
    menu.items.push_back(std::move(entry));
  }
  return menu;
}

// A physical-key handler that asks for a file dialog or a pop-up menu when a letter is pressed.
std::expected<el::PhysicalKeyHandler, std::string> physical_handler(const std::string& path, const Json& keys) {
  std::vector<std::pair<uint8_t, std::string>> asks;
  if (const auto a = keys.find("asks"); a != keys.end()) {
    if (!a->is_object()) return Error("\"asks\" must map letters to \"file_dialog\", \"popup\" or \"blur\"");
    for (const auto& [letter, what] : a->items()) {
      if (letter.size() != 1 || letter[0] < 'a' || letter[0] > 'z' || !what.is_string() ||
          (what != "file_dialog" && what != "popup" && what != "blur"))
        return Error("\"asks\" must map letters to \"file_dialog\", \"popup\" or \"blur\"");
      asks.push_back({uint8_t(letter[0] - 'a'), what.get<std::string>()});
    }
  }
  popup_menu::PopupMenu menu;
  if (const auto p = keys.find("popup"); p != keys.end()) {
    auto read = popup_of(*p);
    if (!read) return Error(read.error());
    menu = std::move(*read);
  }
  return el::make_callback<bool(states::States&, input::physical_input::PhysicalInput, el::tx::Tx&)>(
      [path, asks, menu](states::States& s, input::physical_input::PhysicalInput in, el::tx::Tx& tx) {
        const auto* change = std::get_if<input::physical_input::KeyChange>(&in);
        if (!change) return false;
        record(s, fmt::format("on_physical {} {}{}", path, change->code, change->pressed ? "" : " up"));
        if (!change->pressed) return false;
        for (const auto& [code, what] : asks) {
          if (code != change->code) continue;
          if (what == "blur") {
            tx.clear_focus = true;
          } else if (what == "file_dialog") {
            el::tx::FileDialogRequest request;
            request.answer = [path](states::States& st, const file_dialog::FileDialogResult& a, el::tx::Tx&) {
              record(st, fmt::format("file_dialog {} {}", path,
                                     a ? a->value_or("cancel") : "error " + a.error().message));
            };
            tx.file_dialogs.push_back(el::tx::FileDialogCall::make(std::move(request)));
          } else {
            tx.popup_menu(menu, path,
                          el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
                              [path](states::States& st, const std::optional<std::string>& id, el::tx::Tx&) {
                                record(st, fmt::format("popup {} {}", path, id.value_or("cancel")));
                              }));
          }
          return true;
        }
        return false;
      });
}

// The element of `root` at key path `path`, found as the reader built it.
el::El* element_at(el::El& e, const std::string& here, const std::string& path) {
  if (here == path) return &e;
  size_t i = 0;
  for (el::El& child : e.children_) {
    const std::string child_path = runtime::flatten::node_path(here, child.key_, i++);
    if (path == child_path || path.starts_with(child_path + "/"))
      if (el::El* found = element_at(child, child_path, path)) return found;
  }
  return nullptr;
}

}  // namespace

std::expected<std::vector<Recording>, std::string> take_recordings(Json& document) {
  std::vector<Recording> out;
  if (!document.is_object()) return out;
  if (const auto root = document.find("root"); root != document.end())
    if (auto done = take(*root, "", 0, out); !done) return Error(done.error());
  return out;
}

std::expected<void, std::string> attach(el::El& root, const std::vector<Recording>& recordings,
                                        runtime::ModelRuntime<Calls>& rt) {
  const std::string root_path = runtime::flatten::node_path("", root.key_, 0);
  for (const Recording& r : recordings) {
    el::El* e = element_at(root, root_path, r.path);
    if (!e) return Error("no element at " + r.path);
    if (auto done = attach_pointer(*e, r.path, r.keys); !done) return done;
    auto& h = e->handlers.deref_mut();
    const std::string path = r.path;
    for (const auto& [key, value] : r.keys.items()) {
      if (key == "asks" || key == "popup" || pointer_key(key)) continue;  // read with "on_physical", or above
      if (focus_key(key)) {
        if (auto done = attach_focus(*e, path, key, value, rt); !done) return done;
        continue;
      }
      if (rows_key(key)) {
        if (auto done = attach_rows(*e, path, value); !done) return done;
        mark_list_ancestors(root, root_path, path);
        continue;
      }
      if (scroll_key(key)) {
        if (auto done = attach_scroll(*e, path, key, value); !done) return done;
        continue;
      }
      if (selection_key(key)) {
        if (auto done = attach_selection(*e, path, key, value); !done) return done;
        continue;
      }
      if (key == "drop") {
        if (!value.is_object()) return Error("\"drop\" must be an object like {\"accept\": \".txt\"}");
        h.drop = el::Owned<el::drop::DropSpec>::make(drop_spec(path, value.value("accept", std::string())));
        continue;
      }
      if (value != true) return Error(fmt::format("\"{}\" must be true", key));
      if (key == "key_fn") {
        rt.app.on_key = [path](states::States& s, const edit::keys::KeyEvent& k, el::tx::Tx&) {
          record(s, fmt::format("key_fn {} {}", path, edit::keys::describe(k.key)));
          return true;
        };
      } else if (key == "paste_handler") {
        h.paste = el::PasteFn{el::make_callback<bool(states::States&, const clipboard::content::ClipboardContent&, el::tx::Tx&)>(
            [path](states::States& s, const clipboard::content::ClipboardContent& c, el::tx::Tx&) {
              record(s, fmt::format("paste_handler {} {}", path, c.text.view()));
              return true;
            })};
      } else if (key == "on_window_focus") {
        h.window_focus = el::make_callback<void(states::States&, bool, el::tx::Tx&)>(
            [path](states::States& s, bool on, el::tx::Tx&) { record(s, fmt::format("on_window_focus {} {}", path, on)); });
      } else if (key == "on_physical") {
        auto handler = physical_handler(path, r.keys);
        if (!handler) return Error(handler.error());
        h.physical_key = std::move(*handler);
      } else if (key == "on_edit") {
        if (!e->rare->input) return Error("\"on_edit\" needs \"input\" at " + path);
        rt.model.docs.insert_or_assign(path, e->rare->input->edit);
        e->rare.deref_mut().input->edit_accessor = el::make_callback<edit::TextEdit&(states::States&)>(
            [path](states::States& s) -> edit::TextEdit& { return s.get<Calls>().docs.at(path); });
        e->rare.deref_mut().input->on_change = el::make_callback<void(states::States&, el::tx::Tx&)>([path](states::States& s, el::tx::Tx&) {
          record(s, fmt::format("on_edit {} {}", path, s.get<Calls>().docs.at(path).text()));
        });
      } else if (key == "on_visible") {
        h.visible = el::make_callback<void(states::States&, bool, el::tx::Tx&)>(
            [path](states::States& s, bool on, el::tx::Tx&) { record(s, fmt::format("on_visible {} {}", path, on)); });
      }
    }
  }
  return {};
}

}  // namespace vorn::tools::input_probe
