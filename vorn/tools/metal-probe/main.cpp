// metal-probe --scene plain|layers|demo|compute --frames N [--size WxH] [--backend metal|soft]
//             [--surface] [--hang-gpu]
//
// Draws the benchmark frame (plain: 2,000 records; layers: its cards in opacity layers; demo:
// with four backdrop blurs) N times into an offscreen target and prints one JSON line a frame:
//   {"frame":4,"backend":"metal","submission":9,"signalled":9,"presented":0,"buffers":6,
//    "textures":11,"swaps":2,"made":{"metal_buffers":7,"keep_lists":3},
//    "library":{"hits":0,"translated":6},"pace_ms":0,"pixels":"<BLAKE3 of the RGBA8 frame>"}
// compute clears a storage buffer and dispatches the invocation-ids module over it instead, and
// "pixels" is the digest of the buffer's bytes read back.
// On the stock back end (--backend soft, or VORN_GPU_BACKEND choosing it) "backend" is "soft" and
// the back end's keys are null; on the Vulkan one (VORN_GPU_BACKEND=vulkan) it is "vulkan". --surface draws into a
// window surface's drawables instead (a soft Metal layer) and takes the pixels from the image the
// presented frames leave in the layer; --hang-gpu (a surface, at most 3 frames) hangs the GPU
// after configuring, so the third frame's pacing gives up after 1000 ms (on the executor's fake
// clock) and no frame has pixels (null).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/src/help_option.h"
#include "base/src/quoted.h"
#include "sys/blake3/blake3.h"
#include "sys/gpu/cpu/kernels/invocation_ids.h"
#include "sys/metal/layer.h"
#include "vorn/samples/frame_scene/frame_scene.h"
#include "vorn/src/services/gpu_backend/backend.h"
#include "vorn/src/services/own_gpu/device.h"
#include "vorn/src/services/own_gpu/handles.h"
#include "vorn/src/services/own_gpu/resource.h"
#include "vorn/src/services/own_gpu/surface.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"

namespace {

using namespace vorn::render;
namespace own_gpu = vorn::gpu::metal;

constexpr const char* kUsage =
    "usage: metal-probe --scene plain|layers|demo|compute --frames N [--size WxH] [--backend metal|soft] [--surface] "
    "[--hang-gpu]";

// Each frame is drawn whole on both back ends: a count from the command line stays within what
// a check needs.
constexpr std::uint32_t kMostFrames = 10000;

int usage(const std::string& why) {
  std::fprintf(stderr, "metal-probe: %s (%s)\n", vorn::terminal_safe(why).c_str(), kUsage);
  return 2;
}

bool parse_count(std::string_view text, std::uint32_t& out) {
  if (text.empty() || text.size() > 9) return false;
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + std::uint32_t(c - '0');
  }
  out = v;
  return true;
}

std::string number(std::uint64_t v) { return std::to_string(v); }

// The back end's counters as the line's keys, or null for each on the stock back end.
std::string counters(const own_gpu::device::Shared* shared, std::uint64_t presented) {
  if (!shared) {
    return "\"submission\":null,\"signalled\":null,\"presented\":null,\"buffers\":null,\"textures\":null,"
           "\"swaps\":null,\"made\":null,\"library\":null,\"pace_ms\":null";
  }
  std::uint64_t submission = 0;
  {
    std::lock_guard lock(const_cast<own_gpu::device::Shared*>(shared)->mutex);
    submission = shared->state.last;
  }
  return "\"submission\":" + number(submission) + ",\"signalled\":" + number(shared->event->signaled_value()) +
         ",\"presented\":" + number(presented) + ",\"buffers\":" + number(*shared->buffers) + ",\"textures\":" + number(*shared->textures) +
         ",\"swaps\":" + number(own_gpu::store::SWAPS) + ",\"made\":{\"metal_buffers\":" + number(*shared->made_buffers) +
         ",\"keep_lists\":" + number(shared->made_keep_lists) + "},\"library\":{\"hits\":" +
         number(*shared->library_hits) + ",\"translated\":" + number(*shared->translated) +
         "},\"pace_ms\":" + number(shared->last_pace_ms);
}

