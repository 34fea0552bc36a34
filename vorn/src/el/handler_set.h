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

#include "vorn/src/callback/callback.h"
#include "vorn/src/el/owned.h"

namespace vorn::states { class States; class StatesRef; }
namespace vorn::el::tx { class Tx; }
namespace vorn::live { struct Source; }
namespace vorn::input::canvas_input { struct CanvasInput; }
namespace vorn::drag_out { struct DragItem; }
namespace vorn::pixels { class Pixels; }
namespace vorn::el::drop { struct DropSpec; }

namespace vorn::el {

enum class Phase : uint8_t { Down, Move, Up };
const char* phase_name(Phase phase);  // "Down", "Move", "Up"

// One drag as its handler sees it; the same record is passed on every call of that drag.
struct Drag {
  Phase phase = Phase::Down;
  float dx = 0;
  float value = 0;  // the handler's own number, kept for the whole drag
  bool cancelled = false;
};

// Pointer cursor kinds; other values fall back to the arrow.
struct Cursor {
  static constexpr uint8_t kArrow = 0, kPointingHand = 1, kText = 2, kOpenHand = 3, kClosedHand = 4,
                           kNotAllowed = 5, kResizeLeftRight = 7, kResizeUpDown = 8, kCrosshair = 9,
                           kImage = 11;
  uint8_t kind = kArrow;
  std::shared_ptr<pixels::Pixels> image;  // only for kImage
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

using TxHandler = Callback<void(states::States&, tx::Tx&)>;
using DragHandler = Callback<void(states::States&, Drag&, tx::Tx&)>;
using AnyHandler = Callback<void(states::States&, tx::Tx&)>;

struct PasteFn {
  Callback<void(states::States&, const std::string&, tx::Tx&)> callback;
  uint8_t flags = 0;
  friend bool operator==(const PasteFn&, const PasteFn&) = default;
};

struct ModalSpec {
  TxHandler callback;
  uint8_t flags = 0;
  friend bool operator==(const ModalSpec&, const ModalSpec&) = default;
};

namespace handler_set {

struct Handlers {
  std::optional<Cursor> cursor;
  std::optional<float> drag_threshold;  // points; 4 when absent
  std::optional<float> press_scale;
  std::array<float, 2> hover_pair{};
  std::optional<PasteFn> paste;
  AnyHandler window_focus;
  std::optional<ModalSpec> modal;
  TxHandler press;
  TxHandler double_press;
  AnyHandler secondary_press;
  AnyHandler hover;
  AnyHandler hover_change;
  AnyHandler pointer_move_local;
  Owned<input::canvas_input::CanvasInput> canvas_input;
  DragHandler drag;
  Callback<std::optional<drag_out::DragItem>(const states::StatesRef&)> drag_out;
  AnyHandler drag_start;
  AnyHandler drag_end;
  Owned<drop::DropSpec> drop;
  AnyHandler extra_a;
  std::optional<std::pair<AnyHandler, float>> extra_with_number;
  AnyHandler extra_b;
  AnyHandler layout;
  AnyHandler extra_c;
  AnyHandler drawn_layout;
  AnyHandler visible;
  std::shared_ptr<live::Source> live_source;
  AnyHandler extra_d;
  Callback<std::optional<std::string>(const std::vector<std::string>&)> copy_formatter;
  AnyHandler selection_change;

  // Plain values by value, callbacks by identity.
  friend bool operator==(const Handlers&, const Handlers&) = default;
};

}  // namespace handler_set
}  // namespace vorn::el
