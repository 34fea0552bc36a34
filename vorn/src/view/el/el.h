#pragma once
// The element: the declarative value a view function builds every frame. Every builder takes
// the element (as an rvalue), changes one thing and hands the same element back, so view code
// reads as one chain starting at a constructor, and the chain builds the element where it stands
// instead of moving it from one builder to the next:
//
//   vorn::el::text("Save").padding(8).border(1, line).on_press<Model>([](Model& m) { m.save(); })
//
// A chain hands back a reference to its element: keep its result in an `El` (or pass it on),
// never in a reference, which would outlive a temporary the chain started from.
//
// What most elements set lives inline; every rarely set field sits in one shared copy-on-write
// part (`rare`, el_cold.h), and rare groups of the paint, handler and focus records in parts of
// their own. Each stays absent until first written and is shared, not copied, with the retained
// node made from the element.
//
// Fields that share a name with a builder carry a trailing underscore (`key_`, `label_`, ...).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vorn-layout/src/style/compact_style.h"
#include "vorn-motion/src/spring.h"
#include "vorn/src/view/el/a11y.h"
#include "base/src/cold.h"
#include "vorn/src/view/el/el_cold.h"
#include "vorn/src/view/el/element_key.h"
#include "vorn/src/view/el/drag_item.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/core/live_values/live_bound.h"
#include "vorn/src/view/el/owned.h"
#include "vorn/src/view/el/visual.h"
#include "vorn/src/core/handler_states/states.h"

namespace vorn::video { class Element; }
namespace vorn::native_surface { struct Presentation; }

// Defined in vorn/src/view/memo/memo.h, which holds elements itself.
namespace vorn::memo { struct Shared; struct Built; }
namespace vorn::el::text_spec { struct TextSpec; }
namespace vorn::el::focus { struct FocusSpec; }
namespace vorn::el::tx { class Tx; }
namespace vorn::shape { struct Shape; }
namespace vorn::edit { class TextEdit; }
namespace vorn::text { struct FontSpec; }
namespace vorn::text::span { struct Span; }
namespace vorn::edit::keys { struct KeyEvent; }

namespace vorn::el {

class AllChildren;

class El {
 public:
  using Style = vorn_layout::style::CompactStyle;

  // --- identity and structure ---
  // In this order so that everything dropping an element must look at (the children, the
  // strings' marks and every out-of-line part, the style's and the paint's included) sits in
  // its first four cache lines: dropping a tree reads those and never the rest. The key is held
  // in 16 bytes (element_key.h): every byte of the record is written when it is built and again
  // each time it moves.
  std::vector<El> children_;
  ElementKey key_;
  std::optional<std::string> label_;
  Rc<focus::FocusSpec> focus;
  cold::Cold<handler_set::Handlers> handlers;
  Rc<text_spec::TextSpec> text;  // present on text elements; written through cold::SharedBox rules
  Rc<memo::Shared> memo;
  Rc<memo::Built> memo_built;
  // Every field few elements set; reads answer the defaults while no element has written one.
  cold::Cold<ElCold> rare;
  Style style;
  visual::Visual visual;
  const char* role = "group";
  bool subtree_flag = false;
  // Which of `rare->flags` carry the help marks: the help stands for text that may be cut off
  // (shown only while it is), and the help tag prefers the space above the element.
  static constexpr size_t kHelpWhenCut = 7, kHelpAbove = 8;

  // Provided rather than defaulted: `El()` with a defaulted constructor is value-initialised,
  // which clears the whole record in one string store (slow to start on some processors) before
  // the member initialisers run, although every member has an initialiser of its own.
  El() {}
  // Out of line: a view moves each element two or three times on its way into its parent's
  // list, and the move inlined into every chain made the building loops larger and slower.
  El(El&&) noexcept;
  // Builders hand back the element they were called on, so `el = std::move(el).fill(c)` assigns
  // an element to itself, which leaves it as it is. The source may also live inside this element
  // (one of its children): it is taken out before this element's fields are released.
  El& operator=(El&& other) noexcept {
    if (this != &other) {
      El taken(std::move(other));
      std::destroy_at(this);
      std::construct_at(this, std::move(taken));
    }
    return *this;
  }
  El(const El&) = default;
  El& operator=(const El&) = default;
  ~El() = default;

