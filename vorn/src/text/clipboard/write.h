#pragma once
// A pending copy: the content, whether it expires, and the record it reports into (slot.h).
#include <cstdint>
#include <memory>
#include <optional>

#include "vorn/src/text/clipboard/content.h"

namespace vorn::clipboard {

struct Slot;
class Unwritten;
struct Route;

struct ClearAfter {
  uint64_t seconds = 0;
  uint32_t nanos = 0;
  friend bool operator==(const ClearAfter&, const ClearAfter&) = default;
};

struct ClipboardWrite {
  content::ClipboardContent content;
  // Present: written as concealed plain text and taken off the board again after this long if
  // still unchanged there.
  std::optional<ClearAfter> clear_after;
  std::shared_ptr<Unwritten> completion;

  std::shared_ptr<Slot> slot() const;
  // Gives the write's slot its route, unless it has one already.
  void bind(Route route);

  friend bool operator==(const ClipboardWrite& a, const ClipboardWrite& b) {
    return a.content == b.content && a.clear_after == b.clear_after && a.completion == b.completion;
  }
};

}  // namespace vorn::clipboard
