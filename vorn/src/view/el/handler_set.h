#pragma once
// The element's handler record: which callbacks run when it is pressed, dragged, hovered or laid
// out. Every callback is a shared, type-erased function object; a handler is written for one
// concrete state type and reaches it through `States` when it runs.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/core/callback/callback.h"
#include "vorn/src/text/clipboard/content.h"
#include "vorn/src/services/cursor/cursor.h"
#include "vorn/src/view/el/drag_outcome.h"
#include "vorn/src/view/el/owned.h"
#include "vorn/src/services/input_facts/physical_input.h"

namespace vorn::states { class States; class StatesRef; }
namespace vorn::el::tx { class Tx; }
namespace vorn::live { struct Source; }
namespace vorn::input::canvas_input { struct CanvasInput; }
namespace vorn::drag_out { struct DragItem; }
namespace vorn::el::drop { struct DropSpec; }
namespace vorn::runtime::selectable::text_selection { struct TextSelection; }

namespace vorn::el {

enum class Phase : uint8_t { Down, Move, Up };
const char* phase_name(Phase phase);  // "Down", "Move", "Up"

// One drag as its handler sees it; the same record is passed on every call of that drag. Points
// are window points unless named local (relative to the element's box).
struct Drag {
  std::optional<std::array<int32_t, 2>> screen_point;  // device pixels, once the window's origin is known
  std::array<float, 2> local{};
  std::array<float, 2> size{};   // the element's laid-out size at the press
  std::array<float, 2> start{};  // `local` at the press
  std::array<float, 2> delta{};  // from the press point
  float value = 0;               // the handler's own number, kept for the whole drag
  uint32_t clicks = 0;           // the click count of the press
  std::array<float, 2> point{};
  uint8_t cancelled = 0;
  Phase phase = Phase::Down;
  friend bool operator==(const Drag&, const Drag&) = default;
};

// Pointer cursor kinds; other values fall back to the arrow.
using Cursor = cursor::Cursor;

using TxHandler = Callback<void(states::States&, tx::Tx&)>;
using DragHandler = Callback<void(states::States&, Drag&, tx::Tx&)>;
// A flag handed to the handler: hovered, visible, focused, at the end.
using FlagHandler = Callback<void(states::States&, bool, tx::Tx&)>;
// Local point then window point (local x, local y, window x, window y).
using PointsHandler = Callback<void(states::States&, std::array<float, 4>, tx::Tx&)>;
// A rectangle (x, y, width, height), window points.
using RectHandler = Callback<void(states::States&, std::array<float, 4>, tx::Tx&)>;
// Reports whose handler gets no transaction: it can change the model, not ask for effects.
using BareFlagHandler = Callback<void(states::States&, bool)>;
using BareRectHandler = Callback<void(states::States&, std::array<float, 4>)>;
// Pasted content; true when the handler took it.
using PasteHandler = Callback<bool(states::States&, const clipboard::content::ClipboardContent&, tx::Tx&)>;
// A raw physical key offered to the focused element before routing; true consumes it.
using PhysicalKeyHandler = Callback<bool(states::States&, input::physical_input::PhysicalInput, tx::Tx&)>;

// A change of an element's text selection as its handler sees it.
struct SelectionReport {
  // Absent: the element's selection was cleared. Shared, never changed once built.
  std::shared_ptr<const runtime::selectable::text_selection::TextSelection> selection;
  bool had_previous = false;  // a selection of this element had been reported before
  bool selecting = false;     // a pointer selection drag is still in progress
  friend bool operator==(const SelectionReport&, const SelectionReport&) = default;
};

struct PasteFn {
  PasteHandler callback;
  uint8_t flags = 0;
  static constexpr uint8_t kAllForms = 1;  // takes images and files as well as text
  friend bool operator==(const PasteFn&, const PasteFn&) = default;
};

// A modal's dismiss handler, and whether a press outside the modal dismisses it.
struct ModalSpec {
  TxHandler callback;
  uint8_t flags = 0;
  static constexpr uint8_t kDismissOnOutsidePress = 1;
  friend bool operator==(const ModalSpec&, const ModalSpec&) = default;
};

namespace handler_set {

struct Handlers {
  // Every pressable element makes one: from a per-thread pool (base/src/block_pool.h).
  static constexpr bool kPooledRc = true;

  // Provided, as El's is: the first handler an element sets makes this record, and a defaulted
  // constructor would have it cleared whole before every member initialises itself anyway.
  Handlers() {}

  std::optional<Cursor> cursor;
  std::optional<float> drag_threshold;  // points; 4 when absent
  std::optional<float> press_scale;
  std::array<float, 2> hover_pair{};
  std::optional<PasteFn> paste;  // the window's paste handler, on its root element
  FlagHandler window_focus;      // on the window's root element
  std::optional<ModalSpec> modal;
  TxHandler press;
  TxHandler double_press;
  PointsHandler secondary_press;
  TxHandler hover;
  FlagHandler hover_change;
  PointsHandler pointer_move_local;
  Owned<input::canvas_input::CanvasInput> canvas_input;
  DragHandler drag;
  Callback<std::optional<drag_out::DragItem>(const states::StatesRef&)> drag_out;
  TxHandler drag_start;
  Callback<void(states::States&, drag_out::DragOutcome, tx::Tx&)> drag_end;
  Owned<drop::DropSpec> drop;
  BareFlagHandler scroll_at_end;
  // With the element's own threshold in points; the larger of it and the element's applies.
  std::optional<std::pair<BareFlagHandler, float>> scroll_near_end;
  // The visible rows [start, end) of a virtual list; answers whether it took them.
  Callback<bool(states::States&, uint32_t, uint32_t)> visible_rows;
  RectHandler layout;            // every move of the laid-out rectangle
  BareRectHandler layout_shifted;  // the newest rectangle per frame, shifted by the content offset
  RectHandler drawn_layout;
  FlagHandler visible;
  std::shared_ptr<live::Source> live_source;
  // An assistive technology's increment (+1) or decrement (-1).
  Callback<void(states::States&, int32_t, tx::Tx&)> a11y_step;
  // Copying a selection whose ends both lie in this element: a text returned replaces the copy.
  Callback<std::optional<std::string>(const runtime::selectable::text_selection::TextSelection&)> copy_hook;
  Callback<void(states::States&, const SelectionReport&, tx::Tx&)> selection_change;
  PhysicalKeyHandler physical_key;

  // Plain values by value, callbacks by identity.
  friend bool operator==(const Handlers&, const Handlers&) = default;
};

}  // namespace handler_set
}  // namespace vorn::el