  // --- memo (defined with the memo records) ---
  // Turns a memo element into a plain one in place: its content's children, then its own.
  void expand_memo();
  // The memo content's children first, then the element's own.
  AllChildren all_children() const;

  // --- identity, accessibility texts, children ---
  // Inline: nearly every element of a list is keyed, and a short key is a copy of a few bytes.
  El&& key(std::string_view key) && {
    key_.assign(key);  // copes with a view into the old key
    return std::move(*this);
  }
  El&& label(std::string_view label) &&;
  El&& help(std::string_view help) &&;  // empty: no help text
  // A temporary child is moved once, straight into the list; a named one is copied.
  El&& child(El&& child) &&;
  El&& child(const El& child) &&;
  El&& children(std::vector<El> children) &&;
  El&& children(std::optional<El> child) &&;
  El&& children(std::optional<std::array<El, 2>> pair) &&;
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<R>, El>
  El&& children(R&& range) && {
    memo_built.reset();
    if constexpr (std::ranges::sized_range<R>) children_.reserve(children_.size() + std::ranges::size(range));
    bool raised = false;
    for (auto&& item : range) {
      El el(std::forward<decltype(item)>(item));
      raised = raised || el.subtree_flag;
      children_.push_back(std::move(el));
    }
    subtree_flag = subtree_flag || raised;
    return std::move(*this);
  }

  // --- layout ---
  // Inline: nearly every element sets a size, and a points size on a hot style is two stores.
  El&& w(float v) && {
    style.set_width(layout_engine::Dim::points(v));
    return std::move(*this);
  }
  El&& h(float v) && {
    style.set_height(layout_engine::Dim::points(v));
    return std::move(*this);
  }
  El&& w_full() &&;
  El&& h_full() &&;
  El&& w_frac(float f) &&;
  El&& size(float width, float height) &&;
  El&& min_w(float v) &&;
  El&& min_h(float v) &&;
  El&& max_w(float v) &&;
  El&& padding(float v) &&;
  El&& px(float v) &&;
  El&& py(float v) &&;
  El&& pt(float v) &&;
  El&& pb(float v) &&;
  El&& pl(float v) &&;
  El&& pr(float v) &&;
  El&& mx(float v) &&;
  El&& mt(float v) &&;
  El&& mb(float v) &&;
  El&& ml(float v) &&;
  El&& mr(float v) &&;
  El&& gap(float v) &&;
  El&& grow(float v) &&;
  El&& pin(std::optional<float> left, std::optional<float> top, std::optional<float> right,
           std::optional<float> bottom) &&;
  El&& absolute(float x, float y) &&;

  // --- paint ---
  El&& border(float width, color::Color color) &&;
  El&& border_dash(float dash, float gap) &&;
  El&& box_shadow(Shadow shadow) &&;
  El&& shadow(float y, float blur, color::Color color) &&;
  El&& outline(float width, float offset, color::Color color) &&;
  El&& clip_rounded(float radius) &&;
  El&& shape(vorn::shape::Shape shape) &&;
  El&& linear_gradient(float angle, std::array<GradientStop, 3> stops) &&;
  El&& fill(color::Color color) &&;
  // All four corners; a radius that is not a finite number above 0 gives square corners.
  El&& radius(float radius) &&;
  // Painted over the fill while the pointer is over the element, and while it is pressed.
  El&& hover_color(color::Color color) &&;
  El&& press_color(color::Color color) &&;
  // Clamped to [0, 1]; a value that is not a number leaves the element opaque.
  El&& opacity(float opacity) &&;
  El&& color(color::Color color) &&;
  El&& press_scale(float scale) &&;
  El&& cursor(Cursor cursor) &&;
  El&& transition(const vorn_motion::transition::Transition& transition) &&;
  El&& motion(float duration, float bounce) &&;
  // A looping motion. A period that is not finite and above 0, or a delay that is not finite and
  // at least 0, cannot run: the loop is dropped with a "vorn: " line (printed once per process).
  El&& loop_motion(vorn_motion::looping::LoopSpec spec) &&;
  // The transition this element's children take when they leave, instead of their own.
  El&& child_transition(const vorn_motion::transition::Transition& transition) &&;

