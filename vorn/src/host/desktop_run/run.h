#pragma once
// The desktop run: every window the application declares started on the virtual desktop, the
// script played against the desktop as a whole, and each frame composited from every visible
// window over the backdrop, into the same outputs a single-window run writes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/engine/windowing/erased_window.h"

namespace vorn::desktop {

// Runs the declared windows (main first); `tool` is the `--window` choice, whose tree, trace and
// dialogs the outputs describe. User errors end the process (exit status 2).
void run(std::vector<windows::AnyWindowSpec> specs, std::size_t tool, tooling::args::Args options, bool accessory);

// The window shadow of a focused and of an unfocused window, in points.
struct ShadowLook {
  float blur = 0, drop = 0, opacity = 0;
  friend bool operator==(ShadowLook, ShadowLook) = default;
};
inline constexpr ShadowLook kFocusedShadow{14, 14, 0.5f};
inline constexpr ShadowLook kUnfocusedShadow{6, 5, 0.32f};

// A length in points as whole output pixels: nearest, halves away from zero, saturated, and at
// least `least`.
std::uint32_t pixels_at(float points, float scale, std::uint32_t least = 0);

}  // namespace vorn::desktop
