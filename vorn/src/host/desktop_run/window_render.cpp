#include "vorn/src/host/desktop_run/window_render.h"

#include "vorn/src/app/builder/render_hook.h"
#include "vorn/src/app/desktop/composite.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/tooling/headless/frame_seam.h"

namespace vorn::desktop::window {

WindowRenderer::WindowRenderer() = default;
WindowRenderer::~WindowRenderer() = default;
WindowRenderer::WindowRenderer(WindowRenderer&&) noexcept = default;
WindowRenderer& WindowRenderer::operator=(WindowRenderer&&) noexcept = default;

void render_window(runtime::Runtime& runtime, WindowRenderer& drawing, render::Gpu& gpu, composite::Slot& slot,
                   std::uint32_t width, std::uint32_t height, app::RenderHook* hook, double interval, double wall_ms) {
  namespace seam = tooling::headless::frame_seam;
  const bool srgb_blend = seam::srgb_blend(runtime);
  const gpu::TextureView& view = slot.view(!srgb_blend);
  if (!drawing.renderer) {
    drawing.renderer = std::make_unique<render::Renderer>(gpu.device, view.format());
  } else if (drawing.srgb_blend != srgb_blend) {
    drawing.renderer->set_format(gpu.device, view.format());
  }
  drawing.srgb_blend = srgb_blend;
  auto encoder = gpu.device.create_command_encoder("desktop window");
  if (hook) {
    hook->render(app::RenderFrame{gpu, encoder, view, view.format(), width, height, interval, wall_ms,
                                  *drawing.renderer, runtime});
    drawing.renderer->submit(gpu.queue, encoder);
    gpu.device.poll(gpu::PollType{true, std::nullopt, std::nullopt});
    return;
  }
  seam::prepare_paint(runtime, *drawing.renderer, gpu.device, gpu.queue, width, height);
  drawing.renderer->draw(encoder, view, seam::clear_color(runtime));
  drawing.renderer->submit(gpu.queue, encoder);
}

}  // namespace vorn::desktop::window
