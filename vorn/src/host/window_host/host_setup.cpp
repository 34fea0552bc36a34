/*
 * Folds a window's declared size, options and flags, the developer arguments and the start context
 * into the settings a host starts from. A size argument replaces the declared one, and capture and
 * tracing reach only the window the context selects.
 */
#include "vorn/src/host/window_host/host_setup.h"

#include <cstdlib>
#include <utility>

namespace vorn::window::host {

HostSetup setup_for(std::string key, std::string title, std::array<float, 2> size,
                    std::optional<std::array<float, 2>> min_size, const windows::WindowOptions& options,
                    WindowFlags flags, bool primary, const tooling::args::Args& args, windows::StartContext& context) {
  HostSetup s;
  s.key = std::move(key);
  s.index = context.index;
  s.primary = primary;
  s.proxy = context.proxy;
  s.services = context.services;
  s.size = args.size.value_or(size);
  s.scale = args.scale;
  // A window that fits its content may be as short as the content: its minimum has no height
  // of its own.
  if (flags.fit_height && !min_size) min_size = std::array<float, 2>{420, 0};
  // s.size must be settled by now, since the attributes take their width and height from it: a
  // declared 800 by 600 with a size argument of 1024 by 700 passes 1024 and 700.
  s.attributes = options.attributes(std::move(title), min_size, options.visible, s.size[0], s.size[1]);
  s.transparent = options.transparent;
  s.click_through = options.click_through;
  s.hide_on_close = flags.hide_on_close;
  s.release_on_hide = flags.release_on_hide;
  s.launcher = flags.launcher;
  s.open_at_start = flags.open_at_start;
  s.panel = flags.panel;
  s.fit_height = flags.fit_height;
  s.attributes.panel = flags.panel;
  s.theme = args.theme;
  if (args.scroll_bars) s.scroll_bars = uint8_t(*args.scroll_bars);
  // An empty variable counts as unset, and capture_at then keeps its default too.
  if (const char* capture = std::getenv("VORN_WINDOW_CAPTURE"); capture && *capture && context.selected) {
    s.capture = capture;
    s.capture_at = args.at.value_or(5);
  }
  // Only the selected window traces and counts frames.
  if (args.native && context.selected) {
    s.trace = args.trace;
    s.trace_all = args.trace_all;
    s.frames = args.frames;
  }
  return s;
}

}  // namespace vorn::window::host
