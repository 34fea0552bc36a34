#pragma once
// The per-window runtime: one record per window (and per headless run) that owns every store the
// framework keeps between frames. Every runtime concern is an operation on this record.
//
// Why the record is not a template over the application model: a window's runtime is the same
// code whatever model it serves, and almost none of it looks at the model. Keeping the record
// model-free means the latch, and every concern that joins it later, compiles once into this
// library instead of once per model type in every program that declares one. The model-typed
// part (`ModelRuntime<M>`) is a thin layer on top that only adds the model itself and the typed
// access to it; the view, the poll function and handlers reach the model type-erased, through
// `vorn::states::States`.
//
// Fields are grouped by the concern that owns them. The input side's concerns keep their state in
// records of their own, each a plain struct in a header beside the concern's code, held here as
// members (`pointer`, `keys`, `focus`, `physical`, `dispatch`, `edits`, `selection`), and so do the
// frame side's (`clock`, `tracing`, `live_values`, `window`, `app`, `frame_input`, `scrolling`,
// `platform`, `output`, `turn`, `paint`, `regions`), and so do the commit side's (`tree`,
// `measure`, `motion`, `reports`, `flights`, `commits`, `drawn`); new code is written as free functions over the
// records it needs, as the paint steps are.
//
// The record's field groups, in order (each opens with a '// --- name' line; a group's
// operations live in the files it names):
//   clock, timers and wake decisions (clock.cpp); its state is `clock` (clock_state.h)
//   event log; its state, with the trace names and channels, is `tracing` (event_log.h)
//   live values (the runtime side of cross-thread live values, live_latch.cpp); its state is
//     `live_values` (live_state.h)
//   application binding: the view binding `app` (app_binding.h) and the window's settings,
//     title and title bar `window` (window_state.h)
//   clock and timers: `clock` (clock_state.h)
//   retained tree, layout and commit; the tree's state is `tree` (commit/retained_tree.h)
//   measure pass and layout reads; its state is `measure` (commit/measure_state.h)
//   motion and continuity; its state is `motion` (motion/motion_continuity.h)
//   text, paint: the text system
//   input, focus, scrolling: the queued actions and the frame's transaction are `frame_input`
//     (input/queued.h), the per-viewport scroll states and the touch scroll `scrolling`
//     (scroll/scroll_record.h)
//   input dispatch (input/): what the dispatcher and its entries keep between actions; its state
//     is `dispatch` (input/dispatch_state.h)
//   physical keys (input/physical_dispatch.cpp); its state is `physical` (input/physical_keys.h)
//   press repeat and clicks (input/press_repeat.cpp)
//   the input edit sequence shared by input-method, paste and accessibility edits; its state is
//     `edits` (input/input_edits.h)
//   file drag and drop (input/drop.cpp)
//   file dialogs (input/file_dialog.cpp)
//   virtual lists between commits (virtual/window.cpp)
//   flights and continuity (visible.cpp, scroll/sticky.cpp, paint/text_flights.cpp); the reports'
//     state is `reports` (element_reports.h), the flights' `flights` (motion/flight_state.h)
//   platform requests and services; its state is `platform` (platform_services.h)
//   live values: `live_values` (live_state.h)
//   measure pass and layout reads (commit/measure.cpp, layout_read_ops.cpp)
//   element content painting, the window's clear colour and the paint probe; its state is
//     `output` (paint/content/output.h)
//   commit and apply (commit/commit.cpp, commit/apply*.cpp); its state is `commits`
//     (commit/commit_state.h), the last paint's boxes `drawn` (paint/drawn_boxes.h)
//   frame turn: one frame, posted updates, viewport and focus, latching, exit masks; its state
//     is `turn` (turn/turn_state.h)
//   the focused input's caret (selection/caret.cpp)
//   paint pass (paint/): frame outputs, per-node lists and flags, the last-paint record; its
//     state is `paint` (paint/paint_record.h)
//   interaction regions of the last paint (paint/regions.cpp), in paint order, help regions;
//     its state is `regions` (paint/regions.h)
//   focus and modal reach (input/focus.cpp, commit/apply_focus.cpp); its state is `focus`
//     (input/focus_state.h)
//   keys (input/keys.cpp, key_up.cpp, focus_keys.cpp); its state is `keys` (input/key_state.h)
//   paste (input/paste.cpp)
//   the component playground (playground_host.cpp); every hook does nothing without one
//   the pointer record (input/pointer.cpp, hover.cpp, gesture.cpp, secondary.cpp); its state is
//     `pointer` (input/pointer_record.h)
//   selection, scrolling and title-bar services the pointer calls; the title bar's state is in
//     `window`
//   text selection (selection/, virtual/selection.cpp); its state is `selection`
//     (selection/selectable/held.h)
//   paint pass II (paint/): cached layers, materials, rings, scrolling answers, help tags; its
//     state is in `paint`
//   matched elements, launches, word reveals (commit/apply_match.cpp, apply_props.cpp); their
//     state is in `flights`, `commits` and `motion`
//   exits, removal, install, loops (commit/apply_exits.cpp, prune_exited.cpp, apply_install.cpp);
//     their state is in `commits`
//   accessibility (a11y/): the tree an assistive technology reads, and its requests
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-layout/src/store.h"
#include "vorn-motion/src/looping.h"
#include "vorn-motion/src/scene/scene.h"
#include "sys/a11y_model/model.h"
#include "vorn/src/text/clipboard/purpose.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/el/virtual_list.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/core/live_values/live_bound.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/core/rewind/rewind.h"
#include "vorn/src/view/text_flight/text_flight.h"
#include "vorn/src/engine/runtime/action.h"
#include "vorn/src/engine/runtime/paint/paint_record.h"
#include "vorn/src/engine/runtime/paint/content/output.h"
#include "vorn/src/engine/runtime/platform_services.h"
#include "vorn/src/engine/runtime/scroll/scroll_record.h"
#include "vorn/src/engine/runtime/input/queued.h"
#include "vorn/src/engine/runtime/app_binding.h"
#include "vorn/src/engine/runtime/window_state.h"
#include "vorn/src/engine/runtime/live_state.h"
#include "vorn/src/engine/runtime/event_log.h"
#include "vorn/src/engine/runtime/clock_state.h"
#include "vorn/src/engine/runtime/input/file_drag.h"
#include "vorn/src/engine/runtime/input/held_key.h"
#include "vorn/src/engine/runtime/input/input_click.h"
#include "vorn/src/engine/runtime/input/pointer_record.h"
#include "vorn/src/engine/runtime/input/input_edits.h"
#include "vorn/src/engine/runtime/input/dispatch_state.h"
#include "vorn/src/engine/runtime/input/physical_keys.h"
#include "vorn/src/engine/runtime/input/focus_state.h"
#include "vorn/src/engine/runtime/input/key_state.h"
#include "vorn/src/engine/runtime/input/press_clicks.h"
#include "vorn/src/engine/runtime/input/interaction/timing.h"
#include "vorn/src/engine/runtime/scroll/touch.h"
#include "vorn/src/engine/runtime/scroll/x/wheel_lock.h"
#include "vorn/src/engine/runtime/clean_node.h"
#include "vorn/src/engine/runtime/commit/apply_scratch.h"
#include "vorn/src/engine/runtime/commit/list_traits.h"
#include "vorn/src/engine/runtime/commit/apply_seams.h"
#include "vorn/src/engine/runtime/commit/apply_snap.h"
#include "vorn/src/engine/runtime/commit/commit_state.h"
#include "vorn/src/engine/runtime/commit/measure_state.h"
#include "vorn/src/engine/runtime/commit/retained_tree.h"
#include "vorn/src/engine/runtime/scroll/sticky/keep.h"
#include "vorn/src/engine/runtime/cx.h"

