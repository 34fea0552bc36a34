// Carrying out, right after code that received a transaction returns, every request that needs
// the runtime's own state. Requests only a frame can carry out (scrolling, reveals, selection,
// wakes, trace calls) stay in the transaction for the caller to merge or handle.
#include <algorithm>
#include <array>
#include <utility>

#include "vorn/src/engine/runtime/clipboard_flush.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime {

namespace {

constexpr const char* kDialogBusy = "a file dialog is already open";

// Close (false) then quit (true): a request never lowers one already latched.
void raise_close(std::optional<bool>& latched, std::optional<el::tx::WindowRequest> asked) {
  if (!asked) return;
  const bool quit = *asked == el::tx::WindowRequest::Quit;
  if (!latched || (quit && !*latched)) latched = quit;
}

void latch_clipboard(frame::Latched& l, el::tx::Tx& tx) {
  if (std::exchange(tx.clipboard_clear, false)) {
    if (l.clipboard_write && l.clipboard_write->clear_after) l.clipboard_write.reset();
    l.clipboard_clear = true;
  }
  if (tx.clipboard_write) l.clipboard_write = std::exchange(tx.clipboard_write, std::nullopt);
  for (el::tx::ClipboardRead& read : std::exchange(tx.clipboard_reads, {})) {
    if (!read || !*read) continue;  // already answered elsewhere: uses no id
    const uint64_t id = ++l.clipboard_reads_issued;
    l.clipboard_callbacks.emplace_back(id, std::move(**read));
    read->reset();
    l.clipboard_reads_to_send.push_back(id);
  }
}

}  // namespace

void Runtime::latch_requests(el::tx::Tx& request) {
  frame::Latched& l = turn.latched;
  run_pick_reads(request);
  raise_close(l.close, std::exchange(request.window_request, std::nullopt));
  l.minimize |= std::exchange(request.minimize, false);
  l.toggle_maximized |= std::exchange(request.toggle_maximized, false);
  l.toggle_full_screen |= std::exchange(request.toggle_full_screen, false);
  take_playground_requests(request);
  if (!request.memo_evictions.empty()) {
    request.memo_evictions.clear();
    app.dirty = true;
  }
  if (!request.links.empty()) open_links(std::exchange(request.links, {}));
  latch_clipboard(l, request);
  if (std::exchange(request.paste, false)) l.paste = paste_purpose();
  // Keys a handler asked to have typed are routed next frame like the user's own.
  for (edit::keys::KeyEvent& key : std::exchange(request.synthetic_keys, {}))
    frame_input.actions.push(action::Key{std::move(key), false, false});
  for (el::tx::PopupRequest& popup : std::exchange(request.popups, {})) l.popups.push_back(std::move(popup));

  for (el::tx::FileDialogCall& call : std::exchange(request.file_dialogs, {})) {
    if (!call || !*call) continue;
    el::tx::FileDialogRequest asked = std::move(**call);
    call->reset();
    const uint64_t id = ++l.file_dialogs_issued;
    l.file_dialog_callbacks.emplace_back(id, std::move(asked.answer));
    if (!l.file_dialog) {
      log_event(std::string("file-dialog:open:") + el::tx::file_dialog_kind_name(asked.kind));
      l.file_dialog = frame::PendingFileDialog{std::move(asked.options), id, false, asked.kind};
    } else {
      log_event("file-dialog:busy");
      frame_input.actions.push(action::FileDialog{std::unexpected(file_dialog::FileDialogError{std::string(kDialogBusy)}), id});
    }
  }

  if (request.text_rendering != el::tx::Tx::kNoTextRendering) {
    if (request.text_rendering != window.text_rendering) {
      window.text_rendering = request.text_rendering;
      app.dirty = true;
    }
    request.text_rendering = el::tx::Tx::kNoTextRendering;
  }
  // Font families stay in the transaction: the text system follows the thread's chosen families
  // at the start of a frame.
  if (request.srgb_blending) {
    if (*request.srgb_blending != l.srgb_blending) {
      l.srgb_blending = *request.srgb_blending;
      app.dirty = true;
    }
    request.srgb_blending.reset();
  }
  if (request.rewind) motion.tape = std::move(*std::exchange(request.rewind, std::nullopt));
  if (request.theme != el::tx::Tx::kNoTheme) {
    const bool want_dark = request.theme == 1;
    if (want_dark != window.theme_dark) {
      window.theme_dark = want_dark;
      app.dirty = true;
    }
    request.theme = el::tx::Tx::kNoTheme;
  }
  if (std::exchange(request.clear_focus, false)) {
    if (focus.focus_move) {
      focus.focus_move->then.emplace();  // a release-all handler's blur: heard once the move is made
    } else if (focus.path) {
      // Through the focus move, so the input losing focus lets go of it in the model's edit too:
      // an edit still marked focused would take focus back at the next commit.
      set_focus(std::nullopt, paint.focus_visible);
      commits.last_focus.reset();
      app.dirty = true;
    }
    l.requested_focus.reset();
  }
  if (request.title) window.title.set(*std::exchange(request.title, std::nullopt));

  if (request.window_frame) {
    if (window.frame_idle && !l.window_frame) window.frame_request_at_rest = true;
    const el::tx::WindowFrameRequest asked = *std::exchange(request.window_frame, std::nullopt);
    std::optional<vorn_motion::spring::Spring> spring;
    if (asked.animate && !request.instant && !clock.reduced_motion)
      spring = request.spring.value_or(vorn_motion::spring::Spring::smooth(0.3f, 0.0f));
    const bool centre = asked.centre || (l.window_frame && l.window_frame->centre);
    if (asked.size) l.window_frame = frame::FrameRequest{asked.size, spring, asked.animate, centre};
    else if (l.window_frame) l.window_frame->centre = centre;
    else l.window_frame = frame::FrameRequest{std::nullopt, std::nullopt, false, asked.centre};
  }
  clipboard::flush_memory(*this);
}

void Runtime::latch_content_height() {
  const apply_snap::SizeRequest asked = std::exchange(commits.window_height.request, apply_snap::SizeRequest{});
  if (asked.kind != apply_snap::SizeRequest::kSize) return;
  frame::Latched& l = turn.latched;
  if (window.frame_idle && !l.window_frame) window.frame_request_at_rest = true;
  // The content decides the height; a size a handler asked for in the same turn keeps its width,
  // and a centring asked for stays.
  std::array<float, 2> size{asked.width, asked.height};
  bool centre = false;
  if (l.window_frame) {
    centre = l.window_frame->centre;
    if (l.window_frame->size) size[0] = (*l.window_frame->size)[0];
  }
  l.window_frame = frame::FrameRequest{size, asked.spring, asked.animated, centre};
}

}  // namespace vorn::runtime
