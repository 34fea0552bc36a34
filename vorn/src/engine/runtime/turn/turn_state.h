#pragma once
// What the frame turn keeps on the runtime between frames, and the slots request latching fills
// for the window host. The frame turn itself keeps nothing of its own: everything here is either
// carried over to the next frame (the animating flag, counters, held actions) or waits for the
// host or a later service (window requests, clipboard work, pop-up menus, file dialogs).
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vorn-motion/src/spring.h"
#include "vorn/src/text/clipboard/purpose.h"
#include "vorn/src/text/clipboard/write.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/action.h"
#include "vorn/src/engine/runtime/motion/loop_clock.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::frame {

// Why a commit ran; bit n is the n-th name of `kCauseNames`.
struct Cause {
  static constexpr uint16_t kPoll = 1u << 0;
  static constexpr uint16_t kInput = 1u << 1;
  static constexpr uint16_t kLayout = 1u << 2;
  static constexpr uint16_t kRead = 1u << 3;
  static constexpr uint16_t kDirty = 1u << 4;
  static constexpr uint16_t kRelayout = 1u << 5;
  static constexpr uint16_t kSettle = 1u << 6;
  static constexpr uint16_t kVirtual = 1u << 7;
  static constexpr uint16_t kRoute = 1u << 8;
  static constexpr uint16_t kInstant = 1u << 9;
  // The names of the set bits, in bit order; bits 10 to 15 have none.
  static std::vector<std::string_view> names(uint16_t set);
};

// The window size (or centring) the runtime asks of its host.
struct FrameRequest {
  std::optional<std::array<float, 2>> size;
  std::optional<vorn_motion::spring::Spring> spring;
  bool animate = false;
  bool centre = false;
};

struct PendingFileDialog {
  el::tx::FileDialogOptions options;
  uint64_t id = 0;
  bool taken = false;
  el::tx::FileDialogKind kind = el::tx::FileDialogKind::Open;
};

// Requests latched from transactions, waiting for the window host or the clipboard flush.
struct Latched {
  std::optional<bool> close;  // false: close the window; true: quit (never lowered until taken)
  bool minimize = false, toggle_maximized = false, toggle_full_screen = false;
  std::optional<clipboard::ClipboardWrite> clipboard_write;  // the last latched copy
  bool clipboard_clear = false;
  std::optional<clipboard::Purpose> paste;  // where a paste goes once the clipboard answers
  uint64_t clipboard_reads_issued = 0;
  std::vector<std::pair<uint64_t, el::tx::ClipboardCallback>> clipboard_callbacks;
  std::vector<uint64_t> clipboard_reads_to_send;
  std::deque<el::tx::PopupRequest> popups;
  bool popup_open = false;  // the front pop-up request was taken for showing and awaits its answer
  uint64_t file_dialogs_issued = 0;
  std::vector<std::pair<uint64_t, el::tx::FileDialogAnswer>> file_dialog_callbacks;
  std::optional<PendingFileDialog> file_dialog;
  bool srgb_blending = false;
  std::optional<std::string> requested_focus;
  std::optional<FrameRequest> window_frame;
};

// A node's exit state for every node of one node-list generation.
struct ExitMask {
  uint64_t generation = 0;
  std::vector<bool> exiting;
};

// One line of what a frame step did, for tooling.
struct StepReport {
  double now = 0;
  double motion = 0;
  uint64_t commits = 0;
  uint16_t causes = 0;
  uint16_t why = 0;
  bool result = false;
  std::vector<double> wakes;
};

// The commit the turn runs unless a test installs another: `Runtime::commit`.
void run_commit(Runtime& rt, el::tx::Tx& tx);

struct TurnState {
  // The last frame's result; the frame clock hands out a real pre interval while it is set.
  bool animating = false;
  std::chrono::steady_clock::time_point frame_instant{};  // written by the frame clock
  motion::LoopClock loop_clock;

  // --- clocks carried between frames ---
  float pending_pre = 0;        // scaled pre interval not yet folded by the motion step
  double post_to_come = 0;      // time scale x post, set before the commits
  float frame_motion = 0;       // pending pre + scaled post of the last motion step
  double last_post = 0;
  uint32_t settle_counter = 0;
  uint32_t virtual_fill = 0;
  uint16_t causes = 0;          // accumulated commit causes, read and reset by tooling
  uint16_t current_causes = 0;  // the causes of the commit running now
  uint16_t anim_sources = 0;    // why the window must draw again
  uint64_t commits = 0;

  // --- flags set by the host, apply or handlers, consumed by the frame ---
  bool relayout_mode = false;
  bool settle_request = false;
  bool frame_settle = false;
  bool report_change = false;
  bool layout_moved = false;
  bool skip_motion_advance = false, skipped_last_frame = false;
  bool caret_reveal = false;
  bool image_aspect_watch = false;
  bool interaction_refresh = false;
  bool live_latch_pending = false;
  bool hover_ran = false;

  // --- input state the frame reads ---
  std::optional<std::pair<std::string, double>> press_repeat;  // key path, due
  std::vector<action::Queued> held_files;
  bool held_last_frame = false;

  // --- window focus and viewport ---
  std::optional<bool> window_focused;
  bool blur_handled = false;
  bool window_inactive = false;
  bool preset_placement = false;
  bool first_frame_shown = false;

  Latched latched;
  std::optional<ExitMask> exit_mask;
  std::vector<std::string> links_recorded;  // links handed to the opener, in order

  // --- seams ---
  // The commit the turn runs: rebuilds, lays out and applies the view.
  std::function<void(Runtime&, el::tx::Tx&)> commit = run_commit;
  // Removes the nodes whose exit finished; true when any left. Installed with apply.
  std::function<bool(Runtime&)> prune_exited;
  // The link lookup standing in for the links service until it lands; unset it finds nothing
  // (tests install answers).
  std::function<std::optional<uint32_t>(const Runtime&, size_t, std::array<float, 2>)> link_at;
  // Called after every frame step with what it did (tooling).
  std::function<void(const StepReport&)> on_step;
};

}  // namespace vorn::runtime::frame
