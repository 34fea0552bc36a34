#pragma once
// The runtime's short in-memory log of what happened, oldest line first, and the record that
// holds it with the trace names and channels.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn/src/view/el/tx.h"

namespace vorn::runtime::event_log {

inline constexpr size_t kMaxLines = 512;
inline constexpr size_t kTrimLines = 256;

// Appends `line`; a full log first drops its oldest half in one move, so trimming costs one
// shift every 256 lines rather than one per line.
void push(std::vector<std::string>& log, std::string line);

}  // namespace vorn::runtime::event_log

namespace vorn::runtime::event_log {

// The runtime's event log and what tracing collects beside it (Runtime::log_event, the frame
// turn's trace events, the handlers' value channels).
struct Tracing {
  std::vector<std::string> log;
  // Present only while tracing: node id to its (class, host) trace names. Trace events and
  // channels are collected only while it is.
  std::optional<FxHashMap<uint64_t, std::pair<const char*, const char*>>> names;
  // The value channels handlers reported, one entry per name in the order first reported, each
  // with its latest kind and value.
  std::vector<el::tx::TraceChannel> channels;
};

}  // namespace vorn::runtime::event_log
