/*
 * Keeps a clipboard in process memory and runs each request on the calling thread under one mutex.
 * MemoryClipboard copies share the same board and core, and each call ticks the core first, since
 * no thread here watches for expiry.
 */
#include "vorn/src/text/clipboard/memory.h"

#include <utility>

namespace vorn::clipboard {

using content::ClipboardContent;

// None means the board has no text to give; an empty buffer means that empty text was the whole
// copy.
std::optional<SecretBuffer> MemoryBoard::plain_text() {
  if (!content) return std::nullopt;
  if (!content->text.empty()) return content->text;
  if (content->html || content->rtf || content->image || !content->files.empty()) return std::nullopt;
  return SecretBuffer();
}

void MemoryBoard::clear() {
  content.reset();
  ++change;
}

std::optional<std::string> MemoryBoard::write(const ClipboardContent& written, bool) {
  // A refused write leaves both the old content and the change count as they were.
  if (refusal) return refusal;
  content = written;
  ++change;
  return std::nullopt;
}

std::optional<ClipboardContent> MemoryBoard::read(PasteForms forms) {
  if (!content) return std::nullopt;
  ClipboardContent copy = *content;
  if (forms == PasteForms::All) return copy;
  return std::move(copy).text_forms();
}

MemoryClipboard::MemoryClipboard() : shared_(std::make_shared<Shared>()) {}

MemoryClipboard::MemoryClipboard(Core core) : shared_(std::make_shared<Shared>()) { shared_->memory.core = std::move(core); }

void MemoryClipboard::handle(Request request) {
  std::lock_guard lock(shared_->mutex);
  Memory& m = shared_->memory;
  m.core.tick(m.board);
  m.core.handle(m.board, std::move(request));
}

std::optional<Reply> MemoryClipboard::answer(const ReadPurpose& purpose) {
  std::lock_guard lock(shared_->mutex);
  Memory& m = shared_->memory;
  m.core.tick(m.board);
  return m.core.answer(m.board, purpose);
}

Route MemoryClipboard::route() const {
  // Weak: the board's core may hold the slot, and the slot the route.
  return Route{[weak = std::weak_ptr<Shared>(shared_)](std::shared_ptr<Slot> slot) {
    if (const std::shared_ptr<Shared> shared = weak.lock()) {
      // Borrows the shared state through a temporary handle so the clear takes the same lock and
      // tick as other requests. Once the board is gone, the clear does nothing.
      MemoryClipboard again;
      again.shared_ = shared;
      again.handle(request::Clear{std::move(slot)});
    }
  }};
}

}  // namespace vorn::clipboard
