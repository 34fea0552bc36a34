#pragma once
// The (sans, mono) font families chosen for every window of a thread.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vorn::text::families {

struct Chosen {
  uint64_t version = 0;
  std::optional<std::pair<std::string, std::string>> chosen;
};

// The calling thread's record.
Chosen& chosen();

// Records the pair; the version moves only when the pair differs from the recorded one.
void choose_families(const std::string& sans, const std::string& mono);

using Slots = std::pair<std::string, std::string>;
inline Slots slots(const std::string& sans, const std::string& mono) { return {sans, mono}; }

}  // namespace vorn::text::families
