// frame-probe [--frames N] [--threads T] [--seed S] [--format srgb|unorm]
//             [--scene plain|layers|blurred|backdrop] [--redraw damage|whole] [--out FILE.png]
// Draws the benchmark frame (2560 x 1600, 2,000 records; with --scene layers its 120 cards each in
// an opacity layer, with blurred four blurred layers over it, with backdrop four backdrop blurs)
// N times through the renderer, then
// prints one line per frame with its wall time and a last line with the FNV-1a digest of the
// frame's bytes as read back. Under a profiler the per-frame cost is the difference between
// runs with different N; one thread (--threads 1) shows the work without the waiting. The frames
// after the first are unchanged, so they redraw nothing unless --redraw whole draws every tile of
// every frame (what a profile of the rasteriser wants). Errors go
// to standard error with exit code 2.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/src/help_option.h"
#include "base/src/output_file.h"
#include "sys/gpu/cpu/cpu_backend.h"
#include "vorn/samples/frame_scene/frame_scene.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/png.h"
#include "vorn/src/render/renderer/renderer.h"

namespace {

constexpr const char* kUsage =
    "usage: frame-probe [--frames N] [--threads T] [--seed S] [--format srgb|unorm] "
    "[--scene plain|layers|blurred|backdrop] [--redraw damage|whole] [--out FILE.png]";

int usage(const std::string& problem) {
  std::fprintf(stderr, "frame-probe: %s\n%s\n", problem.c_str(), kUsage);
  return 2;
}

bool parse_count(const char* text, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= 0 && out <= 100000;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  using namespace vorn::render;
  long frames = 1, seed = 7, threads = 0;
  auto format = gpu::TextureFormat::Bgra8UnormSrgb;
  std::string out;
  std::string scene = "plain";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage("missing value for " + arg);
    const char* value = argv[++i];
    if (arg == "--frames") {
      if (!parse_count(value, frames) || frames < 1) return usage("--frames takes a count from 1");
    } else if (arg == "--threads") {
      if (!parse_count(value, threads) || threads > 1024) return usage("--threads takes a count (0: every core)");
    } else if (arg == "--seed") {
      if (!parse_count(value, seed)) return usage("--seed takes a whole number");
    } else if (arg == "--format") {
      if (std::string(value) == "srgb") format = gpu::TextureFormat::Bgra8UnormSrgb;
      else if (std::string(value) == "unorm") format = gpu::TextureFormat::Bgra8Unorm;
      else return usage("--format is srgb or unorm");
    } else if (arg == "--scene") {
      scene = value;
      if (scene != "plain" && scene != "layers" && scene != "blurred" && scene != "backdrop") {
        return usage("--scene is plain, layers, blurred or backdrop");
      }
    } else if (arg == "--redraw") {
      if (std::string(value) == "damage") gpu::cpu::set_damage_redraws(true);
      else if (std::string(value) == "whole") gpu::cpu::set_damage_redraws(false);
      else return usage("--redraw is damage or whole");
    } else if (arg == "--out") {
      out = value;
      if (auto place = vorn::check_output_path(out); !place) return usage(place.error());
    } else {
      return usage("unknown option " + arg);
    }
  }

  std::optional<Gpu> g;
  if (threads == 0) {
    g = Gpu::headless();
  } else {
    g.emplace();
    g->instance = gpu::Instance({gpu::cpu::make_backend(unsigned(threads))});
    if (auto adapter = g->instance.request_adapter()) {
      g->adapter = *adapter;
      g->device = g->adapter.request_device();
      g->queue = g->device.queue();
    } else {
      g.reset();
    }
  }
  if (!g) return usage("no GPU adapter");
  Renderer renderer(g->device, format);
  GlyphAtlas glyphs;
  bench::fill_frame_glyphs(glyphs);
  const auto records = scene == "layers"    ? bench::layered_frame_scene(std::uint32_t(seed))
                       : scene == "blurred"  ? bench::blurred_layers_scene()
                       : scene == "backdrop" ? bench::backdrop_scene()
                                             : bench::frame_scene(std::uint32_t(seed));
  const std::uint32_t w = bench::FRAME_WIDTH, h = bench::FRAME_HEIGHT;
  auto target = Offscreen::with_format(g->device, w, h, format);
  for (long f = 0; f < frames; ++f) {
    const auto start = std::chrono::steady_clock::now();
    renderer.prepare(g->device, g->queue, glyphs, records, w, h);
    auto encoder = g->device.create_command_encoder("frame");
    renderer.draw(encoder, target.view, {0, 0, 0, 0});
    renderer.submit(g->queue, encoder);
    g->device.poll();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("frame %ld: %.3f ms\n", f + 1, took.count());
  }
  const auto rgba = target.read_rgba(g->device, g->queue);
  std::printf("digest %016" PRIx64 "\n", fnv1a(rgba));
  if (!out.empty()) {
    auto written = vorn::write_output_file(out, [&](std::FILE* file) {
      auto encoded = write_png_to(file, w, h, rgba);
      return encoded ? std::string() : encoded.error().message;
    });
    if (!written) {
      std::fprintf(stderr, "frame-probe: %s\n", written.error().c_str());
      return 2;
    }
  }
  return 0;
}
