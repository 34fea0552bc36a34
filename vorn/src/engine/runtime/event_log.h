#pragma once
// The runtime's short in-memory log of what happened, oldest line first.
#include <string>
#include <vector>

namespace vorn::runtime::event_log {

inline constexpr size_t kMaxLines = 512;
inline constexpr size_t kTrimLines = 256;

// Appends `line`; a full log first drops its oldest half in one move, so trimming costs one
// shift every 256 lines rather than one per line.
void push(std::vector<std::string>& log, std::string line);

}  // namespace vorn::runtime::event_log
