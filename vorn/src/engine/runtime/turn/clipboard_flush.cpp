/*
 * Carries latched clipboard requests out against the in-memory clipboard, when the platform has
 * one. `flush_memory` empties the latch in a fixed order (clear, write, paste, numbered reads),
 * and `push_reply` queues each answer as an action for the frame input. `paste_read` pairs a
 * paste's purpose with the forms its target takes.
 */
#include "vorn/src/engine/runtime/clipboard_flush.h"

#include <utility>
#include <vector>

#include "vorn/src/text/clipboard/memory.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::clipboard {

PasteRead paste_read(runtime::Runtime& rt, Purpose purpose) {
  std::optional<std::string> target;
  // A field purpose names its own target and an unchecked one asks the runtime; other purposes
  // leave the target empty.
  if (const auto* field = std::get_if<purpose::Field>(&purpose)) target = field->key;
  else if (std::holds_alternative<purpose::Unchecked>(purpose)) target = rt.paste_target();
  return PasteRead{std::move(purpose), rt.paste_forms(target)};
}

void push_reply(runtime::Runtime& rt, Reply reply) {
  if (auto* paste = std::get_if<PasteRead>(&reply.purpose)) {
    rt.frame_input.actions.push(runtime::action::Paste{std::move(reply.content), std::move(paste->purpose)});
  } else {
    rt.frame_input.actions.push(runtime::action::ClipboardReply{std::move(reply.content), std::get<NumberedRead>(reply.purpose).number});
  }
}

void flush_memory(runtime::Runtime& rt) {
  if (!rt.platform.memory_clipboard) return;
  MemoryClipboard memory = *rt.platform.memory_clipboard;  // held for the whole flush
  runtime::frame::Latched& l = rt.turn.latched;
  // Clearing comes first, so a write latched alongside it survives.
  if (std::exchange(l.clipboard_clear, false)) memory.handle(request::Clear{});
  if (l.clipboard_write) {
    ClipboardWrite write = std::move(*std::exchange(l.clipboard_write, std::nullopt));
    write.bind(memory.route());
    memory.handle(request::Write{std::move(write), std::nullopt});
  }
  std::vector<ReadPurpose> reads;
  if (l.paste) reads.push_back(paste_read(rt, std::move(*std::exchange(l.paste, std::nullopt))));
  for (const uint64_t number : std::exchange(l.clipboard_reads_to_send, {})) reads.push_back(NumberedRead{number});
  // Reads follow the write, so a copy and paste latched together yield the new content.
  for (const ReadPurpose& read : reads) {
    if (std::optional<Reply> reply = memory.answer(read)) push_reply(rt, std::move(*reply));
  }
}

}  // namespace vorn::clipboard
