#pragma once
// The runtime's queue of input actions and reports, run in order by the next frame; and the
// fold of a handler's leftover requests into a longer-lived transaction.
//
// `Action` lists every kind of input the frame dispatches, in a fixed order: the frame turn and
// the dispatcher speak of an action by its position (`Action::index()`), so the order is part of
// the interface. Producers only build the value and queue it; nothing is dispatched where the
// input arrives. Every record is moved, never copied, on its way to the dispatcher.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/src/text/clipboard/content.h"
#include "vorn/src/text/clipboard/purpose.h"
#include "vorn/src/text/edit/ime.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/el/canvas_input.h"
#include "vorn/src/view/el/drag_outcome.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/services/input_facts/physical_input.h"
#include "vorn/src/services/input_facts/time.h"
#include "vorn/src/engine/runtime/input/a11y_act.h"
#include "vorn/src/engine/runtime/input/file_event.h"
#include "vorn/src/engine/runtime/input/physical_fallback.h"
#include "vorn/src/engine/runtime/selection/selectable/held.h"

namespace vorn::el::tx { class Tx; }

namespace vorn::runtime::action {

using Point = std::array<float, 2>;
using Button = std::pair<uint16_t, uint16_t>;  // (button kind, button number); (0, 0) primary
using drag_out::DragOutcome;

struct WindowFocus { bool focused = false; friend bool operator==(const WindowFocus&, const WindowFocus&) = default; };
// A physical key change; the fallback travels with one that came from a real key event.
struct Physical {
  std::optional<physical_dispatch::Fallback> fallback;
  input::physical_input::PhysicalInput input;
  friend bool operator==(const Physical&, const Physical&) = default;
};
struct FocusPress { std::optional<std::string> key; friend bool operator==(const FocusPress&, const FocusPress&) = default; };
struct FocusHover { std::optional<std::string> key; friend bool operator==(const FocusHover&, const FocusHover&) = default; };
struct Dismiss { std::string key; friend bool operator==(const Dismiss&, const Dismiss&) = default; };
struct PointerMove {
  std::string key;
  Point local{}, window{};
  friend bool operator==(const PointerMove&, const PointerMove&) = default;
};
struct Hover { std::string key; friend bool operator==(const Hover&, const Hover&) = default; };
struct HoverChange {
  std::string key;
  bool hovered = false;
  friend bool operator==(const HoverChange&, const HoverChange&) = default;
};
struct SelectionChange {
  std::string key;
  el::SelectionReport report;
  friend bool operator==(const SelectionChange&, const SelectionChange&) = default;
};
struct ScrollAtEnd { std::string key; bool at_end = false; friend bool operator==(const ScrollAtEnd&, const ScrollAtEnd&) = default; };
struct ScrollNearEnd { std::string key; bool beyond = false; friend bool operator==(const ScrollNearEnd&, const ScrollNearEnd&) = default; };
// The visible rows [first, end) of a virtual list changed.
struct VisibleRows {
  std::string key;
  std::pair<uint32_t, uint32_t> rows{};
  friend bool operator==(const VisibleRows&, const VisibleRows&) = default;
};
// An element's laid-out rectangle (x, y, width, height) moved, in window points with the scroll
// offsets of enclosing viewports applied; every move reaches the handler.
struct LayoutTx {
  std::string key;
  std::array<float, 4> rect{};
  friend bool operator==(const LayoutTx&, const LayoutTx&) = default;
};
// The same report for the second layout slot, shifted by the runtime's content offset.
struct Layout {
  std::string key;
  std::array<float, 4> rect{};
  friend bool operator==(const Layout&, const Layout&) = default;
};
// The rectangle an element was drawn at moved; `flag` is the runtime's own and reaches no handler.
struct DrawnLayout {
  std::string key;
  std::array<float, 4> rect{};
  bool flag = false;
  friend bool operator==(const DrawnLayout&, const DrawnLayout&) = default;
};
struct Visible { std::string key; bool visible = false; friend bool operator==(const Visible&, const Visible&) = default; };
struct Press {
  std::string key;
  Button button{};
  friend bool operator==(const Press&, const Press&) = default;
};
struct DoublePress { std::string key; friend bool operator==(const DoublePress&, const DoublePress&) = default; };
struct Link { std::string key; uint32_t index = 0; friend bool operator==(const Link&, const Link&) = default; };
struct LinkSecondary {
  std::string key;
  uint32_t index = 0;
  Point local{}, window{};
  friend bool operator==(const LinkSecondary&, const LinkSecondary&) = default;
};
struct SecondaryPress {
  std::string key;
  Point local{}, window{};
  friend bool operator==(const SecondaryPress&, const SecondaryPress&) = default;
};
// A drag step on an element, and the button that follows the drag record: the primary button
// for drags a primary press began, else the pressed one.
struct DragStep {
  std::string key;
  el::Drag drag;
  Button button{};
  friend bool operator==(const DragStep&, const DragStep&) = default;
};
struct Drag : DragStep {};
// The press-repeat deadline of a held drag press passed.
struct DragRepeat : DragStep {};
struct DragStart { std::string key; friend bool operator==(const DragStart&, const DragStart&) = default; };
struct DragEnd {
  std::string key;
  DragOutcome outcome = DragOutcome::Cancelled;
  friend bool operator==(const DragEnd&, const DragEnd&) = default;
};
struct Files { drop_dispatch::FileEvent event; friend bool operator==(const Files&, const Files&) = default; };
// A logical key to route; `stage` routes it through the component playground's stage.
struct Key {
  edit::keys::KeyEvent event;
  bool repeat = false, stage = false;
  friend bool operator==(const Key&, const Key&) = default;
};
struct KeyUp { edit::keys::KeyEvent event; friend bool operator==(const KeyUp&, const KeyUp&) = default; };
using input::canvas_input::WheelEvent;
struct Wheel {
  std::vector<std::string> chain;  // the element under the pointer, then each wheel-handling ancestor
  WheelEvent event;
  uint64_t gesture = 0;
  friend bool operator==(const Wheel&, const Wheel&) = default;
};
struct Gesture {
  std::vector<std::string> chain;
  uint32_t kind = 0;  // 0 magnify, 1 rotate, 2 smart magnify
  float amount = 0;   // magnify and rotate
  Point point{};
  uint8_t phase = 0;  // magnify and rotate
  friend bool operator==(const Gesture&, const Gesture&) = default;
};
struct Ime {
  edit::ime::Ime event;
  friend bool operator==(const Ime& a, const Ime& b);
};
struct Paste {
  clipboard::content::ClipboardContent content;
  clipboard::Purpose purpose;
  friend bool operator==(const Paste&, const Paste&) = default;
};
struct ClipboardReply {
  clipboard::content::ClipboardContent content;
  uint64_t request = 0;
  friend bool operator==(const ClipboardReply&, const ClipboardReply&) = default;
};
// A file dialog's answer: a path (absent: the user cancelled) or an error with its message.
struct FileDialog {
  file_dialog::FileDialogResult answer;
  uint64_t request = 0;
  friend bool operator==(const FileDialog&, const FileDialog&) = default;
};
struct InputPointer { std::string key; Point local{}; friend bool operator==(const InputPointer&, const InputPointer&) = default; };
struct Blur { friend bool operator==(Blur, Blur) = default; };
struct A11y { a11y_actions::A11yAct act; friend bool operator==(const A11y&, const A11y&) = default; };

using Action = std::variant<WindowFocus, Physical, FocusPress, FocusHover, Dismiss, PointerMove, Hover, HoverChange,
                            SelectionChange, ScrollAtEnd, ScrollNearEnd, VisibleRows, LayoutTx, Layout, DrawnLayout,
                            Visible, Press, DoublePress, Link, LinkSecondary, SecondaryPress, Drag, DragRepeat,
                            DragStart, DragEnd, Files, Key, KeyUp, Wheel, Gesture, Ime, Paste, ClipboardReply,
                            FileDialog, InputPointer, Blur, A11y>;
static_assert(std::variant_size_v<Action> == 37);

// The position of payload T in Action, so that a switch over `Action::index()` names its cases
// and stays right when a payload is added.
template <class T, class... Ts>
constexpr size_t position_in(const std::variant<Ts...>*) {
  constexpr bool same[] = {std::is_same_v<T, Ts>...};
  for (size_t i = 0; i < sizeof...(Ts); ++i)
    if (same[i]) return i;
  return sizeof...(Ts);
}
template <class T>
inline constexpr size_t index_of = position_in<T>(static_cast<const Action*>(nullptr));

// Positions the frame turn and the dispatcher tell apart.
inline constexpr size_t kWindowFocus = index_of<WindowFocus>, kPhysical = index_of<Physical>,
                        kHover = index_of<Hover>, kHoverChange = index_of<HoverChange>,
                        kSelectionChange = index_of<SelectionChange>, kVisibleRows = index_of<VisibleRows>,
                        kDrawnLayout = index_of<DrawnLayout>, kPress = index_of<Press>,
                        kDragRepeat = index_of<DragRepeat>, kDragStart = index_of<DragStart>,
                        kDragEnd = index_of<DragEnd>, kFiles = index_of<Files>, kKey = index_of<Key>,
                        kKeyUp = index_of<KeyUp>, kWheel = index_of<Wheel>, kIme = index_of<Ime>,
                        kPaste = index_of<Paste>, kFileDialog = index_of<FileDialog>;

// The variant's name ("Press", "Files").
const char* name(const Action& action);
// The key path of the element the action names; empty for actions that name none.
std::string key_of(const Action& action);

// Key, edit, paste and file-drag actions: routed against a freshly committed tree.
bool routed(const Action& action);
// Reports whose change commits under the "layout" cause rather than "input".
bool report(const Action& action);

using Instant = input::time::Instant;

struct Queued {
  Action action;
  // When the input arrived; absent for actions the runtime makes outside any input.
  std::optional<Instant> at;
};

class ActionQueue {
 public:
  // Appends `action`, stamped with the arrival time of the input being handled.
  void push(Action action) { entries.push_back({std::move(action), input::time::current()}); }
  // Appends an entry that already carries its stamp.
  void push_queued(Queued queued) { entries.push_back(std::move(queued)); }
  // `push` for each, in order.
  void extend(std::vector<Action> actions);
  // Puts `front`, in order, before every queued entry.
  void prepend(std::vector<Queued> front);
  // Takes the entry at `at` out; `at` must name an entry.
  Queued remove(size_t at);
  // Keeps, in order, only the entries for which `keep` holds.
  void retain(const std::function<bool(const Queued&)>& keep) { std::erase_if(entries, [&](const Queued& q) { return !keep(q); }); }
  // A report producer's coalescing: drops every waiting `T` for `key`, so that the report it is
  // about to push is the only one of its kind for that element.
  template <class T>
  void coalesce(const std::string& key) {
    retain([&](const Queued& q) {
      const T* same = std::get_if<T>(&q.action);
      return !same || same->key != key;
    });
  }
  bool empty() const { return entries.empty(); }
  bool holds(size_t kind) const;

  std::vector<Queued> entries;  // oldest first
};

// Slots the drag-out outcomes the platform reported since the last frame into the taken queue: an
// outcome belongs to the oldest drag-out still in flight, so a start that finds drag-outs in
// flight is preceded by their ends; outcomes left over go at the end. `in_flight` counts the
// drag-outs started whose end is not queued yet, and is kept up to date.
std::vector<Queued> order_drag_ends(std::vector<Queued> taken,
                                    std::vector<std::pair<std::string, DragOutcome>> outcomes, size_t& in_flight);

// Folds the requests left in `from` into `into` as if one handler had made `into`'s requests and
// then `from`'s: lists are appended, flags or-ed, a single request in `from` replaces the one in
// `into`. Context fields (what a transaction is opened with for its handler to read) are never
// carried over.
void merge(el::tx::Tx& into, el::tx::Tx&& from);

}  // namespace vorn::runtime::action