#include "vorn/src/engine/runtime/turn/turn_state.h"
#include "vorn/src/engine/runtime/motion/flight_state.h"
#include "vorn/src/engine/runtime/motion/loop_clock.h"
#include "vorn/src/engine/runtime/motion/motion_continuity.h"
#include "vorn/src/engine/runtime/help.h"
#include "vorn/src/engine/runtime/key_index.h"
#include "vorn/src/core/layout_read/layout_read.h"
#include "vorn/src/engine/runtime/node_states.h"
#include "vorn/src/engine/runtime/paint/content/content_paint.h"
#include "vorn/src/engine/runtime/selection/selectable/held.h"
#include "vorn/src/engine/runtime/selection/selectable/link_fx.h"
#include "vorn/src/engine/runtime/paint/cache_layer.h"
#include "vorn/src/engine/runtime/paint/drawn_boxes.h"
#include "vorn/src/engine/runtime/paint/records.h"
#include "vorn/src/engine/runtime/paint/regions.h"
#include "vorn/src/engine/runtime/paint/replay.h"
#include "vorn/src/engine/runtime/paint/turn.h"
#include "vorn/src/view/painters/pixel_snap.h"
#include "vorn/src/engine/runtime/system_settings.h"
#include "vorn/src/engine/runtime/timer_wake.h"
#include "vorn/src/engine/runtime/types.h"
#include "vorn/src/engine/runtime/visible.h"
#include "vorn/src/engine/runtime/element_reports.h"
#include "vorn/src/engine/runtime/window_requests.h"
#include "vorn/src/services/system_material/material.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/core/handler_states/states.h"
#include "vorn/src/text/engine/atlas.h"

namespace vorn::edit { struct KeyOutcome; class TextEdit; }
namespace vorn::edit::history { struct History; }
namespace vorn::live { struct Wake; struct Subscription; }
namespace vorn::runtime::cx { class Cx; }
namespace vorn::runtime::commit { class Measurement; struct Measured; }
namespace vorn::text { class TextSystem; }
namespace vorn_motion::scene { class SceneTrace; }
namespace vorn::motion_gate::check::paint { struct Paint; }

namespace vorn::clipboard { class MemoryClipboard; }
namespace vorn::runtime::elements { struct ElementInfo; }
namespace vorn::runtime::web_export { struct ExportNode; }
namespace vorn::runtime::a11y_tree { struct A11yTree; struct Walk; struct Found; }
namespace vorn::runtime::a11y_text { struct Line; }
namespace vorn::playground::live { class Core; enum class Region : uint8_t; }

