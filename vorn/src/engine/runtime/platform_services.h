#pragma once
// What the runtime keeps of the platform's services for runs without one: the links asked for
// while they are not opened natively, and the clipboard of runs without a window.
#include <memory>
#include <string>
#include <vector>

namespace vorn::clipboard { class MemoryClipboard; }

namespace vorn::runtime::platform_services {

struct PlatformServices {
  // Links asked for while `open_links_natively` is off, for tooling to read; a window host turns
  // the setting on, so windowed runs open their links with the desktop instead.
  std::vector<std::string> open_urls;
  bool open_links_natively = false;
  // The clipboard of runs without a window; absent, the window's clipboard client serves it.
  std::shared_ptr<clipboard::MemoryClipboard> memory_clipboard;
};

}  // namespace vorn::runtime::platform_services
