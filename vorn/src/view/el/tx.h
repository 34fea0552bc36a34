#pragma once
// The transaction: what a handler, the poll function or an application update asks of the
// runtime. Nothing acts on the window directly; requests are queued here in call order and
// carried out by the runtime, in one place, after the code that received the transaction returns.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/spring.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/text/clipboard/write.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/services/input_facts/physical_input.h"
#include "vorn/src/services/input_facts/time.h"
#include "vorn/src/services/open_url/open_url.h"
#include "vorn/src/core/rewind/rewind.h"

namespace vorn::states { class States; }
namespace vorn::runtime::selectable::text_selection { struct TextSelection; }

namespace vorn::el::tx {

struct WakeDelay {
  uint64_t seconds = 0;
  uint32_t nanos = 0;
  friend bool operator==(const WakeDelay&, const WakeDelay&) = default;
};

// Ordered requests to the window; a stronger one already queued is never weakened.
enum class WindowRequest : uint8_t { Close = 1, Quit = 2 };

// How the runtime treats a queued link.
enum class LinkKind : uint8_t {
  Web = 0,             // passed the web-link check
  SystemSettings = 1,  // the fixed accessibility-settings address, opened by the system
};

struct QueuedLink {
  std::string link;
  LinkKind kind = LinkKind::Web;
  friend bool operator==(const QueuedLink&, const QueuedLink&) = default;
};

struct PageScroll {
  std::string key;
  int32_t pages = 0;  // positive toward the end
  friend bool operator==(const PageScroll&, const PageScroll&) = default;
};

struct PopupRequest {
  popup_menu::PopupMenu menu;
  popup_menu::PopupAnchor anchor;
  // Called once with the picked entry's value, or none when the menu was dismissed.
  Callback<void(states::States&, const std::optional<std::string>&, class Tx&)> on_pick;
};

// The system settings pane that grants the accessibility permission.
inline constexpr std::string_view kAccessibilitySettingsLink =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

class Tx {
 public:
  // The view must be rebuilt: state the view reads has changed.
  bool changed = false;
  // The window had a text selection when the transaction opened (cmd+c is then the runtime's).
  bool has_text_selection = false;
  // What was selected when the transaction opened; shared and never changed.
  std::shared_ptr<const runtime::selectable::text_selection::TextSelection> selection;

  std::vector<WakeDelay> wakes;
  std::optional<WindowRequest> window_request;
  std::vector<QueuedLink> links;
  std::vector<PageScroll> page_scrolls;
  std::vector<runtime::reveal::ScrollReveal> reveals;
  std::vector<runtime::scroll_offset::ScrollRequest> scroll_requests;
  // Element keys whose elements stay put on screen across the commit that follows (each is held
  // at its distance from the top of its scroll viewport); a later key for the same viewport wins.
  std::vector<std::string> keep_keys;
  std::vector<playground::Request> playground_requests;
  // The pending copy; a later copy in the same transaction replaces it.
  std::optional<clipboard::ClipboardWrite> clipboard_write;
  std::vector<PopupRequest> popups;  // in the order asked; the window shows them one at a time
  // The text that came with a global-shortcut firing; set only while its handler runs.
  std::optional<std::string> shortcut_text;

  // --- requests the runtime latches or answers after the code that got the transaction ---
  std::vector<PickRead> pick_reads;
  std::vector<std::pair<std::string, std::string>> text_flights;  // (departing, landing) selectors
  std::vector<std::pair<std::string, std::string>> text_origins;
  std::vector<std::string> file_paths;
  std::optional<SelectRequest> select_request;
  uint8_t theme = kNoTheme;                    // 0 light, 1 dark
  uint8_t text_rendering = kNoTextRendering;   // glyph weighting: 0 off, 1 on
  std::optional<std::pair<std::string, std::string>> font_families;  // sans, mono
  bool clear_focus = false;
  std::optional<std::string> title;
  std::vector<std::string> memo_evictions;  // key-path prefixes; the runtime's own
  // Viewports stuck to their end count as stuck whatever the user scrolled; with either re-anchor
  // flag, a virtual list whose keys came back unchanged re-anchors its first visible row too.
  bool force_stick = false;
  std::array<bool, 2> re_anchor{};

