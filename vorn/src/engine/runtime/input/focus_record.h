#pragma once
// Small reads of a node's focus parts that the key, focus and release code share.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::states { class States; }

namespace vorn::runtime::focus_record {

inline const el::focus::FocusSpec& spec_of(const types::Node& n) {
  static const el::focus::FocusSpec none;
  return n.focus ? *n.focus : none;
}

// A text input whose edit lives in the model.
inline bool bound_input(const types::Node& n) { return n.input && n.input->edit_accessor; }

// Focusable by its flag, or a text input bound to the model's edit.
inline bool takes_focus(const types::Node& n) { return spec_of(n).focusable || bound_input(n); }

inline bool has_key(const types::Node& n, std::string_view key) { return n.key && *n.key == key; }

// The first node in document order at `path`, live or not.
inline std::optional<size_t> first_at(std::span<const types::Node> nodes, std::string_view path) {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].path == path) return i;
  return std::nullopt;
}

inline bool role_is(const types::Node& n, std::initializer_list<std::string_view> roles) {
  return std::find(roles.begin(), roles.end(), std::string_view(n.role)) != roles.end();
}

// The inline links of the node's text.
inline size_t link_count(const types::Node& n) { return n.text ? n.text->rare->links.size() : 0; }

// `path` is `root` or lies below it.
inline bool at_or_under(std::string_view path, std::string_view root) {
  return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace vorn::runtime::focus_record

namespace vorn::runtime::keys_detail {

template <class K>
bool is(const edit::keys::KeyEvent& e) {
  return std::holds_alternative<K>(e.key);
}

}  // namespace vorn::runtime::keys_detail

namespace vorn::runtime::focus {

// Keeps a text input's edit in step with focus; true when the model's edit changed.
bool sync_input_focus(el::InputSpec& input, states::States& states, bool focused);

}  // namespace vorn::runtime::focus
