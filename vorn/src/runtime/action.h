#pragma once
// The runtime's queue of input actions and reports, run in order by the next frame; and the
// fold of a handler's leftover requests into the runtime's pending transaction.
//
// `Action` lists every kind of input the frame dispatches, in a fixed order: the frame turn and
// the dispatcher speak of an action by its position (`Action::index()`), so the order is part of
// the interface. Payloads hold what the runtime reads today; each grows with the dispatcher of its
// kind.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::el::tx { class Tx; }

namespace vorn::runtime::action {

using Point = std::array<float, 2>;

struct WindowFocus { bool focused = false; friend bool operator==(const WindowFocus&, const WindowFocus&) = default; };
// A physical key change; no key at all means every key was released (the window lost focus).
struct Physical { std::optional<uint32_t> key; friend bool operator==(const Physical&, const Physical&) = default; };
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
  bool had_previous = false, selecting = false;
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
// An element's laid-out rectangle (x, y, width, height) moved, in window coordinates.
struct LayoutRect {
  std::string key;
  std::array<float, 4> rect{};
  friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};
// The same in screen coordinates.
struct ScreenRect {
  std::string key;
  std::array<float, 4> rect{};
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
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
  std::pair<uint16_t, uint16_t> button{};
  friend bool operator==(const Press&, const Press&) = default;
};
struct DoublePress { std::string key; friend bool operator==(const DoublePress&, const DoublePress&) = default; };
struct Link { std::string key; uint32_t index = 0; friend bool operator==(const Link&, const Link&) = default; };
struct LinkSecondary {
  std::string key;
  uint32_t index = 0;
  Point local{};
  friend bool operator==(const LinkSecondary&, const LinkSecondary&) = default;
};
struct SecondaryPress {
  std::string key;
  Point local{}, window{};
  friend bool operator==(const SecondaryPress&, const SecondaryPress&) = default;
};
// A drag step on an element; the repeat of a held press carries the same record.
struct DragStep {
  std::string key;
  Point window{}, local{}, delta{};
  std::optional<std::array<int32_t, 2>> screen;  // device pixels, when the window origin is known
  std::pair<uint16_t, uint16_t> button{};
  bool repeat = false;
  friend bool operator==(const DragStep&, const DragStep&) = default;
};
struct Drag : DragStep {};
struct DragRepeat : DragStep {};
struct DragStart { std::string key; friend bool operator==(const DragStart&, const DragStart&) = default; };
enum class DragOutcome : uint8_t { Copied, Moved, Linked, Cancelled };
struct DragEnd {
  std::string key;
  DragOutcome outcome = DragOutcome::Cancelled;
  friend bool operator==(const DragEnd&, const DragEnd&) = default;
};
enum class FileEvent : uint8_t { Over = 0, Moved = 1, Dropped = 2, Left = 3 };
struct Files { FileEvent event = FileEvent::Over; friend bool operator==(const Files&, const Files&) = default; };
// A logical key to route; the key's own record joins with the key dispatcher.
struct Key {
  std::string name;
  bool repeat = false, stage = false;
  friend bool operator==(const Key&, const Key&) = default;
};
struct KeyUp { std::string name; friend bool operator==(const KeyUp&, const KeyUp&) = default; };
struct Wheel {
  std::vector<std::string> chain;
  std::array<float, 2> delta{};
  uint64_t gesture = 0;
  friend bool operator==(const Wheel&, const Wheel&) = default;
};
struct Gesture {
  std::vector<std::string> chain;
  uint32_t kind = 0;
  friend bool operator==(const Gesture&, const Gesture&) = default;
};
struct Ime { std::string text; friend bool operator==(const Ime&, const Ime&) = default; };
struct Paste {
  std::string content;
  std::optional<std::string> target;
  friend bool operator==(const Paste&, const Paste&) = default;
};
struct ClipboardReply {
  std::string content;
  uint64_t request = 0;
  friend bool operator==(const ClipboardReply&, const ClipboardReply&) = default;
};
// A file dialog's answer: a path (absent: cancelled) or an error text.
struct FileDialog {
  std::optional<std::string> path;
  std::optional<std::string> error;
  uint64_t request = 0;
  friend bool operator==(const FileDialog&, const FileDialog&) = default;
};
struct InputPointer { std::string key; Point local{}; friend bool operator==(const InputPointer&, const InputPointer&) = default; };
struct Blur { friend bool operator==(Blur, Blur) = default; };
struct A11y { std::string key; uint8_t kind = 0; friend bool operator==(const A11y&, const A11y&) = default; };

using Action = std::variant<WindowFocus, Physical, FocusPress, FocusHover, Dismiss, PointerMove, Hover, HoverChange,
                            SelectionChange, ScrollAtEnd, ScrollNearEnd, VisibleRows, LayoutRect, ScreenRect,
                            DrawnLayout, Visible, Press, DoublePress, Link, LinkSecondary, SecondaryPress, Drag,
                            DragRepeat, DragStart, DragEnd, Files, Key, KeyUp, Wheel, Gesture, Ime, Paste,
                            ClipboardReply, FileDialog, InputPointer, Blur, A11y>;

// The positions the frame turn tells apart.
inline constexpr size_t kWindowFocus = 0, kPhysical = 1, kHover = 6, kHoverChange = 7, kVisibleRows = 11,
                        kDrawnLayout = 14, kDragRepeat = 22, kDragEnd = 24, kFiles = 25, kKey = 26, kKeyUp = 27,
                        kWheel = 28, kIme = 30, kPaste = 31, kFileDialog = 33;

// Key, edit, paste and file-drag actions: routed against a freshly committed tree.
bool routed(const Action& action);
// Reports whose change commits under the "layout" cause rather than "input".
bool report(const Action& action);

using Instant = std::chrono::steady_clock::time_point;

struct Queued {
  Action action;
  // When the input arrived; absent for actions the runtime makes outside any input.
  std::optional<Instant> at;
};

// The arrival time of the input being handled on this thread; none outside input.
std::optional<Instant>& arrival();

class ActionQueue {
 public:
  // Appends `action`, stamped with the arrival time of the input being handled.
  void push(Action action) { entries.push_back({std::move(action), arrival()}); }
  // Appends an entry that already carries its stamp.
  void push_queued(Queued queued) { entries.push_back(std::move(queued)); }
  // Puts `front`, in order, before every queued entry.
  void prepend(std::vector<Queued> front);
  // Keeps, in order, only the entries for which `keep` holds.
  void retain(const std::function<bool(const Queued&)>& keep) { std::erase_if(entries, [&](const Queued& q) { return !keep(q); }); }
  bool empty() const { return entries.empty(); }
  bool holds(size_t kind) const;

  std::vector<Queued> entries;  // oldest first
};

// Moves every request left in `from` into `into`: lists are appended, flags or-ed, and a single
// request in `from` replaces the one in `into`.
void merge(el::tx::Tx& into, el::tx::Tx&& from);

}  // namespace vorn::runtime::action