  // --- pointer ---
  // Delays in seconds before a hover change of an element that listens for hover is reported;
  // a delay that is not finite and at least 0 counts as 0.
  El&& hover_delays(float on, float off) &&;
  // The element takes hover for itself: its ancestors show none while the pointer is over it.
  El&& hover_alone() &&;
  // Every element with the same key lights up while the pointer is over any of them.
  El&& hover_with(std::string key) &&;
  // The curves the element's hover fades in and out with.
  El&& hover_transition(const vorn_motion::curve::Anim& on, const vorn_motion::curve::Anim& off) &&;
  // What dragging the element out of the window hands over; asked once the pointer has moved
  // `distance` points from the press (4 when not set; a distance that is not finite and at
  // least 0 is ignored).
  El&& drag_out(Callback<std::optional<drag_out::DragItem>(const states::StatesRef&)> source) &&;
  El&& drag_out_distance(float distance) &&;
  // The extra pointer buttons the element takes: bit 0 middle, bit 1 back, bit 2 forward, bit 3
  // any other.
  El&& canvas_buttons(uint8_t mask) &&;
  // Hit by the pointer even without handlers; with the role "button" a press target.
  El&& as_pointer_region() &&;
  // The pointer passes through the element and its descendants: hit testing skips them, so
  // presses reach whatever lies below, and keyboard focus does not reach them either.
  El&& pass_through() &&;

  // --- focus and accessibility ---
  El&& focusable(bool on) &&;
  // The on or off state a "switch" or "radio" tells assistive technology.
  El&& toggled(bool on) &&;
  El&& no_focus_ring() &&;
  El&& focus_highlight(color::Color color) &&;
  El&& default_button() &&;
  El&& disabled(bool on) &&;
  // Tab position: negative never a Tab stop, 0 in tree order after the positive ones.
  El&& tab_index(int32_t index) &&;
  // A focus group: its focusable descendants are one Tab stop, walked with the arrow keys;
  // `enter_at_current` sends focus entering the group to its current member and presses the
  // members that arrow keys reach.
  El&& focus_group(bool enter_at_current = false) &&;
  El&& focus_current(bool on) &&;  // the group's current member
  // The element (by key) that takes focus when this one leaves while holding or containing it.
  El&& focus_successor(std::string key) &&;
  El&& keeps_focus() &&;

  // --- text: each leaves an element without a text record unchanged, but for the layout part
  // of `elide` ---
  El&& font(const text::FontSpec& font) &&;
  El&& wrap() &&;
  // A wrapped paragraph does not end on a line of one word when the word before it can join
  // that line (headings and prose); without it lines break as a browser breaks them.
  El&& avoid_orphans() &&;
  // Not on text inputs. Mode 0 cuts the end; the others are read by measuring. Any other
  // element still gets flex shrink 1 and minimum width 0.
  El&& elide(uint8_t mode) &&;
  El&& truncate() &&;
  El&& max_lines(uint64_t n) &&;  // not on text inputs; 0: no limit
  El&& strike(uint32_t start, uint32_t end, std::optional<color::Color> color = std::nullopt) &&;
  El&& selectable(bool on) &&;  // not on text inputs or secure text
  // --- virtual lists: a stack of keyed rows built only near its viewport (estimate: the height
  // of a row not yet measured, in points), and rows produced on demand by a source ---
  El&& virtualize(float estimate) &&;
  El&& virtual_rows(Rc<virtual_rows::RowSource> source, std::optional<uint64_t> revision = std::nullopt) &&;
  // Text inputs only.
  El&& single_line() &&;
  El&& placeholder(std::string_view text, color::Color color) &&;
  // The caret of a text input and the selection of a text input or selectable text. Unset, they
  // follow the window's foreground (white when the window gives none, which suits dark pages
  // only), so a page on a light ground sets both.
  El&& caret_color(color::Color color) &&;
  El&& selection_color(color::Color color) &&;

