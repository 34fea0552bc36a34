#include "vorn/src/view/el/el.h"

#include <algorithm>
#include <span>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/text_span/span.h"

namespace vorn::el {

El::El(El&&) noexcept = default;

// --- constructors ---

El text(std::string content) {
  El el;
  el.role = "text";
  el.text = Rc<text_spec::TextSpec>::make(std::move(content));
  return el;
}

namespace {
// Spans in text order without overlaps, each non-empty but perhaps the last, need no flattening.
bool already_flat(const std::vector<text::span::Span>& spans) {
  for (size_t i = 0; i + 1 < spans.size(); ++i) {
    if (spans[i].start >= spans[i].end || spans[i + 1].start < spans[i].end) return false;
  }
  return true;
}
}  // namespace

El rich(std::string content, std::vector<text::span::Span> spans) {
  El el = text(std::move(content));
  auto& spec = *el.text;  // fresh, held only here
  spec.spans = already_flat(spans) ? std::move(spans) : text::span::flatten_spans(spans);
  spec.wrap = true;
  return el;
}

El text_input(const edit::TextEdit& document, const text::FontSpec& font) {
  // The copy shares the document's history and starts outside any change group.
  edit::TextEdit copy(document);
  copy.line_mode = 2;
  copy.sync_invariants();
  const bool secure = copy.secure();
  El el = text({});
  el.role = "textbox";
  el.rare.deref_mut().a11y.secure = secure;
  auto& spec = *el.text;
  // Written straight into the record, which wipes secure content when released: a revealed
  // secure document shows its clear text, and no temporary copy of it should be left behind.
  spec.content.assign(copy.display().text.view());
  spec.font = font;
  spec.wrap = true;
  spec.conceal_glyphs = secure;
  spec.secure = secure;
  auto& input = el.rare.deref_mut().input;
  input = Owned<InputSpec>::make();
  input->edit = std::move(copy);
  return std::move(el).sync_input_pills().sync_input_rich();
}

El icon(const IconRecord& record, float size) {
  El el = group().size(size, size);
  el.role = "icon";
  auto& cold = el.visual.cold.deref_mut();
  cold.icon = &record;
  cold.icon_color = {1, 1, 1, 1};
  return el;
}

El spacer() {
  El el;
  // Grow and shrink 1 in the hot form, without the zero basis that `grow` brings.
  el.style.grow_hi = 0x3F80;
  el.style.shrink_hi = 0x3F80;
  return el;
}

// --- identity, accessibility texts, children ---

El&& El::label(std::string_view value) && {
  if (label_) label_->assign(value);
  else label_.emplace(value);
  return std::move(*this);
}

El&& El::help(std::string_view value) && {
  // An element without help and without the cut-off mark has nothing to write.
  if (value.empty() && !rare->help_ && rare->flags[kHelpWhenCut] == 0) return std::move(*this);
  ElCold& cold = rare.deref_mut();
  cold.help_ = value.empty() ? std::nullopt : std::optional<std::string>(value);
  cold.flags[kHelpWhenCut] = 0;
  return std::move(*this);
}

El&& El::child(El&& el) && {
  // The element itself as its own child: taken out first, as a child passed by value was.
  if (&el == this) return std::move(*this).child(El(std::move(el)));
  const bool raised = el.subtree_flag;
  children_.push_back(std::move(el));
  // Only now: the child may live inside the memo build this releases.
  memo_built.reset();
  subtree_flag = subtree_flag || raised;
  return std::move(*this);
}

El&& El::child(const El& el) && { return std::move(*this).child(El(el)); }

namespace {
// Moves `items` to the end of the parent's children; raises the parent's subtree flag when any
// of them has it raised.
void append_children(El& parent, std::span<El> items) {
  parent.memo_built.reset();
  parent.children_.reserve(parent.children_.size() + items.size());
  bool raised = false;
  for (El& item : items) {
    raised = raised || item.subtree_flag;
    parent.children_.push_back(std::move(item));
  }
  parent.subtree_flag = parent.subtree_flag || raised;
}
}  // namespace

El&& El::children(std::vector<El> list) && {
  if (children_.empty()) {
    // Nothing to append to: adopt the caller's array instead of moving each element.
    memo_built.reset();
    subtree_flag = subtree_flag || std::any_of(list.begin(), list.end(), [](const El& e) { return e.subtree_flag; });
    children_ = std::move(list);
  } else {
    append_children(*this, list);
  }
  return std::move(*this);
}

El&& El::children(std::optional<El> one) && {
  memo_built.reset();
  if (one) return std::move(*this).child(std::move(*one));
  return std::move(*this);
}

El&& El::children(std::optional<std::array<El, 2>> pair) && {
  memo_built.reset();
  if (pair) append_children(*this, *pair);
  return std::move(*this);
}

// --- focus and accessibility ---

focus::FocusSpec& El::focus_mut() {
  if (!focus) {
    focus = Rc<focus::FocusSpec>::make();
    return *focus;
  }
  return cold::detail::make_unique(focus);
}

El&& El::focusable(bool on) && {
  focus_mut().focusable = on;
  return std::move(*this);
}

El&& El::toggled(bool on) && {
  rare.deref_mut().a11y.toggled = on ? 1 : 0;
  return std::move(*this);
}

El&& El::no_focus_ring() && {
  auto& spec = focus_mut();
  spec.ring.reset();
  spec.ring_within = false;
  spec.no_ring = true;
  return std::move(*this);
}

El&& El::focus_highlight(color::Color value) && {
  focus_mut().highlight = value;
  return std::move(*this);
}

El&& El::default_button() && {
  focus_mut().default_button = true;
  return std::move(*this);
}

El&& El::tab_index(int32_t index) && {
  focus_mut().tab_index = index;
  return std::move(*this);
}

El&& El::focus_group(bool enter_at_current) && {
  auto& spec = focus_mut();
  spec.group = true;
  spec.enter_at_current = enter_at_current;
  return std::move(*this);
}

El&& El::focus_current(bool on) && {
  focus_mut().current = on;
  return std::move(*this);
}

El&& El::focus_successor(std::string key) && {
  focus_mut().successor = std::move(key);
  return std::move(*this);
}

El&& El::keeps_focus() && {
  focus_mut().keeps_focus = true;
  return std::move(*this);
}

El&& El::set_key_handler(Callback<bool(states::States&, const edit::keys::KeyEvent&, tx::Tx&)> handler, bool release) && {
  (release ? focus_mut().on_key_up : focus_mut().key_handler) = std::move(handler);
  return std::move(*this);
}

El&& El::set_step(Callback<void(states::States&, int32_t, tx::Tx&)> handler) && {
  focus_mut().on_step = std::move(handler);
  return std::move(*this);
}

El&& El::set_jump(Callback<void(states::States&, bool, tx::Tx&)> handler) && {
  focus_mut().on_jump = std::move(handler);
  return std::move(*this);
}

El&& El::disabled(bool on) && {
  if (on || rare->a11y.disabled) rare.deref_mut().a11y.disabled = on;
  if (on) focus_mut().focusable = false;
  return std::move(*this);
}

// --- handlers ---

El&& El::set_press(TxHandler handler) && {
  handlers.deref_mut().press = std::move(handler);
  // A pressable group reads as a button; any other role was chosen on purpose and stays.
  if (std::string_view(role) == "group") role = "button";
  return std::move(*this);
}

El&& El::set_edit_accessor(Callback<edit::TextEdit&(states::States&)> accessor) && {
  if (rare->input) rare.deref_mut().input->edit_accessor = std::move(accessor);
  return std::move(*this);
}

El&& El::set_submit(Callback<void(states::States&, tx::Tx&)> submit) && {
  if (rare->input) rare.deref_mut().input->submit = std::move(submit);
  return std::move(*this);
}

El&& El::set_input_key(Callback<bool(states::States&, const edit::keys::KeyEvent&, tx::Tx&)> key) && {
  if (rare->input) rare.deref_mut().input->input_key = std::move(key);
  return std::move(*this);
}

}  // namespace vorn::el
