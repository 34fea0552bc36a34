#pragma once
// Drawing one window's frame into its compositor slot, whatever the window's model type.
#include <cstdint>
#include <memory>

namespace vorn::app { class RenderHook; }
namespace vorn::runtime { class Runtime; }
namespace vorn::render { class Renderer; struct Gpu; }
namespace vorn::desktop::composite { class Slot; }

namespace vorn::desktop::window {

// The window's renderer and the output it last drew for: made on the first frame, switched when
// the runtime changes between blending in sRGB and in linear values.
struct WindowRenderer {
  std::unique_ptr<render::Renderer> renderer;
  bool srgb_blend = false;
  WindowRenderer();
  ~WindowRenderer();
  WindowRenderer(WindowRenderer&&) noexcept;
  WindowRenderer& operator=(WindowRenderer&&) noexcept;
};

// Uploads the runtime's images, prepares its paint list for width x height pixels and draws it
// over the runtime's clear colour into the slot's window texture: through the plain view when
// the runtime blends encoded values, else through the sRGB view. A window with a render hook
// has the hook draw instead, told the frame's `interval` (virtual seconds) and the CPU time
// it took so far, and waits for it, as the hook shares the GPU with the next window. Submits the work.
void render_window(runtime::Runtime& runtime, WindowRenderer& drawing, render::Gpu& gpu, composite::Slot& slot,
                   std::uint32_t width, std::uint32_t height, app::RenderHook* hook, double interval, double wall_ms);

}  // namespace vorn::desktop::window