  // --- text inputs: bring the text record in line with the input's document ---
  El&& sync_input_pills() &&;
  El&& sync_input_rich() &&;

  // --- handlers: each callback is written for the state type S it receives ---
  template <class S, class F>
  El&& on_press(F f) && {
    return std::move(*this).set_press(make_callback<void(states::States&, tx::Tx&)>(
        [f = std::move(f)](states::States& s, tx::Tx&) { f(s.get<S>()); }));
  }
  template <class S, class F>
  El&& on_press_tx(F f) && {
    return std::move(*this).set_press(make_callback<void(states::States&, tx::Tx&)>(
        [f = std::move(f)](states::States& s, tx::Tx& t) { f(s.get<S>(), t); }));
  }
  template <class S, class F>
  El&& on_double_press_tx(F f) && {
    handlers.deref_mut().double_press = make_callback<void(states::States&, tx::Tx&)>(
        [f = std::move(f)](states::States& s, tx::Tx& t) { f(s.get<S>(), t); });
    return std::move(*this);
  }
  template <class S, class F>
  El&& on_drag(F f) && {
    handlers.deref_mut().drag = make_callback<void(states::States&, Drag&, tx::Tx&)>(
        [f = std::move(f)](states::States& s, Drag& d, tx::Tx& t) { f(s.get<S>(), d, t); });
    return std::move(*this);
  }
  // Text inputs only; elsewhere the callback is dropped and the element is unchanged.
  template <class S, class F>
  El&& on_edit(F f) && {
    if (!rare->input) return std::move(*this);
    return std::move(*this).set_edit_accessor(make_callback<edit::TextEdit&(states::States&)>(
        [f = std::move(f)](states::States& s) -> edit::TextEdit& { return f(s.get<S>()); }));
  }
  template <class S, class F>
  El&& on_submit(F f) && {
    if (!rare->input) return std::move(*this);
    return std::move(*this).set_submit(make_callback<void(states::States&, tx::Tx&)>(
        [f = std::move(f)](states::States& s, tx::Tx& t) { f(s.get<S>(), t); }));
  }
  template <class S, class F>
  El&& on_input_key(F f) && {
    if (!rare->input) return std::move(*this);
    return std::move(*this).set_input_key(
        make_callback<bool(states::States&, const edit::keys::KeyEvent&, tx::Tx&)>(
            [f = std::move(f)](states::States& s, const edit::keys::KeyEvent& k, tx::Tx& t) {
              return f(s.get<S>(), k, t);
            }));
  }

  // Key presses and releases while the element or a descendant has focus; true takes the key.
  template <class S, class F>
  El&& on_key(F f) && {
    return std::move(*this).set_key_handler(key_callback<S>(std::move(f)), false);
  }
  template <class S, class F>
  El&& on_key_up(F f) && {
    return std::move(*this).set_key_handler(key_callback<S>(std::move(f)), true);
  }
  // Step keys (arrows +1/-1, page keys +10/-10) and Home/End while the element has focus.
  template <class S, class F>
  El&& on_step(F f) && {
    return std::move(*this).set_step(make_callback<void(states::States&, int32_t, tx::Tx&)>(
        [f = std::move(f)](states::States& s, int32_t step, tx::Tx& t) { f(s.get<S>(), step, t); }));
  }
  template <class S, class F>
  El&& on_jump(F f) && {
    return std::move(*this).set_jump(make_callback<void(states::States&, bool, tx::Tx&)>(
        [f = std::move(f)](states::States& s, bool to_end, tx::Tx& t) { f(s.get<S>(), to_end, t); }));
  }

