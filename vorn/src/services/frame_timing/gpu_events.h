#pragma once
// GPU start and present events for a process-wide hook: the hook hears of every GPU start and of
// the first present after each start, nothing more.
#include <cstdint>
#include <functional>

namespace vorn::frame_timing::gpu_events {

enum class Event : std::uint8_t { Starting = 0, Presented = 1 };

// Installs the hook; only the first installation counts. False when one was already set.
bool set_hook(std::function<void(Event)> hook);
void starting();
void presented();

}  // namespace vorn::frame_timing::gpu_events
