#pragma once
// An application icon from image bytes, in place of the one the desktop would pick. It waits in a
// process-wide slot until the event loop has started; the loop then applies it on the main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sys/native_ui/icon_sink.h"

namespace vorn::platform::app_icon {

inline constexpr uint32_t kMaxIconSide = 256;

// Stores the icon's bytes (PNG). When the loop has started already, applying is queued at once.
void set_pending(std::vector<uint8_t> png);
// The event loop started: marks the launch and queues `apply` with the sink the loop gives.
void launched(std::shared_ptr<sys::native_ui::IconSink> sink);
// Takes the pending bytes (leaving the slot empty) and hands the decoded icon to the sink. Does
// nothing off the main thread, without bytes, or when they do not decode.
void apply(sys::native_ui::IconSink& sink);
// The icon in the window-manager form (width, height, ARGB words), at most 256 pixels a side:
// larger images are reduced by averaging. None for bytes that are not an image of some size.
std::optional<std::vector<uint32_t>> decode(std::span<const uint8_t> png);
// Bytes waiting, for tests.
bool pending();

}  // namespace vorn::platform::app_icon