// One compute frame: a width x height grid of invocation ids over a storage buffer of that many
// elements, cleared first, read back; none when the read-back failed.
std::optional<std::vector<std::uint8_t>> compute_frame(const Gpu& g, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t size = std::uint64_t(width) * height * 16;
  auto layout = g.device.create_bind_group_layout("ids", {{0, gpu::ShaderStage::COMPUTE, gpu::BindingType::StorageBuffer}});
  gpu::ComputePipelineDescriptor d;
  d.label = "ids";
  d.layout = g.device.create_pipeline_layout("ids", {layout});
  d.module = g.device.create_shader_module("ids", std::string(gpu::cpu::invocation_ids::WGSL));
  d.entry = "main";
  auto pipeline = g.device.create_compute_pipeline(d);
  auto ids = g.device.create_buffer({"ids", size, gpu::BufferUsage::STORAGE | gpu::BufferUsage::COPY_DST | gpu::BufferUsage::COPY_SRC, false});
  auto out = g.device.create_buffer({"out", size, gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST, false});
  auto encoder = g.device.create_command_encoder("compute");
  encoder.clear_buffer(ids);
  {
    auto pass = encoder.begin_compute_pass();
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, g.device.create_bind_group("ids", layout, {{0, gpu::BufferBinding{ids, 0, std::nullopt}}}));
    pass.dispatch_workgroups((width + 3) / 4, (height + 1) / 2);  // the module's workgroups are 4 x 2
  }
  encoder.copy_buffer_to_buffer(ids, 0, out, 0, size);
  bool mapped = false;
  encoder.map_buffer_on_submit(out, gpu::MapMode::Read, [&](gpu::MapStatus s) { mapped = s == gpu::MapStatus::Success; });
  g.queue.submit(encoder.finish());
  g.device.poll(gpu::PollType{true, std::nullopt, std::nullopt});
  g.device.poll();
  if (!mapped) return std::nullopt;
  const auto range = out.mapped_range();
  return std::vector<std::uint8_t>(range.begin(), range.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  std::string scene, backend = "metal";
  std::uint32_t frames = 0, width = bench::FRAME_WIDTH, height = bench::FRAME_HEIGHT;
  bool have_frames = false, surface = false, hang = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--surface" || arg == "--hang-gpu") {
      surface = true;
      hang = hang || arg == "--hang-gpu";
      continue;
    }
    if (i + 1 >= argc) return usage(std::string(arg) + " takes a value");
    const std::string_view value = argv[++i];
    if (arg == "--scene") {
      if (value != "plain" && value != "layers" && value != "demo" && value != "compute") {
        return usage("--scene is plain, layers, demo or compute");
      }
      scene = value;
    } else if (arg == "--frames") {
      if (!parse_count(value, frames) || frames == 0 || frames > kMostFrames) {
        return usage("--frames takes a count from 1 to " + std::to_string(kMostFrames));
      }
      have_frames = true;
    } else if (arg == "--size") {
      const auto x = value.find('x');
      if (x == std::string_view::npos || !parse_count(value.substr(0, x), width) ||
          !parse_count(value.substr(x + 1), height) || width == 0 || height == 0 || width > 8192 || height > 8192) {
        return usage("--size takes WxH, each 1 to 8192");
      }
    } else if (arg == "--backend") {
      if (value != "metal" && value != "soft") return usage("--backend is metal or soft");
      backend = value;
    } else {
      return usage("unknown option " + std::string(arg));
    }
  }
  if (scene.empty()) return usage("--scene is required");
  if (!have_frames) return usage("--frames is required");
  if (surface && backend != "metal") return usage("--surface draws on the own back end's layers only");
  if (hang && frames > 3) return usage("--hang-gpu draws at most 3 frames");
  if (surface && scene == "compute") return usage("--surface draws frames, and compute draws none");

  vorn::gpu::backend::choose(backend == "metal" ? vorn::gpu::GpuBackend::Metal : vorn::gpu::GpuBackend::Stock);
  auto made = Gpu::headless();
  if (!made) return usage("no GPU adapter");
  Gpu g = std::move(*made);
  const auto* own = dynamic_cast<own_gpu::device::MetalDevice*>(g.device.custom());
  const own_gpu::device::Shared* shared = own ? own->shared.get() : nullptr;
  // The line names the back end that draws, which VORN_GPU_BACKEND may have chosen over --backend.
  const std::string drawing = shared                                                ? "metal"
                              : g.adapter.info().kind == gpu::BackendKind::Vulkan ? "vulkan"
                                                                                  : "soft";
  if (surface && !shared) return usage("--surface draws on the own back end's layers only, and the stock back end is in use");

  auto digest = [](std::span<const std::uint8_t> bytes) { return "\"" + blake3::to_hex(blake3::hash(bytes)) + "\""; };
  if (scene == "compute") {
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
      const auto bytes = compute_frame(g, width, height);
      std::printf("{\"frame\":%u,\"backend\":\"%s\",%s,\"pixels\":%s}\n", frame, drawing.c_str(),
                  counters(shared, 0).c_str(), bytes ? digest(*bytes).c_str() : "null");
      std::fflush(stdout);
    }
    return 0;
  }

  const auto records = scene == "plain"    ? bench::frame_scene()
                       : scene == "layers" ? bench::layered_frame_scene()
                                           : bench::backdrop_scene();
  Renderer renderer(g.device, gpu::TextureFormat::Bgra8UnormSrgb);
  GlyphAtlas glyphs;
  bench::fill_frame_glyphs(glyphs);
  const auto format = gpu::TextureFormat::Bgra8UnormSrgb;
  auto line = [&](std::uint32_t frame, std::uint64_t presented, const std::string& pixels) {
    std::printf("{\"frame\":%u,\"backend\":\"%s\",%s,\"pixels\":%s}\n", frame, drawing.c_str(),
                counters(shared, presented).c_str(), pixels.c_str());
    std::fflush(stdout);
  };
  if (!surface) {
    auto target = Offscreen::with_format(g.device, width, height, format);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
      renderer.prepare(g.device, g.queue, glyphs, records, width, height);
      auto encoder = g.device.create_command_encoder("frame");
      renderer.draw(encoder, target.view, {0, 0, 0, 0});
      renderer.submit(g.queue, encoder);
      line(frame, 0, digest(target.read_rgba(g.device, g.queue)));  // offscreen frames are never presented
    }
    return 0;
  }

  auto layer = std::make_shared<::metal::Layer>();
  auto window = own_gpu::surface::create(layer);
  gpu::SurfaceConfiguration config;
  config.device = g.device;
  config.format = format;
  config.width = width;
  config.height = height;
  config.alpha_mode = gpu::CompositeAlphaMode::Opaque;
  // Backdrop blurs copy what the frame drew so far out of the surface's texture.
  config.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::COPY_SRC;
  window->configure(g.device, config);
  auto& executor = shared->device->executor();
  if (hang) {
    executor.set_fake_clock(true);
    executor.hang();
  }
  for (std::uint32_t frame = 0; frame < frames; ++frame) {
    renderer.prepare(g.device, g.queue, glyphs, records, width, height);
    auto current = window->get_current_texture();
    if (current.status != own_gpu::surface::Status::Good) {
      line(frame, layer->presented().presents, "null");
      continue;
    }
    auto texture = own_gpu::handles::surface_texture(current.texture, format, config.usage);
    auto encoder = g.device.create_command_encoder("frame");
    renderer.draw(encoder, texture.create_view(), {0, 0, 0, 0});
    renderer.submit(g.queue, encoder);
    own_gpu::surface::present(current.output);
    if (hang) {
      line(frame, layer->presented().presents, "null");
      continue;
    }
    g.device.poll(gpu::PollType{true, std::nullopt, std::nullopt});
    // The drawable is shown once its command buffer has run, just after the signal the poll
    // waits for.
    for (int tries = 0; layer->presented().presents <= frame && tries < 5000; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto shown = layer->presented();
    for (std::size_t i = 0; i + 3 < shown.bytes.size(); i += 4) std::swap(shown.bytes[i], shown.bytes[i + 2]);  // BGRA
    line(frame, shown.presents, digest(shown.bytes));
  }
  // The GPU comes back so the process can end with its work done.
  if (hang) executor.resume();
  return 0;
}
