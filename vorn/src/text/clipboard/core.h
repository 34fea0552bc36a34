#pragma once
// The logic every clipboard back end shares: carry out one request against a board, answer
// reads with the forms the paste takes, remember the application's own rich copy so its pills
// survive a paste back, and keep an expiring copy until it must be cleared.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/text/clipboard/board.h"
#include "vorn/src/text/clipboard/keyed_hash.h"
#include "vorn/src/text/clipboard/request.h"

namespace vorn::clipboard {

using Instant = std::chrono::steady_clock::time_point;
using PillList = std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::string>>;

// The expiring copy this back end wrote last. Only a hash of its text is kept.
struct Held {
  uint64_t change = 0;
  std::optional<Instant> expires;
  std::shared_ptr<Slot> slot;
  std::optional<Notify> notify;
  uint64_t hash = 0;
};

struct OwnPills {
  uint64_t change = 0;
  PillList pills;
  uint64_t text_hash = 0;
};

// The text that marks HTML as holding the application's own pills.
inline constexpr std::string_view kPillSpan = "<span data-pill=";

class Core {
 public:
  using Clock = std::function<Instant()>;
  Core();
  Core(KeyedHash hasher, Clock now);

  void handle(Board& board, Request request);
  std::optional<Reply> answer(Board& board, const ReadPurpose& purpose);
  void tick(Board& board);
  // Clears the held copy if still unchanged; with a slot, only when it is the held copy's.
  void clear(Board& board, const std::shared_ptr<Slot>& slot);

  const std::optional<Held>& held() const { return held_; }
  bool has_own_pills() const { return own_pills_.has_value(); }

 private:
  void write(Board& board, request::Write w);
  void release(SecretState state);
  bool unchanged(Board& board);

  std::optional<Held> held_;
  std::optional<OwnPills> own_pills_;
  KeyedHash hasher_;
  Clock now_;
};

// The pills the edit model reads out of an HTML text, in document order.
PillList pills_in(std::string_view html);

}  // namespace vorn::clipboard