namespace vorn::runtime {

class Runtime {
 public:
  // Takes over the text system the caller built for this window. Width and height are the
  // viewport in points.
  Runtime(bool dark, std::unique_ptr<text::TextSystem> text, float width, float height, float pixel_scale);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The handler context: the model (and, later, the playground's controls).
  states::States states() { return *states_; }

  // --- clock, timers and wake decisions -------------------------------------------------------
  // The clock: elapsed wall time since `start`, else the stored virtual `now`.
  double clock_reading() const;
  // Runs the poll function outside a frame; true when a frame is needed.
  bool poll_alone();
  // The poll used while the window is hidden; true when a frame is needed.
  bool poll_hidden();
  // Before the host rests: 2 busy (draw now), 1 polling produced work, 0 may rest.
  uint8_t resting_wake();
  // `will_draw`: the host draws the timer frame itself, so arm it; otherwise schedule the
  // requested wakes now.
  void resting_wake_frame(bool will_draw);
  // The host stopped pacing frames: disarm, and schedule the wakes from when it was armed.
  void cancel_timer_frame();
  // Inserts base + each delay into `timers` at its sorted place, skipping equal due times.
  void schedule_wakes_from(std::vector<el::tx::WakeDelay> delays, double base);
  // A fresh transaction for this runtime.
  el::tx::Tx transaction();
  // Carries out the requests of `tx` that change the runtime itself (title, theme), clearing
  // them in the transaction and marking the view dirty where it must be rebuilt.
  void latch_requests(el::tx::Tx& tx);
  // The content of a window that fits it asked for a new height (`window_height.request`): the
  // request becomes the window's frame request, which the host (or the headless loop) takes.
  void latch_content_height();

  // --- event log ---------------------------------------------------------------------------------
  // A runtime event: logged while tracing is on, and always handed to an attached motion trace.
  void log_event(std::string line);
  // The event log, and the trace names and channels while tracing (event_log.h).
  event_log::Tracing tracing;

  // --- live values (the runtime side of cross-thread live values) ---------------------------
  // Installs the window host's waker: drops every subscription, wraps the waker in a new wake
  // that starts with the runtime's visibility, and subscribes again.
  void set_live_waker(std::function<void()> waker);
  // Subscribes the wake to the sources of every node the motion scene holds (bindings, live
  // text, live images) and lets go of the subscriptions no node uses any more. True when some
  // such node carries bindings or live text.
  bool subscribe_live();
  // Reads changed live values into the nodes and the motion scene. Does nothing unless the
  // window is visible, has subscriptions and something is pending (or `force`). True while a
  // ramp still moves, so frames keep coming.
  bool latch_live(bool force);
  // The frame step's use of the latch: takes the wake's pending flag and latches, forced when a
  // writer raised it since the last frame. Returns what the latch returned (false when it did
  // not run).
  bool latch_live_for_frame();
  // With frame publishing on: stores the drawn frame of every node whose handler record carries
  // a live source into that source, as a writer would; nodes in an exiting subtree are skipped.
  void publish_live_frames();

  // --- application binding ---
  // The view, poll and key functions, the caret last seen and the rebuild marks (app_binding.h).
  app_binding::AppBinding app;
  // The window's settings, title and title bar (window_state.h).
  window_state::WindowState window;

  // --- clock and timers ---
  // The clock, the wakes asked for, the host's timer-frame handshake and the animation clock
  // (clock_state.h).
  clock_state::ClockState clock;

  // --- retained tree, layout and commit ---
  // The applied and the measured node lists, the layout store, the indexes over the applied
  // nodes, memo entries and the identity counters (commit/retained_tree.h).
  retained_tree::RetainedTree tree;
  // (The window's origin and the rectangles last reported are in `reports`, below.)

  // --- measure pass and layout reads ---
  // The layout reads and their answers, the paint defaults and title bar the view set, the
  // focused single-line inputs' scroll offsets (commit/measure_state.h).
  measure_state::MeasureState measure;

  // --- motion and continuity ---
  // The motion scene, the per-node growth, stack, reveal and loop tracks, the growth rows' held
  // insides and the rewind tape (motion/motion_continuity.h).
  motion_continuity::MotionContinuity motion;
  // Records this frame's drawn rectangle and opacity of every node with a key or a trace name.
  void record_rewind();

  // --- text, paint (the paint pass's lists are in `paint`) ---
  std::unique_ptr<text::TextSystem> text;

  // --- input, focus, scrolling ---
  // The actions queued for the frame and the frame's transaction (input/queued.h).
  queued_input::QueuedInput frame_input;
  // Per-viewport scroll states and the touch scroll (scroll/scroll_record.h).
  scroll_record::ScrollRecord scrolling;

  // --- input dispatch (input/): what the dispatcher and its entries keep between actions ---
  // Runs one queued action for interaction timing and dispatches it; `tx` is the frame's
  // transaction. True when the action was handled.
  bool run_action(action::Action action, el::tx::Tx& tx);
  // Gives the action a transaction of its own, runs its arm, and folds that transaction into
  // `tx` (handled) or drops it (unhandled).
  bool dispatch_action(action::Action action, el::tx::Tx& tx);
  // Interaction timing, the tooling's dispatch hook, one drag's carry (input/dispatch_state.h).
  dispatch_state::DispatchState dispatch;
  press_clicks::PressClicks press_clicks;
  input_click::InputClick input_click;
  scroll_x::WheelLock wheel_lock;
  drop_dispatch::FileDrag file_drag;
  // The timing note of an action: none when the action is not timed.
  std::optional<interaction_timing::Note> timing_note(const action::Action& action) const;
  // Called by the window host after each present, with the instant the present call returned and
  // the display's next frame time when known: closes the interaction the presented frame built.
  void interaction_presented(input::time::Instant presented, std::optional<input::time::Instant> display);
  // A closed interaction: a slow one is sent with the window's node counts and the keyed subtrees
  // rebuilt most; either way the reused list empties and the rollup goes out when it is due.
  void interaction_finished(interaction_timing::Finished record);
  // A run ends: an interaction built but never presented closes as at a frame's start, the
  // rollup goes out at once and the exporter is flushed, so that nothing measured is lost.
  void interaction_run_ends();
  // --- physical keys (input/physical_dispatch.cpp) ---
  // Modifier flags, the held activation key, changes shown without a rebuild
  // (input/physical_keys.h).
  physical_dispatch::PhysicalKeys physical;
  void observe_mods(input::physical_input::PhysicalInput input);
  void physical_input(input::physical_input::PhysicalInput input);
  bool physical_then(input::physical_input::PhysicalInput input, std::optional<edit::keys::KeyEvent> key,
                     uint32_t modifiers_word, std::optional<physical_dispatch::Unhandled> unhandled);
  bool physical_observation(input::physical_input::PhysicalInput input);
  bool dispatch_physical(input::physical_input::PhysicalInput input, std::optional<physical_dispatch::Fallback> fallback,
                         el::tx::Tx& tx);
  bool offer_physical(input::physical_input::PhysicalInput input, el::tx::Tx& tx, uint8_t& consumed);
  bool held_gate(uint8_t code, const std::optional<edit::keys::Key>& key, bool repeat);
  // --- press repeat and clicks (input/press_repeat.cpp) ---
  void arm_press_repeat(const std::string& key, el::tx::WakeDelay delay);
  // --- the input edit sequence shared by input-method, paste and accessibility edits; false
  // when the focused element has no editor ---
  bool input_edit(const std::function<edit::KeyOutcome(edit::TextEdit&)>& edit, el::tx::Tx& tx);
  // The input-method hook and the mark that an edit ran (input/input_edits.h).
  input_edits::InputEdits edits;
  // --- file drag and drop (input/drop.cpp) ---
  void drag_files(std::vector<std::string> paths, std::optional<std::array<float, 2>> point);
  bool drag_files_to(std::optional<std::array<float, 2>> point);
  void drop_files(std::vector<std::string> paths, std::optional<std::array<float, 2>> point);
  void drag_files_leave();
  std::optional<drop_dispatch::Target> drop_target(const std::vector<std::string>& paths,
                                                   std::optional<std::array<float, 2>> point) const;
  std::optional<drop_dispatch::Aim> drop_aim(const std::vector<std::string>& paths,
                                             std::optional<std::array<float, 2>> point) const;
  bool hover_files(const std::vector<std::string>& paths, std::optional<std::array<float, 2>> point, el::tx::Tx& tx);
  bool set_drop_hover(std::optional<drop_dispatch::Aim> aim, std::optional<std::array<float, 2>> point, el::tx::Tx& tx);
  bool dispatch_files(drop_dispatch::FileEvent event, el::tx::Tx& tx);
  // --- file dialogs (input/file_dialog.cpp) ---
  bool run_file_dialog(uint64_t id, file_dialog::FileDialogResult answer, el::tx::Tx& tx);
  void refuse_file_dialog(const std::string& message);
  std::expected<void, std::string> resolve_file_dialog(std::optional<std::string> path);
  void cancel_file_dialogs();
  help::HelpState help;

  // --- virtual lists between commits (virtual/window.cpp) ---
  // (The last frame's boxes are `drawn.boxes`, current while `drawn.current`, below.)
  // Whether the list at `path` scrolled off its mounted rows, so a commit is due.
  bool wants_window(std::string_view path, el::virtual_list::VirtualList& list);
  // Queues one visible-rows action per list whose visible rows changed; true when any was queued.
  bool report_visible_rows();
  // Records in every list the rows drawn inside its viewport on the last frame.
  void note_drawn_rows();

  // --- flights and continuity (visible.cpp, scroll/sticky.cpp, paint/text_flights.cpp) ---
  // What the drawn-layout, visibility and rectangle reports last said, and the window's origin
  // (element_reports.h).
  element_reports::ElementReports reports;
  // The named elements matched across commits and the text flights' glyphs (motion/flight_state.h).
  flight_state::FlightState flights;
  // Node `i`'s rectangle (x, y, width, height) from the last paint; none when that paint did
  // not reach it.
  std::optional<visible::Box> drawn_rect(size_t i) const;
  // Queue drawn-layout / visibility actions for watched elements whose report changed.
  void report_drawn();
  void report_visible();
  // Keeps and reveals against the frame just painted: keeps a growing list end took over are
  // dropped; one pass follows the rest (true when it set a scroll offset); finished ones go.
  void end_takes_over();
  bool follow_keeps();
  void finish_keeps();
  // The reveal's target is mounted in the reveal's viewport, as a node or a text highlight.
  bool reveal_mounted(const sticky::Reveal& reveal) const;
  // Motion step: forgets launched elements whose travel ended; follows keeps after paint.
  void land_launches();
  bool follow_after_paint();
  // Text flights: the transaction's requests become flights (or launch origins) from the last
  // build's glyphs; every frame the flights draw above the paint list until they land.
  void capture_flights(el::tx::Tx& tx);
  void capture_text_flight(std::string& source, std::string& target);
  void draw_text_flights();

  // --- platform requests and services ---
  // Pop-up menus (input/popup.cpp). Only the front request of the queue is shown or answered.
  // Takes the front request for showing: none when a menu is already open or none is queued;
  // an inner none when it cannot be shown (its anchor is gone or the menu is malformed), which
  // the caller answers with a cancel.
  std::optional<std::optional<popup_menu::Show>> take_popup();
  // Answers the front request with the picked entry's value, or cancels it with none; its
  // callback runs in a transaction of its own.
  std::expected<void, popup_menu::PopupMenuError> resolve_popup(const std::optional<std::string>& pick);
  // Opens the front request without showing anything (headless runs answer it from a script).
  void open_popup_headless();
  // The front request for tooling: its menu, whether it is open, its anchor, and how many
  // requests wait behind it; none when nothing is queued.
  std::optional<std::string> popup_json() const;
  // Every element the window shows, as tooling sees it after a frame (elements/element_info.h):
  // the nodes the motion scene presents in document order, then flying text, inline links and
  // highlight marks. Reads only; two calls without a frame between give equal lists.
  std::vector<elements::ElementInfo> elements() const;
  // The screen at rest as the static HTML export sees it (web/export_node.h): every visible
  // element outside leaving subtrees and, while a modal is open, inside it, in document order.
  std::vector<web_export::ExportNode> export_nodes() const;
  // The window goes away: every queued request's callback hears a cancel, also requests that
  // callbacks make while being cancelled, up to 64; then the rest are dropped with a message.
  void cancel_popups();
  // Links kept for tooling and the clipboard of runs without a window (platform_services.h).
  platform_services::PlatformServices platform;

  // --- live values ---
  // The wake, token and subscriptions of live values, and the latch's marks (live_state.h).
  live_state::LiveState live_values;

  // --- measure pass and layout reads (commit/measure.cpp, layout_read_ops.cpp) ---
  // A measurement over this runtime's stores; consumes the one-shot keys-settled mark.
  commit::Measurement measurement(bool reuse_text_layouts);
  // A full measure pass: runs the view and lays out its tree; the commit applies the result or
  // gives it back with `discard_measured`.
  commit::Measured measure_pass(const el::tx::Tx& tx, bool reuse_text_layouts);
  // Gives a measured commit that will not be applied back: flattening's takeovers are undone and
  // the store and node allocation return to the runtime.
  void discard_measured(commit::Measured measured);
  // Forgets key paths whose node identity no state keeps any more.
  void prune_path_ids();
  // The height the window's content asks for at its current width, in points, rounded up to a
  // whole device pixel. Leaves no trace in the runtime.
  float content_height();
  // The window was sized from outside to `height`: a content height the runtime asked for that
  // differs from it by more than half a point no longer holds, and the content is laid out
  // again. Only for a window that fits its content. True when the height was dropped.
  bool drop_content_height(float height);

  // Layout reads (layout_read_ops.cpp). Rectangles are (x, y, width, height) in points.
  using TextRange = std::tuple<size_t, uint32_t, uint32_t>;        // node index, start, end bytes
  using PathRange = std::tuple<std::string, uint32_t, uint32_t>;  // key path, start, end bytes
  // A fresh measure pass's nodes and selection, for checking reads before it is applied.
  struct MeasuredView {
    std::span<const types::Node> nodes;
    std::span<const PathRange> selection;
  };
  // Where node `i` is: laid out (window coordinates with scroll offsets when `in_window`).
  layout_read::Rect placed(std::span<const types::Node> nodes, size_t i, bool in_window) const;
  // The answer to one read key against a node list.
  layout_read::Answer layout_of(std::span<const types::Node> nodes, const key_index::KeyIndex* index,
                                std::string_view key) const;
  // Checks reads against the stored answers; stores new answers when they moved (or `final`)
  // and installs the reads as the runtime's. True when something moved.
  bool layout_moved(std::optional<std::vector<layout_read::LayoutRead>> reads, std::optional<MeasuredView> measured,
                    bool final);
  void refresh_layout_seen();
  // After a full measure pass: measures again while answers move (at most twice more).
  commit::Measured settle_layout_reads(commit::Measured measured, const el::tx::Tx& tx);
  // Queues rectangle reports of elements whose rectangles moved; true when any was queued.
  bool report_rects(bool quiet, bool screen);
  bool set_window_origin(float x, float y);
  // Boxes (window points) of bytes [start, end) of node `i`'s text, appended to `out`.
  void text_boxes(std::span<const types::Node> nodes, size_t i, uint32_t start, uint32_t end,
                  std::vector<layout_read::Rect>& out) const;
  std::vector<layout_read::Rect> selection_boxes() const;
  std::vector<PathRange> selection_by_path(std::span<const TextRange> ranges) const;
  // The selected text ranges in tree order (selection/read.cpp).
  std::vector<TextRange> selection_ranges() const;
  // The zoom anchored node `i` takes over from its target's ancestors, as painted: an ancestor
  // whose zoom is animating counts with its current animated value (anchor.cpp).
  float anchored_inh(size_t i) const;
  // A named text highlight's node and its box (x0, y0, x1, y1) in layout coordinates; with a
  // scope, a text whose parent lies outside it is passed over.
  std::optional<std::pair<size_t, std::array<float, 4>>> highlight_target_with(
      std::span<const types::Node> nodes, const key_index::KeyIndex* index, std::string_view name,
      std::optional<std::string_view> scope = std::nullopt) const;

  // --- element content painting, the window's clear colour and the paint probe ---
  // The frame's paint records, the image atlas, presentation flags and the paint probe's lists
  // (paint/content/output.h).
  paint_content::Output output;
  // Appends the records of node `index`'s content (shape, image, icon or text) to `instances`;
  // `glyphs` counts every glyph offered to the glyph records.
  void paint_content(size_t index, const paint_content::ContentPaint& paint,
                     const paint_content::WindowSelection* selection, uint64_t& glyphs);
  // The colour the window is cleared to before the frame's records: always opaque, except for
  // a transparent window.
  std::array<float, 4> clear_color() const;
  // Per presented element: the colours and paint numbers it shows right now (read only).
  paint_content::PaintMap paints() const;

  // --- commit and apply (commit/commit.cpp, commit/apply*.cpp) ---
  // One commit: runs the view, measures and lays out the new node list on the road the road
  // choice picks, and applies it to the motion scene.
  void commit(const el::tx::Tx& tx);
  // Brings the motion scene and the per-node stores in line with a measured commit and installs
  // its nodes and layout store as the runtime's.
  void apply(commit::Measured measured, const el::tx::Tx& tx);
  // Per node of the applied list: nothing of its subtree showed in the last paint. Empty unless
  // the last paint belongs to the applied list.
  std::vector<bool> drew_nothing() const;
  // Keeps the animation store's per-node time scales in step with the tree: each node runs at its
  // own scale times its parent's. Handles the nodes from index `scales.size()` on.
  void sync_time_scales(std::span<const types::Node> list, std::vector<float>& scales, bool parents_only);

  // The counters, causes, one-shot marks, clean spans and reused buffers one commit leaves for
  // the next (commit/commit_state.h).
  commit_state::CommitState commits;
  // The causes of the commits since the last take, with bit 9 when a commit snapped; clears both.
  uint16_t take_commit_reasons();
  // (The launched elements, text flights, keeps and reveals are in `flights`, above.)
  // The last paint, one entry per applied node while `drawn.current`: whether it drew, where, at
  // what scale and opacity (paint/drawn_boxes.h).
  drawn_boxes::DrawnBoxes drawn;

  // --- frame turn: one frame, posted updates, viewport and focus, latching, exit masks -----
  // Advances by pre + post, cutting virtual time into sub-steps so every due wake gets a frame
  // of its own. True when another frame is wanted.
  bool frame_split(double pre, double post);
  bool frame(double dt) { return frame_split(0, dt); }
  bool frame_step(double dt, double pre, double post);
  using UpdateBody = std::move_only_function<bool(states::States&, el::tx::Tx&)>;
  // Runs a posted update; true when the window needs a frame.
  bool update_if(UpdateBody body);
  void update(std::move_only_function<void(states::States&, el::tx::Tx&)> body);
  // Something is pending that only a frame can deliver.
  bool stale() const;
  void trace_event(std::string line) { log_event(std::move(line)); }
  bool set_viewport(float width, float height, float scale);
  bool change_viewport(float width, float height, float scale);
  void window_focus(bool focused);
  // The window was hidden: held keys and modifiers are released, unless a focus loss released
  // them already.
  void release_keys();
  // True when node `i` or an ancestor is leaving.
  bool subtree_exiting(size_t i) const;
  void build_exit_mask();
  // Ends at once the exits of leaving nodes nothing of which was visible.
  void unmount_unseen_exits();
  void catch_loops_up();
  bool step_growth(float dt);
  color::Color color(vorn_motion::props::NodeId node, vorn_motion::props::PropId prop, uint8_t kind,
                     color::Color fallback) const;
  void land_group_fades();
  // The motion half of a frame; true while anything still moves.
  bool step_motion(bool settle, double post);
  void update_layer_paint_order();

  // --- the focused input's caret (selection/caret.cpp) ---
  // Where the caret of the text input at `node` of `list` (the runtime's nodes or a measured
  // list) is, in window points: x, y, width, height; none unless the input has focus and text.
  std::optional<std::array<float, 4>> caret_rect(std::span<const types::Node> list, size_t node) const;
  // Whether the first focused input's caret differs from the one last seen, which it records;
  // losing the caret counts once. Without a list the runtime's own nodes are read.
  bool caret_moved();
  bool caret_moved(std::span<const types::Node> list);

  // One scroll step of every viewport (motion/scroll_step.cpp): touch momentum, glides, flings,
  // the clamps to each viewport's range and sticking to the bottom. True while anything moves.
  bool step_scroll(float dt);
  // Overflow of viewport `index` past its height (negative when the content is shorter), down
  // and across; the extent of a stack child from its rows' grown sizes, none for other nodes.
  double scroll_overflow(size_t index) const;
  double scroll_overflow_x(size_t index) const;
  std::optional<double> stack_extent(size_t index) const;
  // Touch momentum of viewport `id` along `axis` (0 vertical, 1 horizontal) with largest offset
  // `max`: 2 when no touch scroll owns them, 1 while the momentum moves, 0 when it is over.
  uint8_t step_touch_scroll(vorn_motion::props::NodeId id, uint8_t axis, double max, float dt);

  // Services of the frame turn. One request's reveal: the element scrolled into view, mounting
  // virtual rows as needed (scroll/reveal_row.cpp).
  void reveal_row(const reveal::ScrollReveal& reveal, bool instant);
  // Every keep and reveal gives way: the user scrolled (scroll/keeps.cpp).
  void drop_scroll_holds();
  // The key paths of the elements at the top of anchoring viewports at rest, in document order;
  // what keeps them in place across a rebuild (scroll/keeps.cpp).
  std::vector<std::string> anchor_keeps() const;
  void capture_keeps(el::tx::Tx& tx);
  void apply_keeps();
  // The view's pick reads (elements/pick_reads.cpp) and the links queued to open (frame/open_links.cpp).
  void run_pick_reads(el::tx::Tx& tx);
  void open_links(std::vector<el::tx::QueuedLink> links);

  frame::TurnState turn;

  // --- paint pass (paint/): frame outputs, per-node lists and flags; the last-paint record
  // (`boxes_current`, `drew`, `drawn_boxes`, `drawn_scales`, `drawn_opacity`) is its too ---
  // What the paint pass keeps between frames (paint/paint_record.h).
  paint::PaintRecord paint;
  // Turns the node list and the animated values into the frame's paint outputs; true when the
  // hover and press update changed something or new input actions were queued.
  bool build();
  // Drops what the paint pass keeps for a node that left (its scale watch and snapping state).
  void forget_painted(vorn_motion::props::NodeId id);
  // The same for every node no longer in the node list.
  void forget_unlisted_painted();

  // --- interaction regions of the last paint (paint/regions.cpp), in paint order; help regions
  // are kept in `help` ---
  // Hit boxes, drop targets and capture rectangles (paint/regions.h).
  regions::Regions regions;

  // --- focus and modal reach (input/focus.cpp, commit/apply_focus.cpp) ---
  // The focused key path and link, the open modal and its reach, the focus each modal returns,
  // the move in progress (input/focus_state.h).
  focus_state::FocusState focus;
  // Moves focus to `key` (none clears it); `keyboard` says focus came by keyboard, so rings show.
  // True when something the commit lays out changed. Reachability is the caller's choice.
  bool set_focus(std::optional<std::string> key, bool keyboard);
  // One focus move with its side effects (set_focus runs it, then any request heard meanwhile).
  bool move_focus(std::optional<std::string> key, bool keyboard);
  // Focus moving to `key` drops a held selection whose virtual ends lie elsewhere.
  void unpin_selection(const std::string& key, bool keyboard);
  // Whether node `i` shows the focus ring: keyboard focus is on it, or on an ancestor with no
  // focusable element between.
  bool focus_ring_visible(size_t i) const;
  // Whether node `i` can take focus or input now.
  bool reachable(size_t i) const;
  // Whether an open modal keeps node `i` out of reach (false while no modal is open).
  bool behind_modal(size_t i) const { return !focus.modal_reach.empty() && !(i < focus.modal_reach.size() && focus.modal_reach[i]); }
  // The first node at `path` that is not leaving and whose node and ancestors the scene holds.
  std::optional<size_t> node(std::string_view path) const;
  // The Tab stops in Tab order: positive tab indexes ascending, then the rest in tree order; one
  // stop per focus group.
  std::vector<size_t> tab_order() const;
  // The nearest ancestor of node `i` (itself excluded) that is a focus group.
  static std::optional<size_t> group(std::span<const types::Node> list, size_t i);
  // Finds the open modal and the nodes it leaves reachable.
  void refresh_modal_index();

  // --- keys (input/keys.cpp, key_up.cpp, focus_keys.cpp) ---
  // The key entry: hides the help tag, spends an Escape on cancelling a drag, else queues a `Key`.
  void queue_key(edit::keys::KeyEvent event, bool stage);
  // The key-release entry: queues a `KeyUp` unless no element could take it.
  void key_up(edit::keys::KeyEvent event);
  // Offers a key press to the routing stages in order; true when one took it.
  bool route_key(const edit::keys::KeyEvent& event, bool repeat, el::tx::Tx& tx);
  // Offers a release to the release handlers of the press's element and the focused one.
  bool route_key_up(const edit::keys::KeyEvent& event, el::tx::Tx& tx);
  bool route_stage_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx);
  // Counts a key press, remembering where focus was for its release.
  void note_key_down(bool repeat);
  // The key the application sees as focused: the focused link's target, the element's key, or
  // the last segment of the focused key path.
  std::optional<std::string> focused_key() const;
  // The focused element's text-input description, when the focused element is a text input.
  const el::InputSpec* focused_input() const;
  // The focused input holds an input-method composition.
  bool composing() const;
  // A fresh layout of the focused input's text as its edit shows it (composition and
  // concealment included), at the input's content width; none without a focused text input.
  std::shared_ptr<sys::paragraph::Layout> focused_layout();
  // The focused input conceals what is typed into it.
  bool secure_focus() const;
  // Offers the key to the `on_key` handlers from node `start` up, nearest first.
  bool element_key(size_t start, const edit::keys::KeyEvent& event, el::tx::Tx& tx);
  // Applies the key to the focused input's edit; false when it has no binding.
  bool with_focused(const edit::keys::KeyEvent& event, el::tx::Tx& tx);
  // The application's key function, once per key; false also when there is none.
  bool offer_key_fn(const edit::keys::KeyEvent& event, el::tx::Tx& tx);
  // Escape from the open modal, Tab order, step keys, focus groups and activation.
  // `highlights_showed`: focus highlights showed when the key arrived.
  bool focus_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx, bool highlights_showed);
  // The menu key opens the focused element's (or focused link's) secondary menu.
  bool menu_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx);
  // Home, End and the page keys scroll the nearest pageable viewport.
  bool page_key(const edit::keys::KeyEvent& event);
  // A scroll viewport the keyboard may page: live, in reach, with room to scroll.
  bool pageable(size_t i) const;
  // Whether node `i` handles Return itself (a focused link, a highlight, a list-like group).
  bool takes_return(size_t i) const;
  // Presses the last reachable default button; true when there is one (a repeat presses nothing).
  bool press_default_button(el::tx::Tx& tx);
  // The members of focus group `g` in tree order: focusable, reachable, and in no nearer group.
  std::vector<size_t> group_members(size_t g) const;
  // Type-ahead: the member whose label starts with what was typed within the last second.
  std::optional<size_t> type_select(std::span<const size_t> members, size_t pos, std::string_view text);
  // The member one viewport height away from member `pos`.
  size_t page_item(std::span<const size_t> members, size_t pos, bool down) const;
  // A modifier key alone: its release is routed as a release; its press goes to the focused
  // input's own key handler, then to the key function.
  bool route_modifier(const edit::keys::KeyEvent& event, el::tx::Tx& tx);
  // Select all and copy of a text selection.
  bool selection_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx);
  // Presses whose releases are owed, type-ahead and Tab reach (input/key_state.h).
  key_state::KeyState keys;
  // The composition filter of releases: true when this release belongs to a composition.
  bool release_swallowed();
  // A release is routed: one fewer key held; the press focus goes with the last.
  void count_release();
  // --- paste (input/paste.cpp) ---
  using PasteForms = clipboard::PasteForms;
  // The focused bound input's key path, else none (the window's handler).
  std::optional<std::string> paste_target() const;
  PasteForms paste_forms(const std::optional<std::string>& target) const;
  // Cmd+V starts a paste (rather than being routed as a key).
  bool accepts_paste() const;
  // The window root's paste handler.
  const el::PasteHandler* app_paste_handler() const;
  // Runs the link handler of link `index` of the text element at `key`; false when there is none.
  bool press_link(const std::string& key, uint32_t index, el::tx::Tx& tx);
  bool secondary_press_link(const std::string& key, uint32_t index, float x, float y, el::tx::Tx& tx);
  // Default wheel scrolling of the scroll element under `point`.
  void wheel_scroll_for(uint64_t gesture, std::array<float, 2> point, std::array<float, 2> delta);
  // The states a handler is called with: the application model, or with a playground whatever
  // is on its stage, beside the playground's controls.
  states::States handler_states();

  // --- the component playground (playground_host.cpp); every hook does nothing without one ---
  std::unique_ptr<playground::live::Core> playground;  // installed at window start
  // Moves the keyboard to a region of the playground (the focus seen first).
  void give_region(playground::live::Region region);
  // Clears focus and gives the keyboard to the story list.
  void to_list();
  // The region follows focus when focus moved: side column, stage or list.
  void sync_region();
  // The key path of the story filter field; none while the list is hidden.
  std::optional<std::string> key_path() const;
  // The key paths of the focusable, reachable nodes in the side column, in document order.
  std::vector<std::string> playground_side() const;
  // A press at window x picks the region under it while the playground is open.
  void pointer_region(float x);
  // The playground's stages of key routing: its toggle, typing on the stage, the filter, the
  // side slot and the key map; may offer the key function itself (`key_fn_offered`).
  bool playground_nav(const edit::keys::KeyEvent& event, bool repeat, el::tx::Tx& tx, bool& key_fn_offered);
  // The last resort: Escape returns the keyboard to the list, and in the list closes the playground.
  bool playground_escape(const edit::keys::KeyEvent& event, el::tx::Tx& tx);
  // Applies the playground's pending requests at the start of a commit, clearing focus and
  // pointer state that belongs to a stage going away.
  void leave_stage();
  // The frame's stage tick: due trigger steps and the poll on the staged model, then the keys
  // they sent queued for the stage. True when something changed.
  bool stage_tick(el::tx::Tx& frame_tx);
  // Hands the transaction's playground requests to the playground (dropped without one).
  void take_playground_requests(el::tx::Tx& request);
  // Whether the focused element is the side column's slot, for the playground's view.
  void note_slot_focus();
  // Where a paste asked for now should go: the focused text input, else the window.
  clipboard::Purpose paste_purpose() const;
  // The element told of window focus and holding the window's paste handler: the first node, or
  // the second when the first is the drawn window frame.
  std::optional<size_t> window_root() const;

  // --- the pointer record (input/pointer.cpp, hover.cpp, gesture.cpp, secondary.cpp) ---
  using Point = std::array<float, 2>;
  // The press, hover, touch and drag-out state (input/pointer_record.h).
  pointer::PointerRecord pointer;

  // Whether input may reach node `i`: not leaving, not inert, within an open modal's reach.
  // Hit tests, drops, the wheel and keyboard paging share it.
  bool live_for_hit(size_t i) const;
  // Hit tests against the last paint's hit boxes (input/hit.cpp).
  std::optional<size_t> hit_node(vorn_motion::props::NodeId id) const;
  bool box_contains(vorn_motion::props::NodeId id, const std::array<float, 4>& box, Point p) const;
  bool has_press_handler(size_t i) const;
  std::optional<size_t> top_target(Point p) const;
  std::optional<size_t> primary_target(Point p) const;
  bool hit_contains_turned(vorn_motion::props::NodeId id, const std::array<float, 4>& box, Point p) const;
  bool node_contains(size_t node, Point p) const;
  Point to_local(size_t node, Point p) const;
  std::pair<std::array<float, 4>, Point> unturned_box_and_point(size_t node, Point p) const;
  std::optional<size_t> textbox_input(size_t node) const;

  // Primary presses, moves, releases (input/pointer.cpp).
  void pointer_down(float x, float y);
  void move_pointer(float x, float y, bool moved);
  // Ends the pressed element's drag with a cancelled Up; true when there was one.
  bool cancel_drag();
  void pointer_leave();
  void release_capture(float x, float y);
  void pointer_up(float x, float y);
  // Drops every pointer interaction at once.
  void cancel_pointer();
  // A drag-out the platform has not taken yet ends as cancelled.
  void cancel_drag_out();
  // One finger on a touch surface (input/touch.cpp): it presses like the primary button and,
  // once it has moved more than 8 points, either drags like the pointer or scrolls the viewport
  // under it with a rubber band past the ends, leaving a fling when it lifts. Phases: 0 started,
  // 1 moved, 2 ended, 3 cancelled; a second finger while one is down is ignored.
  void touch(uint64_t id, uint8_t phase, float x, float y, double time);
  // The first node at the capture's key path that is not leaving.
  std::optional<size_t> pressed_element() const;
  // A window point in screen device pixels; none until the host reports the window's origin.
  std::optional<std::array<int32_t, 2>> screen_point_of(Point p) const;
  // What every user input does to the hover hold.
  void release_hover_hold();
  // Wheel and fling scrolling of the vertical viewport under a point, and the cursor
  // (input/wheel.cpp).
  void wheel(float x, float y, float dy);
  void fling(float x, float y, float v);
  // A press on an element inside `viewport` that has no drag handler ends without a click: the
  // scroll moved it away under the pointer.
  void scrolled_press(vorn_motion::props::NodeId viewport);
  el::Cursor cursor() const;
  // Hides a drawn help tag until its target changes.
  void dismiss_help();

  // Hover, holds, ancestor hover and delays (input/hover.cpp).
  bool update_interaction(uint8_t hold);
  bool refresh_hover(float x, float y);
  std::optional<hover::Flip> hover_flip(size_t index, const std::optional<std::string>& pressed,
                                        std::optional<size_t> alone, const std::vector<std::string>& shared) const;
  std::pair<bool, size_t> hover_live(std::string_view path) const;
  std::optional<size_t> hovered_alone() const;
  std::vector<std::string> shared_hovered() const;
  void report_hover(const std::string& path, bool on);
  void forget_hover(const types::Node& node);
  bool layout_moving() const;
  bool layout_carries(size_t index) const;
  bool decide_hold(std::optional<size_t> target, const hover::WithinNext* next,
                   const std::vector<hover::Flip>* flips) const;
  std::optional<hover::WithinNext> within_next() const;
  void apply_within(hover::WithinNext next, bool hold);
  void settle_hover_delays();
  void fire_hover_delays();
  void refresh_hover_within();

  // Extra buttons, the wheel gesture chain and trackpad gestures (input/gesture.cpp).
  void button_down(action::Button button, float x, float y);
  void button_up(action::Button button, float x, float y);
  void wheel_event(const gesture::WheelInput& input);
  // Starts the next wheel gesture; the lock passes to it at once unless older steps still wait.
  void next_wheel_gesture();
  void magnify_event(float value, Point position, uint8_t phase);
  void rotate_event(float value, Point position, uint8_t phase);
  void smart_magnify(float x, float y);
  // The key paths offered an input at `p`, innermost first; `wheel` stops at the first viewport.
  std::vector<std::string> gesture_chain(Point p, bool wheel,
                                         const std::function<bool(const input::canvas_input::CanvasInput&)>& test) const;

  // Secondary presses (input/secondary.cpp).
  std::optional<std::string_view> secondary_target(float x, float y) const;
  void secondary_down(float x, float y);
  void secondary_up(float x, float y);

  // --- selection, scrolling and title-bar services the pointer calls ---
  // The link of node `node` under window point `p` (selectable/links.cpp).
  std::optional<uint32_t> link_at(size_t node, Point p) const;
  // The wheel gesture's axis lock and horizontal scrolling (scroll_x/wheel_x.cpp): a began
  // phase, a gesture lost with the pointer, and a fling along either axis.
  void wheel_began(const gesture::WheelInput& input);
  void wheel_lost();
  void fling_xy(float x, float y, std::array<float, 2> v);
  void press_empty(double now, float x, float y, double interval);
  void press_region(double now, float x, float y, double interval);
  // The window-button placement a run without a window shows (the headless runner, the virtual
  // desktop), recording the chrome insets the next build reads.
  titlebar::LightsPlacement headless_chrome(titlebar::LightsPlacement requested, titlebar::TitlebarStyle style,
                                            bool hidden);

  // --- text selection (selection/, virtual/selection.cpp) ---
  // The held selection, what handlers last heard, the last snapshot (selectable/held.h).
  selectable::SelectionRecord selection;
  selectable::SelectionKey selection_key_now() const;
  // The current selection as application code sees it, built once per selection state and node
  // list; none when nothing is selected.
  selectable::SharedSelection selection_snapshot();
  // One change report per handler element whose view of the selection changed since the last
  // check, in tree order.
  std::vector<action::Action> selection_changes();
  // The byte index in node `node`'s text under window point `p`; none without a text layout.
  std::optional<uint32_t> text_index_at(size_t node, Point p) const;
  // The caret, word or line unit around `index` of the node's text; a word is trimmed of
  // uncopied text at its edges.
  std::pair<uint32_t, uint32_t> unit_in(size_t node, uint32_t index, uint8_t unit) const;
  // Records the reference values of freshly set ends (what lies between them, the rows between
  // them, the pick); every setter of the ends calls it.
  void seal_between();
  void remember_pick();
  bool selection_backward() const;
  // The selection's text to copy, through the copy hook of the element holding both ends; none
  // when nothing copyable is selected.
  std::optional<std::string> copy_text();
  // Selects from the start of node `a`'s text to the end of node `b`'s.
  void select_span_ends(size_t a, size_t b);
  // Selects all the text of node `s`'s group (or of the text node itself); true when it did.
  bool select_under(size_t s);
  // Cmd+A: the selection's scope, else the last one picked, else the window when its text forms
  // one scope; true when something was selected.
  bool select_all_key();
  // The pointer's hooks: a primary press (`primary` the press target), a move while selecting,
  // the release (true when it made a selection) and the word pick of a secondary release.
  void select_press(std::optional<size_t> primary, Point p);
  void select_move(Point p);
  bool select_release();
  void select_word_at(size_t node, Point p);
  // The node whose cursor shows while a drag-selection holds the pointer.
  std::optional<size_t> selection_cursor_node() const;
  // Carries out a handler's select request over the mounted nodes; a quiet one is recorded as
  // already reported.
  void apply_select_request(const el::tx::SelectRequest& request);
  // The boxes (window points) of node `i`'s inline links placed with `box` as its box, as
  // (link index, box), several for a link that wraps (selectable/links.cpp).
  std::vector<std::pair<uint32_t, regions::Rect>> link_boxes(size_t i, const regions::Rect& box) const;
  // Which of node `i`'s links the pointer is over, the primary press holds, and the keyboard
  // focuses (selectable/links.cpp); the painters draw each in its look.
  links::LinkStates link_states(size_t i) const;
  // The same for the highlights of node `i` of `list`, at the given zoom.
  std::vector<std::pair<uint32_t, regions::Rect>> highlight_boxes_in(std::span<const types::Node> list, size_t i,
                                                                     const regions::Rect& box, float zoom) const;
  // `rect` (window points) of node `i` as it shows on the screen through the turned layers.
  regions::Rect hit_screen_rect(size_t i, const regions::Rect& rect) const;
  // --- paint pass II (paint/): cached layers, materials, rings, scrolling answers, help tags ---
  // --- matched elements, launches, word reveals (commit/apply_match.cpp, apply_props.cpp) ---
  // (The named elements matched are `flights.matched`, the apply warnings `commits.warnings`,
  // the latest word appearance `motion.reveal_end`.)
  // Where the last paint put the content of the node at record `j` (the order of `painted_ids`),
  // read from what it handed the node's children: the paint translation (scroll included) and
  // the zoom (a local point q is drawn at (q - anchor) * zoom + origin). Neutral past the records.
  struct DrawnPlace {
    std::array<float, 2> scroll_shift{};
    float zoom = 1;
    std::array<float, 2> origin{}, anchor{};
  };
  DrawnPlace drawn_place(size_t j) const;
  // The extra vertical offset (sticky placement) the last paint drew record `j` with; 0 past them.
  float drawn_offset(size_t j) const;
  // Starts the travels of named elements that changed hands; `keyed` lists this commit's.
  void match_elements(std::span<const types::Node> fresh, std::span<const apply_scratch::Keyed> keyed,
                      bool no_motion, const el::tx::Tx& tx);
  // Serves the launch requests queued since the last apply.
  void launch_elements(std::span<const types::Node> fresh, bool no_motion, const el::tx::Tx& tx);
  // --- exits, removal, install, loops (commit/apply_exits.cpp, prune_exited.cpp, apply_install.cpp) ---
  // Compacts the applied list to the nodes the motion scene still holds and drops every per-node
  // state of the others.
  void prune_exited();
  // (The buffer every prune reuses is `commits.prune_remap`.)

  // --- accessibility (a11y/): the tree an assistive technology reads, and its requests ---
  // The state kept for updates; absent until an assistive technology asks for the tree.
  std::unique_ptr<a11y_tree::A11yTree> a11y_state;
  // The platform asked for the tree: the next update carries all of it, and `name` labels the
  // window while it has no title.
  void a11y_activate(std::string name);
  // What changed since the last update; none when nothing did, before activation, or while the
  // frame is not fully painted.
  std::optional<vorn::a11y::TreeUpdate> a11y_update();
  // The whole tree with its facts, for tooling; leaves the update state alone.
  vorn::a11y::TreeUpdate accessibility_tree() const;
  a11y_tree::Found a11y_walk() const;
  std::vector<std::tuple<vorn::a11y::NodeId, vorn::a11y::Node, uint64_t>> a11y_build(
      const a11y_tree::Found& found, const std::vector<bool>& changed, std::string_view name) const;
  // Node `i`'s index among all rows of the virtual list its parent is, matched by element key.
  std::optional<size_t> a11y_index_in_list(size_t i) const;
  vorn::a11y::TreeInfo a11y_info() const;
  // The role node `i` is exposed under; none leaves it out (its children attach to its parent).
  std::optional<vorn::a11y::Role> a11y_role(size_t i) const;
  vorn::a11y::Node a11y_node(size_t i, vorn::a11y::Role role, const a11y_tree::Walk& walk) const;
  std::optional<size_t> a11y_active_descendant(size_t i) const;
  // Node `i`'s text as shown (an input's display text), and its lines when it has a layout that
  // was not cut short and at most 65,536 bytes.
  std::string a11y_display_text(size_t i) const;
  std::optional<std::vector<a11y_text::Line>> a11y_lines(size_t i) const;
  // Turns a request into one queued action; false when the request is refused.
  bool a11y_action(const vorn::a11y::ActionRequest& request);

  // Whether apply may leave the scene alone for `fresh`, the new counterpart of `old`. `animating`
  // (sorted) holds the nodes apply would find animating: empty when nothing moves this commit.
  // With `known_present` the caller knows the scene holds the node in its present phase, and it
  // is not looked up.
  bool node_clean_for_apply(const types::Node& fresh, const types::Node& old,
                            std::span<const vorn_motion::props::NodeId> animating, bool known_present = false) const;
  // Whether every node of `fresh` is clean against its counterpart at the same place in `old`
  // (as long as `fresh`).
  bool run_clean_for_apply(std::span<const types::Node> fresh, std::span<const types::Node> old,
                           std::span<const vorn_motion::props::NodeId> animating, bool known_present = false) const;

 protected:
  void bind_states(states::States states) { states_.emplace(std::move(states)); }

 private:
  void latch_live_text(types::Node& node);
  void latch_bindings(types::Node& node);
  // Whether the requests of `tx` change what is shown, judged before they are latched.
  bool requests_change_view(const el::tx::Tx& tx) const;
  // A window request latched from a transaction waits for the host.
  bool window_request_pending() const;
  void schedule_pending_wakes(double base);
  bool poll_alone_at(double reading);

  std::optional<states::States> states_;
};

