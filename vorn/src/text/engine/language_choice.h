#pragma once
// The process-wide shaping language: an epoch that moves whenever the choice may have changed,
// and the choice itself behind a lock. Text systems read the choice only when the epoch moved.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vorn::text::language {

// A locale packed into 16 bytes: the language subtag's ASCII bytes in the low bytes of
// `language`, the script and the region subtags likewise in `script` and `region`; unused
// bytes are zero.
struct PackedLocale {
  uint64_t language = 0;
  uint32_t script = 0;
  uint32_t region = 0;
  friend bool operator==(const PackedLocale&, const PackedLocale&) = default;

  // The tag with its present subtags joined by '-' ("zh-Hant-HK"); empty when none is set.
  std::string tag() const;
};

// The lock-guarded record: a presence flag and the packed locale. All zero means no choice.
struct Chosen {
  std::mutex lock;
  bool present = false;
  PackedLocale locale;

  std::optional<PackedLocale> read() {
    std::lock_guard guard(lock);
    return present ? std::optional(locale) : std::nullopt;
  }
};

// Nothing in the framework writes these yet: the epoch stays 0 and no language is chosen. A
// writer stores the record under its lock, then advances the epoch.
inline std::atomic<uint64_t> EPOCH{0};
inline Chosen CHOSEN;

}  // namespace vorn::text::language