  // --- how the commit that follows moves (read by apply) ---
  bool snap = false;              // jump to the new state as the first commit does
  bool instant = false;           // nothing of this commit moves
  bool no_layout_motion = false;  // no travel, slides, reorder or animated window height
  bool moving_only = false;       // nodes at rest get no travel
  std::optional<vorn_motion::spring::Spring> spring;        // geometry spring for every node
  std::optional<vorn_motion::spring::Spring> paint_spring;  // colour spring for every node
  std::optional<vorn_motion::curve::Anim> curve;            // travel and commit curve for every node
  // Matched elements and stick-to-bottom viewports in the commit that follows.
  bool fly_matched = false;  // matched travels draw unclipped, as flying
  bool hold_end = false;     // stuck viewports hold their end once
  // --- requests the frame turn latches (window state, clipboard, dialogs, marks for the commit) ---
  bool minimize = false, toggle_maximized = false, toggle_full_screen = false;
  bool clipboard_clear = false;  // clear the clipboard (after any write queued before it)
  bool paste = false;                  // paste the clipboard into the focused text input
  std::vector<ClipboardRead> clipboard_reads;
  std::vector<FileDialogCall> file_dialogs;
  std::optional<bool> srgb_blending;
  // A tape for the runtime to record into from now on, in place of the one it holds; an inner
  // none stops recording. The tape lives on with its other holders.
  std::optional<std::optional<rewind::Rewind>> rewind;
  std::optional<WindowFrameRequest> window_frame;
  // (`spring` above is also the window-frame request's spring.)
  std::vector<BottomRequest> bottom_requests;
  std::optional<std::vector<std::string>> trace_events;  // present only while something records
  std::optional<std::vector<TraceChannel>> trace_channels;
  bool settle = false;             // the commit settles at once
  std::array<bool, 2> relayout_only{};  // relayout-only marks, by relayout mode
  // The select request came from a selection-change handler (travels with `select_request`).
  bool select_from_change = false;
  // Synthetic key events to route in the next frame, in request order.
  std::vector<edit::keys::KeyEvent> synthetic_keys;

  // --- context: what the transaction is opened with, or what the dispatcher puts in before a
  // handler runs, for the handler to read. Inputs, not requests: the fold never carries them. ---
  std::optional<input::time::Instant> arrival;  // when the input being handled arrived
  input::physical_input::Modifiers modifiers;
  uint8_t physical_code = input::physical_input::code::kNone;  // of the key being routed
  uint32_t modifiers_word = 0;                                  // the window's raw modifier bits
  bool repeat = false;                                          // a press-repeat tick, or a key repeat
  std::optional<std::string> focused_key;  // the key the application sees as focused, for key handlers
  std::optional<std::pair<uint16_t, uint16_t>> pressed_button;  // of a press or drag
  // A physical-key handler consumed the key: 0 undecided, 1 no, 2 yes.
  uint8_t consumed = 0;
  // Where the pointer is, local and window, while a drop handler runs.
  struct DropPoint {
    std::array<float, 2> local{}, window{};
    friend bool operator==(const DropPoint&, const DropPoint&) = default;
  };
  std::optional<DropPoint> drop_point;
  // A drag handler asks to be called again after this delay while its press is held; the drag
  // dispatch takes it out before the fold.
  std::optional<WakeDelay> press_repeat;
  static constexpr uint8_t kConsumedUndecided = 0, kConsumedNo = 1, kConsumedYes = 2;

  static constexpr uint8_t kNoTheme = 2;
  static constexpr uint8_t kNoTextRendering = 255;

  // Requests that still need a frame to be carried out: pick reads, flight and origin pairs,
  // reveals, links, scroll requests, file paths or a selection request.
  bool holds_frame_requests() const;

  // Run again after `delay`, even when nothing else asks for a frame.
  void wake_after(std::chrono::nanoseconds delay);
  void close_window();
  // Queues a web or mail link for the runtime's link opener; anything the check refuses is
  // returned and nothing is queued.
  std::expected<void, open_url::OpenUrlError> open_url(std::string_view link);
  // Queues the one system-settings address that grants the accessibility permission. It is not
  // a web link, so it cannot pass the web-link check; this is the only way past it, and it takes
  // no address from the caller.
  void open_accessibility_settings();
  void scroll_page(std::string key, int32_t pages);
  void scroll_into_view(std::string key);
  void scroll_to_instant(std::string key, float x, float y);
  void copy(std::string text);
  // A copy of prepared content (a rich copy carries the selection's HTML beside its text).
  void copy_rich(clipboard::content::ClipboardContent content);
  // A copy that reports what became of it: the returned slot reads Failed, with the board's
  // message, when the clipboard refused it.
  std::shared_ptr<clipboard::Slot> copy_reporting(std::string text);
  // Clears the clipboard. A write queued earlier in this transaction never reaches it.
  void clear_clipboard();
  void quit();
  void open_playground();
  void close_playground();
  void toggle_playground();
  // Opens the playground at a story, with a variant chosen by its 1-based number or its name.
  void open_playground_at(std::string story, std::optional<std::string> variant = std::nullopt);
  void playground(playground::Request request);
  // Queues a menu opening at `anchor` (an element key, or a point in window points).
  void popup_menu(popup_menu::PopupMenu menu, popup_menu::PopupAnchor anchor,
                  Callback<void(states::States&, const std::optional<std::string>&, Tx&)> on_pick);
};

}  // namespace vorn::el::tx
