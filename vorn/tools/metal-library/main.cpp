// metal-library --write FILE | --check FILE
// Draws the render probe's scenes, and a frame with a native surface (the video module), in every
// target format the renderer draws into on the own GPU back end with capture mode on
// (VORN_METAL_CAPTURE, a fresh folder), so every pipeline stage the framework builds is
// translated and captured, then turns the capture into the embedded library's
// source file: --write writes it, --check compares it with FILE and exits 1 when it is stale,
// naming the command that rewrites it. Errors exit 2.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/src/help_option.h"
#include "base/src/source_dir.h"
#include "vorn/src/services/gpu_backend/backend.h"
#include "vorn/src/services/native_surface/native_surface.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/render_probe/probe.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/tools/metal-library/generate.h"

namespace {

using namespace vorn::render;

constexpr const char* REWRITE = "build/bin/metal-library --write vorn/src/services/own_gpu/builtin_data.cpp";

constexpr const char* kUsage = "usage: metal-library --write FILE | --check FILE";

int usage(const std::string& why) {
  std::fprintf(stderr, "metal-library: %s\n%s\n", why.c_str(), kUsage);
  return 2;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The target formats a frame or a window surface draws into.
constexpr gpu::TextureFormat FORMATS[] = {gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Rgba8Unorm,
                                          gpu::TextureFormat::Bgra8UnormSrgb, gpu::TextureFormat::Bgra8Unorm};

// A frame with a native surface in each format: the surface renderer builds its pipelines for the
// frame's format, the layer targets' and their additive one, and draws the picture.
std::string draw_video() {
  for (auto format : FORMATS) {
    auto g = Gpu::headless();
    if (!g) return "no GPU on the own back end";
    Renderer renderer(g->device, format);
    GlyphAtlas glyphs;
    const auto surface = vorn::native_surface::NativeSurface::make();
    vorn::native_surface::ByteFrame picture;
    picture.width = 4;
    picture.height = 2;
    picture.plane0.assign(4 * 2 * 4, 200);
    if (auto pushed = surface.push_bytes(std::move(picture), 1); !pushed) return "a native surface: " + pushed.error();
    SurfaceDraw draw;
    draw.rect = {2, 2, 16, 8};
    draw.surface = surface;
    renderer.prepare(g->device, g->queue, glyphs, {}, 64, 48);
    renderer.prepare_surfaces(g->device, g->queue, std::vector<SurfaceDraw>{draw}, 64, 48);
    auto target = Offscreen::with_format(g->device, 64, 48, format);
    auto encoder = g->device.create_command_encoder("video");
    renderer.draw(encoder, target.view, {0, 0, 0, 0});
    renderer.submit(g->queue, encoder);
    g->device.poll();
  }
  return {};
}

// Every scene of the render probe in every format a frame or a window surface draws into.
std::string draw_scenes() {
  const auto fixtures = std::filesystem::path(vorn::source_dir()) / "vorn/tools/render-probe/fixtures";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures, error)) {
    if (entry.path().extension() != ".json") continue;
    auto records = probe::parse_records(read_text(entry.path()));
    if (!records) return entry.path().string() + ": " + records.error().message;
    for (auto format : FORMATS) {
      probe::Setup setup;
      setup.format = format;
      (void)probe::render(*records, 64, 48, setup);
    }
  }
  if (error) return fixtures.string() + ": " + error.message();
  return draw_video();
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  if (argc != 3) return usage("takes one mode and one file");
  const std::string_view mode = argv[1];
  if (mode != "--write" && mode != "--check") return usage("the mode is --write or --check");
  const std::filesystem::path file = argv[2];

  char folder_template[] = "/tmp/metal-library-XXXXXX";
  if (!mkdtemp(folder_template)) return usage("no temporary folder");
  const std::filesystem::path folder = folder_template;
  struct Remove {
    std::filesystem::path path;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } remove{folder};
  // Capture mode is read once, at the first compiled stage; the stock back end compiles none.
  setenv("VORN_METAL_CAPTURE", folder.c_str(), 1);
  setenv("VORN_GPU_BACKEND", "metal", 1);
  vorn::gpu::backend::choose(vorn::gpu::GpuBackend::Metal);
  if (auto why = draw_scenes(); !why.empty()) return usage(why);

  auto generated = vorn::tools::metal_library::generate(folder);
  if (auto* why = std::get_if<1>(&generated)) return usage(*why);
  const std::string& text = std::get<0>(generated);
  if (mode == "--write") {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) return usage("can't write " + file.string());
    return 0;
  }
  if (read_text(file) != text) {
    std::fprintf(stderr,
                 "metal-library: %s is stale: the shaders, their binding maps or the key changed; rewrite it with\n"
                 "  %s\n",
                 file.string().c_str(), REWRITE);
    return 1;
  }
  std::printf("metal-library: %s is current\n", file.string().c_str());
  return 0;
}
