#include "vorn/src/window/clipboard_client/client.h"

#include <utility>

#include "vorn/src/text/clipboard/memory.h"
#include "vorn/src/engine/runtime/clipboard_flush.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::clipboard {

Client::Client() = default;
Client::Client(Workers workers) : workers_(std::move(workers)) {}

void Client::connect(std::function<void()> wake) {
  *wake_ = std::move(wake);
}

void Client::flush(runtime::Runtime& rt) {
  if (rt.platform.memory_clipboard) return flush_memory(rt);
  runtime::frame::Latched& l = rt.turn.latched;
  // A clear never starts the worker: with none running there is nothing of ours to clear.
  if (std::exchange(l.clipboard_clear, false)) {
    if (native::Worker* w = workers_.running()) w->send(request::Clear{});
  }
  if (l.clipboard_write) {
    ClipboardWrite write = std::move(*std::exchange(l.clipboard_write, std::nullopt));
    native::Worker* w = workers_.get();
    if (!w) {
      // The worker cannot start: the copy learns so, and the next request tries again.
      if (const auto slot = write.slot()) slot->set({SecretState::Kind::Failed, "no clipboard"});
      Notify{notified_, wake_}.fire();
    } else {
      write.bind(w->route());
      w->send(request::Write{std::move(write), Notify{notified_, wake_}});
    }
  }
  if (l.paste) read_for(paste_read(rt, std::move(*std::exchange(l.paste, std::nullopt))));
  for (const uint64_t number : std::exchange(l.clipboard_reads_to_send, {})) read_for(NumberedRead{number});
  offer_selection(rt);
}

void Client::offer_selection(runtime::Runtime& rt) {
  // Offered once the pointer lets go, as other applications do, rather than at every step of a
  // drag; a selection that goes away leaves the last offer standing.
  if (rt.selection.held.selecting) return;
  const runtime::selectable::SharedSelection now = rt.selection_snapshot();
  if (!now || now.get() == offered_.get()) return;
  offered_ = now;
  // A commit rebuilds the same selection: offered again only after a new press, which may be
  // taking it back from another application.
  if (now->text.empty() || (now->text == offered_text_ && rt.selection.held.press_time == offered_press_)) return;
  offered_text_ = now->text;
  offered_press_ = rt.selection.held.press_time;
  if (native::Worker* w = workers_.get()) w->send(request::Select{now->text});
}

void Client::read(runtime::Runtime& rt) {
  const std::optional<std::string> target = rt.paste_target();
  Purpose purpose = target ? Purpose(purpose::Field{*target}) : Purpose(purpose::Window{});
  ReadPurpose asked = PasteRead{std::move(purpose), rt.paste_forms(target)};
  if (!rt.platform.memory_clipboard) return read_for(std::move(asked));
  if (std::optional<Reply> reply = rt.platform.memory_clipboard->answer(asked)) {
    replies_->send(std::move(*reply));
    if (*wake_) (*wake_)();
  }
}

void Client::read_for(ReadPurpose purpose) {
  if (native::Worker* w = workers_.get()) w->send(request::Read{replies_, std::move(purpose), wake_});
}

bool Client::receive(runtime::Runtime& rt) {
  bool any = notified_->exchange(false);
  while (std::optional<Reply> reply = replies_->try_receive()) {
    push_reply(rt, std::move(*reply));
    any = true;
  }
  return any;
}

}  // namespace vorn::clipboard
