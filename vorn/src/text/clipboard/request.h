#pragma once
// What a clipboard client asks of a back end (the worker or a memory clipboard), and what comes
// back for a read.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "vorn/src/text/clipboard/channel.h"
#include "vorn/src/text/clipboard/content.h"
#include "vorn/src/text/clipboard/purpose.h"
#include "vorn/src/text/clipboard/slot.h"
#include "vorn/src/text/clipboard/write.h"

namespace vorn::clipboard {

// What one read is for: a paste (where it goes and which forms it takes) or a transaction's
// numbered read, which always gets every form.
struct PasteRead {
  Purpose purpose;
  PasteForms forms = PasteForms::Plain;
  friend bool operator==(const PasteRead&, const PasteRead&) = default;
};
struct NumberedRead {
  uint64_t number = 0;
  friend bool operator==(const NumberedRead&, const NumberedRead&) = default;
};
using ReadPurpose = std::variant<PasteRead, NumberedRead>;

struct Reply {
  content::ClipboardContent content;  // already through `untrusted`
  ReadPurpose purpose;
};

using Waker = std::shared_ptr<std::function<void()>>;

// How a back end tells a client that a write failed or an expiring copy changed state.
struct Notify {
  std::shared_ptr<std::atomic<bool>> flag;
  Waker wake;
  void fire() const {
    if (flag) flag->store(true);
    if (wake && *wake) (*wake)();
  }
};

namespace request {
struct Shutdown {};
struct Write {
  ClipboardWrite write;
  std::optional<Notify> notify;
};
struct Clear {
  std::shared_ptr<Slot> slot;  // none: whatever copy is held
};
struct Read {
  std::shared_ptr<Channel<Reply>> reply_to;
  ReadPurpose purpose;
  Waker wake;
};
// A window's selected text, offered to other applications' middle-button paste.
struct Select {
  std::string text;
};
}  // namespace request

using Request = std::variant<request::Shutdown, request::Write, request::Clear, request::Read, request::Select>;

}  // namespace vorn::clipboard