// The keycaps runtime's text system: no font data, "Inter" for both faces.
std::unique_ptr<text::TextSystem> inter_text_system();

// The model-typed layer: the model, held by value, and the typed view.
template <class M>
class ModelRuntime : public Runtime {
 public:
  using TypedView = std::function<el::El(const M&, cx::Cx&)>;

  // A runtime around the text system the caller built for this window.
  static std::unique_ptr<ModelRuntime> with_text(M model, TypedView view, bool dark,
                                                 std::unique_ptr<text::TextSystem> text, float width,
                                                 float height, float scale) {
    return std::unique_ptr<ModelRuntime>(
        new ModelRuntime(std::move(model), std::move(view), dark, std::move(text), width, height, scale));
  }
  // A runtime with a text system of its own: no font data, "Inter" for both faces.
  static std::unique_ptr<ModelRuntime> make(M model, TypedView view, bool dark, float width, float height,
                                            float scale) {
    return with_text(std::move(model), std::move(view), dark, inter_text_system(), width, height, scale);
  }

  M model;

  // A posted update (`vorn::app::Update<M>`): runs on the main thread; true when the window
  // needs a frame.
  bool update_if(std::move_only_function<bool(M&, el::tx::Tx&)> body) {
    return Runtime::update_if([body = std::move(body)](states::States& s, el::tx::Tx& tx) mutable {
      return body(s.get<M>(), tx);
    });
  }
  // The application's window-focus function.
  void set_window_focus(std::function<void(M&, bool, el::tx::Tx&)> on_focus) {
    app.on_window_focus = [on_focus = std::move(on_focus)](states::States& s, bool focused, el::tx::Tx& tx) {
      on_focus(s.get<M>(), focused, tx);
    };
  }

 private:
  ModelRuntime(M model_value, TypedView typed_view, bool dark_theme, std::unique_ptr<text::TextSystem> text_system,
               float width, float height, float scale)
      : Runtime(dark_theme, std::move(text_system), width, height, scale), model(std::move(model_value)) {
    bind_states(states::States(model));
    if (typed_view) {
      app.view = [typed_view = std::move(typed_view)](states::States& states, cx::Cx& cx) {
        return typed_view(std::as_const(states.get<M>()), cx);
      };
    }
  }
};

// Called by `subscribe_live` once the new subscription set is complete and before the unused
// ones are let go; tests use it to write from "another thread" at exactly that moment.
extern void (*subscribe_live_probe)(Runtime&);

}  // namespace vorn::runtime
