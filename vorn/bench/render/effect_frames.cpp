// Effect frames and thread scaling on the stock back end, in one run so that every figure shares
// the machine's load: the 2560 x 1600 benchmark frame drawn whole on pools of 1, 2, 4 and 8
// threads (the scaling is the one-thread wall time over each pool's), and on 8 threads the frame
// with its cards in layers, with four blurred layers and with four backdrop blurs, each drawn
// whole. A round draws every figure once, pool after pool, with a list's waves of passes drawn
// in one loop and then, in the same round, each wave alone (the scheduling before the one loop),
// so the two are compared under the same load; each figure is the median over the rounds. Each
// round's one-minute load average is printed beside its figures.
//
//   render_effect_frames [--rounds N] [--frames F] [--only plain|layered|blurred|backdrop]
//
// --only draws just that scene on 8 threads, round after round, for a profiler to watch.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sys/gpu/cpu/cpu_backend.h"
#include "vorn/samples/frame_scene/frame_scene.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"

namespace {

using namespace vorn::render;
constexpr std::uint32_t W = bench::FRAME_WIDTH, H = bench::FRAME_HEIGHT;
constexpr unsigned POOLS[] = {1, 2, 4, 8};
constexpr double BUDGET_MS = 1000.0 / 120.0;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) / 1e3;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  return line;
}

// A renderer drawing into a 2560 x 1600 sRGB target through a stock back end of its own pool.
struct Rig {
  Gpu g;
  std::unique_ptr<Renderer> renderer;
  GlyphAtlas glyphs;
  std::optional<Offscreen> target;

  explicit Rig(unsigned threads) {
    g.instance = gpu::Instance({gpu::cpu::make_backend(threads)});
    auto adapter = g.instance.request_adapter();
    if (!adapter) {
      std::fprintf(stderr, "render_effect_frames: the stock back end offers no adapter\n");
      std::exit(2);
    }
    g.adapter = *adapter;
    g.device = g.adapter.request_device();
    g.queue = g.device.queue();
    renderer = std::make_unique<Renderer>(g.device, gpu::TextureFormat::Bgra8UnormSrgb);
    bench::fill_frame_glyphs(glyphs);
    target = Offscreen::with_format(g.device, W, H, gpu::TextureFormat::Bgra8UnormSrgb);
  }
  void frame(const std::vector<Instance>& records) {
    renderer->prepare(g.device, g.queue, glyphs, records, W, H);
    auto encoder = g.device.create_command_encoder("frame");
    renderer->draw(encoder, target->view, {0, 0, 0, 0});
    renderer->submit(g.queue, encoder);
    g.device.poll();
  }
};

struct Times {
  double wall = 0, cpu = 0;  // milliseconds a frame
};

// `frames` frames of `records` drawn whole, after one that makes the targets and tables.
Times frames_of(Rig& rig, const std::vector<Instance>& records, int frames) {
  rig.frame(records);
  const double cpu_start = cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) rig.frame(records);
  const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
  return {wall.count() / frames, (cpu_ms() - cpu_start) / frames};
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7, frames = 10;
  const char* only = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--frames")) frames = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
  }
  std::printf("load average at start: %s\n", load_average().c_str());
  gpu::cpu::set_damage_redraws(false);

  const std::vector<Instance> plain = bench::frame_scene();
  struct Scene {
    const char* name;
    std::vector<Instance> records;
  };
  const Scene effects[] = {{"layered", bench::layered_frame_scene()},
                           {"blurred", bench::blurred_layers_scene()},
                           {"backdrop", bench::backdrop_scene()}};

  if (only) {
    const Scene* scene = nullptr;
    for (const Scene& e : effects) {
      if (!std::strcmp(e.name, only)) scene = &e;
    }
    if (!scene && std::strcmp(only, "plain")) {
      std::fprintf(stderr, "render_effect_frames: no scene \"%s\" (plain, layered, blurred or backdrop)\n", only);
      return 2;
    }
    Rig eight(8);
    std::vector<double> walls;
    for (int r = 0; r < rounds; ++r) walls.push_back(frames_of(eight, scene ? scene->records : plain, frames).wall);
    std::printf("%s on 8 threads: wall %.2f ms, median of %d rounds of %d frames; load %s\n", only, median(walls), rounds,
                frames, load_average().c_str());
    return 0;
  }

  std::vector<std::unique_ptr<Rig>> rigs;
  for (const unsigned n : POOLS) rigs.push_back(std::make_unique<Rig>(n));
  using Samples = std::vector<std::vector<double>>;  // by pool or scene, by round
  struct Figures {
    Samples plain_wall, plain_cpu, effect_wall, effect_cpu;
  };
  const struct {
    const char* name;
    bool one_loop;
  } schedulings[] = {{"waves in one loop", true}, {"each wave alone", false}};
  Figures figures[std::size(schedulings)];
  for (Figures& f : figures) {
    f.plain_wall.resize(std::size(POOLS));
    f.plain_cpu.resize(std::size(POOLS));
    f.effect_wall.resize(std::size(effects));
    f.effect_cpu.resize(std::size(effects));
  }
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < std::size(schedulings); ++k) {
      const std::size_t s = r % 2 ? std::size(schedulings) - 1 - k : k;  // each goes first in turn
      gpu::cpu::set_waves_in_one_loop(schedulings[s].one_loop);
      Figures& f = figures[s];
      std::printf("round %d, %s:", r + 1, schedulings[s].name);
      for (std::size_t p = 0; p < std::size(POOLS); ++p) {
        const Times t = frames_of(*rigs[p], plain, frames);
        f.plain_wall[p].push_back(t.wall);
        f.plain_cpu[p].push_back(t.cpu);
        std::printf(" full/%u %.2f", POOLS[p], t.wall);
      }
      Rig& eight = *rigs.back();
      for (std::size_t e = 0; e < std::size(effects); ++e) {
        const Times t = frames_of(eight, effects[e].records, frames);
        f.effect_wall[e].push_back(t.wall);
        f.effect_cpu[e].push_back(t.cpu);
        std::printf(" %s %.2f", effects[e].name, t.wall);
      }
      std::printf(" ms wall; load %s\n", load_average().c_str());
    }
  }
  gpu::cpu::set_waves_in_one_loop(true);

  for (std::size_t s = 0; s < std::size(schedulings); ++s) {
    const Figures& f = figures[s];
    std::printf("%s: full frame %ux%u drawn whole, median of %d rounds of %d frames:\n", schedulings[s].name, W, H,
                rounds, frames);
    const double one = median(f.plain_wall[0]);
    for (std::size_t p = 0; p < std::size(POOLS); ++p) {
      const double wall = median(f.plain_wall[p]);
      std::printf("  %u thread%s: wall %.2f ms, cpu %.2f ms, scaling %.2fx%s\n", POOLS[p], POOLS[p] == 1 ? "" : "s",
                  wall, median(f.plain_cpu[p]), one / wall, POOLS[p] == 8 ? " (aim >= 6)" : "");
    }
    std::printf("%s: effect frames on 8 threads (aim <= %.2f ms wall each):\n", schedulings[s].name, BUDGET_MS);
    for (std::size_t e = 0; e < std::size(effects); ++e) {
      std::printf("  %s: wall %.2f ms, cpu %.2f ms\n", effects[e].name, median(f.effect_wall[e]),
                  median(f.effect_cpu[e]));
    }
  }
  std::printf("load average at end: %s\n", load_average().c_str());
  return 0;
}