  // The handler slots behind the templates above.
  El&& set_press(TxHandler handler) &&;
  El&& set_edit_accessor(Callback<edit::TextEdit&(states::States&)> accessor) &&;
  El&& set_submit(Callback<void(states::States&, tx::Tx&)> submit) &&;
  El&& set_input_key(Callback<bool(states::States&, const edit::keys::KeyEvent&, tx::Tx&)> key) &&;
  El&& set_key_handler(Callback<bool(states::States&, const edit::keys::KeyEvent&, tx::Tx&)> handler, bool release) &&;
  El&& set_step(Callback<void(states::States&, int32_t, tx::Tx&)> handler) &&;
  El&& set_jump(Callback<void(states::States&, bool, tx::Tx&)> handler) &&;

  // Sets one rare field, making or copying the rare part only when the value differs from what
  // the element holds: writing a default to an element without a rare part leaves it without one.
  template <class T, class V>
  void set_rare(T ElCold::*field, V&& value) {
    if (rare.get().*field == value) return;
    rare.deref_mut().*field = std::forward<V>(value);
  }

  // Writable focus record: created with defaults, or copied first when shared.
  focus::FocusSpec& focus_mut();
  template <class S, class F>
  static Callback<bool(states::States&, const edit::keys::KeyEvent&, tx::Tx&)> key_callback(F f) {
    return make_callback<bool(states::States&, const edit::keys::KeyEvent&, tx::Tx&)>(
        [f = std::move(f)](states::States& s, const edit::keys::KeyEvent& k, tx::Tx& t) { return f(s.get<S>(), k, t); });
  }
  // Writable text record, copied first when shared; only on elements that have one.
  text_spec::TextSpec& text_mut();
};

// The children of an element with its memo content's first, as one sequence of (index, child).
class AllChildren {
 public:
  AllChildren(std::span<const El> first, std::span<const El> second) : first_(first), second_(second) {}

  class iterator {
   public:
    using value_type = std::pair<size_t, const El&>;
    iterator(const AllChildren* all, size_t at) : all_(all), at_(at) {}
    value_type operator*() const { return {at_, (*all_)[at_]}; }
    iterator& operator++() { ++at_; return *this; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

   private:
    const AllChildren* all_;
    size_t at_;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }
  size_t size() const { return first_.size() + second_.size(); }
  const El& operator[](size_t i) const { return i < first_.size() ? first_[i] : second_[i - first_.size()]; }
  // Skips ahead: the n-th child, absent past the end.
  const El* nth(size_t n) const { return n < size() ? &(*this)[n] : nullptr; }

 private:
  std::span<const El> first_, second_;
};

// Constructors. `group` is inline: views call it for most of their elements.
inline El group() { return El(); }
El text(std::string text);
// A wrapping text styled by `spans`; spans that overlap or run out of order are flattened.
El rich(std::string text, std::vector<text::span::Span> spans);
// A text box showing its own copy of `document` (sharing its history) in the given font.
El text_input(const edit::TextEdit& document, const text::FontSpec& font);
El icon(const IconRecord& icon, float size);
El canvas(vorn::shape::Shape shape);
El spacer();
// A video's picture as the box's content, placed as `shown` says (fit and centred by default);
// an audio element (no picture). The element is the model's handle (video/element.h), kept
// across views so that playback goes on.
El video(const video::Element& element);
El video(const video::Element& element, const native_surface::Presentation& shown);
El audio(const video::Element& element);

}  // namespace vorn::el
