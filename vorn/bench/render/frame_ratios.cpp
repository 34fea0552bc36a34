// The stock back end's frame-speed ratios in one run, so every figure shares the machine's load:
// the plain 2560 x 1600 benchmark frame against a memcpy of its frame buffer, a frame with one
// small element changed against a full frame, the frame with its cards in layers (layer passes
// drawn together and one at a time), the plain and the one-changed frames again on pools of 1,
// 2, 4 and 8 threads, and, through the real programs, the demonstration window's and every app
// scene's frame times at 2560 x 1600 and the peak memory of short and long runs.
// Each figure is the median of several repetitions; the load average is printed first and last.
// With --against-stored-tiles every figure is taken twice, in alternating rounds: with passes
// blending in float tiles rounded between draws (the default) and in tiles kept as the targets
// store them (cpu_backend.h's set_in_place_blending), so both share the machine's load.
//
//   render_frame_ratios [--reps N] [--no-programs] [--against-stored-tiles]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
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

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(double(v.size() - 1) * q + 0.5))];
}

// Process CPU time over all threads: on a loaded machine wall time also counts waiting.
double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) / 1e3;
}

// The stock back end with a pool of `threads` (0: one a core).
Gpu stock_gpu(unsigned threads) {
  if (threads == 0) return *Gpu::headless();
  Gpu g;
  g.instance = gpu::Instance({gpu::cpu::make_backend(threads)});
  g.adapter = *g.instance.request_adapter();
  g.device = g.adapter.request_device();
  g.queue = g.device.queue();
  return g;
}

struct FrameRig {
  Gpu g;
  Renderer renderer{g.device, gpu::TextureFormat::Bgra8UnormSrgb};
  GlyphAtlas glyphs;
  Offscreen target = Offscreen::with_format(g.device, W, H, gpu::TextureFormat::Bgra8UnormSrgb);
  explicit FrameRig(unsigned threads = 0) : g(stock_gpu(threads)) { bench::fill_frame_glyphs(glyphs); }
  void frame(const std::vector<Instance>& records) {
    renderer.prepare(g.device, g.queue, glyphs, records, W, H);
    auto encoder = g.device.create_command_encoder("frame");
    renderer.draw(encoder, target.view, {0, 0, 0, 0});
    renderer.submit(g.queue, encoder);
    g.device.poll();
  }
};

struct FrameTimes {
  double cpu = 0, wall = 0;  // milliseconds a frame
};

// A frame's CPU (all threads) and wall milliseconds over `frames` frames, each frame's records
// from `records_of(i)`.
template <class Records>
FrameTimes frame_ms(FrameRig& rig, int frames, Records records_of) {
  const double cpu_start = cpu_ms();
  const auto wall_start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) rig.frame(records_of(i));
  const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wall_start;
  return {(cpu_ms() - cpu_start) / frames, wall.count() / frames};
}

double memcpy_ms(int copies) {
  std::vector<std::uint8_t> from(std::size_t(W) * H * 4, 1), to(from.size());
  const double start = cpu_ms();
  for (int i = 0; i < copies; ++i) {
    std::memcpy(to.data(), from.data(), from.size());
    asm volatile("" : : "r"(to.data()) : "memory");
  }
  return (cpu_ms() - start) / copies;
}

struct ProgramRun {
  bool ok = false;
  std::string err;
  double max_rss_mb = 0;
};

// Runs a program to its end, its standard error kept; the peak resident memory from wait4.
ProgramRun run_program(const std::vector<std::string>& argv) {
  ProgramRun out;
  char path[] = "/tmp/frame_ratios_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return out;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  out.err = text.str();
  out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  out.max_rss_mb = double(usage.ru_maxrss) / 1024.0;
  return out;
}

// The headless runner's "frame cpu ... p95 X" figure from its summary line.
std::optional<double> p95_of(const std::string& err) {
  const auto at = err.find("frame cpu mean");
  if (at == std::string::npos) return std::nullopt;
  const auto p = err.find("p95 ", at);
  if (p == std::string::npos) return std::nullopt;
  return std::strtod(err.c_str() + p + 4, nullptr);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::string list_scenes(const std::string& app) {
  std::string out;
  if (FILE* p = popen((app + " --list-scenes 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

void print_load() {
  if (std::ifstream load("/proc/loadavg"); load) {
    std::string line;
    std::getline(load, line);
    std::printf("load average: %s\n", line.c_str());
  }
}

// The ways of blending a run compares, in the order its rounds take them.
struct Mode {
  bool in_place;
  const char* name;
};
std::vector<Mode> modes;

// Sets the back end's blending for mode m, here and in the programs run from here.
void use_mode(std::size_t m) {
  gpu::cpu::set_in_place_blending(modes[m].in_place);
  if (modes[m].in_place) setenv("VORN_CPU_STORED_TILES", "1", 1);
  else unsetenv("VORN_CPU_STORED_TILES");
}

// "[name] " for a figure of mode m when a run compares modes.
std::string tag(std::size_t m) { return modes.size() > 1 ? std::string("[") + modes[m].name + "] " : std::string(); }

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  bool programs = true;
  modes = {{false, "float tiles"}};
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--reps") && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--no-programs")) programs = false;
    else if (!std::strcmp(argv[i], "--against-stored-tiles")) modes = {{false, "float tiles"}, {true, "stored tiles"}};
  }
  print_load();
  const std::size_t M = modes.size();

  // The plain frame, a frame with one small element changed, and a memcpy of the frame, each
  // repetition measuring all three back to back (in each mode in turn).
  // The rig is gone before the programs run: a child's peak memory counts what it was forked
  // with, and the layered frame's targets would be counted in the demonstration's.
  auto rig_holder = std::make_unique<FrameRig>();
  FrameRig& rig = *rig_holder;
  const std::vector<Instance> steady = bench::frame_scene();
  std::vector<Instance> edited = steady;
  const std::size_t small = edited.size() - 1;  // a glyph-sized quad, drawn last
  rig.frame(steady);  // layer targets and tables are made by the first frame
  const std::vector<Instance> layered = bench::layered_frame_scene();
  rig.frame(layered);
  using Series = std::vector<std::vector<double>>;  // by mode
  Series plain(M), plain_wall(M), one_changed(M), layers(M), layers_wall(M), layers_in_turn(M), layers_in_turn_wall(M);
  std::vector<double> copy;
  for (int r = 0; r < reps; ++r) {
    for (std::size_t m = 0; m < M; ++m) {
      use_mode(m);
      // The plain frame is drawn whole (unchanged, it would be left as it is); the changed one
      // redraws where it changed.
      gpu::cpu::set_damage_redraws(false);
      const FrameTimes full = frame_ms(rig, 20, [&](int) -> const std::vector<Instance>& { return steady; });
      // The layered frame with its independent layer passes drawn together, then one at a time.
      const FrameTimes layered_full = frame_ms(rig, 10, [&](int) -> const std::vector<Instance>& { return layered; });
      gpu::cpu::set_pass_waves(false);
      const FrameTimes layered_in_turn = frame_ms(rig, 10, [&](int) -> const std::vector<Instance>& { return layered; });
      gpu::cpu::set_pass_waves(true);
      gpu::cpu::set_damage_redraws(true);
      layers[m].push_back(layered_full.cpu);
      layers_wall[m].push_back(layered_full.wall);
      layers_in_turn[m].push_back(layered_in_turn.cpu);
      layers_in_turn_wall[m].push_back(layered_in_turn.wall);
      plain[m].push_back(full.cpu);
      plain_wall[m].push_back(full.wall);
      rig.frame(edited);  // the target's tiles marked
      one_changed[m].push_back(frame_ms(rig, 20, [&](int i) -> const std::vector<Instance>& {
                                 edited[small].fill[0] = (i % 2) ? 0.2f : 0.8f;
                                 return edited;
                               }).cpu);
    }
    copy.push_back(memcpy_ms(50));
  }
  rig_holder.reset();
  const double copy_ms = median(copy);
  for (std::size_t m = 0; m < M; ++m) {
    const double plain_ms = median(plain[m]), changed_ms = median(one_changed[m]);
    std::printf("%splain frame %ux%u: %.3f ms cpu over all threads (median of %d), memcpy of the frame %.3f ms: "
                "ratio %.2f (aim <= 4); wall %.3f ms, ratio %.2f (aim <= 1.5)\n",
                tag(m).c_str(), W, H, plain_ms, reps, copy_ms, plain_ms / copy_ms, median(plain_wall[m]),
                median(plain_wall[m]) / copy_ms);
    std::printf("%sone small element changed: %.3f ms cpu, %.1f%% of the full frame (aim <= 10%%)\n", tag(m).c_str(),
                changed_ms, 100.0 * changed_ms / plain_ms);
    std::printf("%severy card in its own layer, drawn whole: layer passes together %.3f ms cpu, wall %.3f ms; "
                "one at a time %.3f ms cpu, wall %.3f ms\n",
                tag(m).c_str(), median(layers[m]), median(layers_wall[m]), median(layers_in_turn[m]),
                median(layers_in_turn_wall[m]));
  }
  print_load();

  // The plain frame drawn whole and with one small element changed, by pool size.
  for (const unsigned threads : {1u, 2u, 4u, 8u}) {
    FrameRig sized(threads);
    std::vector<Instance> changing = steady;
    sized.frame(steady);
    Series whole(M), whole_wall(M), changed(M);
    for (int r = 0; r < reps; ++r) {
      for (std::size_t m = 0; m < M; ++m) {
        use_mode(m);
        gpu::cpu::set_damage_redraws(false);
        const FrameTimes full = frame_ms(sized, 10, [&](int) -> const std::vector<Instance>& { return steady; });
        gpu::cpu::set_damage_redraws(true);
        whole[m].push_back(full.cpu);
        whole_wall[m].push_back(full.wall);
        sized.frame(changing);
        changed[m].push_back(frame_ms(sized, 20, [&](int i) -> const std::vector<Instance>& {
                               changing[small].fill[0] = (i % 2) ? 0.2f : 0.8f;
                               return changing;
                             }).cpu);
      }
    }
    for (std::size_t m = 0; m < M; ++m) {
      std::printf("%s%u thread%s: plain frame %.3f ms cpu (ratio %.2f), wall %.3f ms (ratio %.2f); one small element "
                  "changed %.3f ms cpu (%.1f%%)\n",
                  tag(m).c_str(), threads, threads == 1 ? "" : "s", median(whole[m]), median(whole[m]) / copy_ms,
                  median(whole_wall[m]), median(whole_wall[m]) / copy_ms, median(changed[m]),
                  100.0 * median(changed[m]) / median(whole[m]));
    }
  }
  print_load();
  if (!programs) return 0;

  // The demonstration window at 1280 x 800 points, scale 2: its frame p95 over 600 frames, and
  // the peak memory of runs of 60 and 600 frames (which should not differ by much).
  Series demo_p95(M), rss60(M), rss600(M);
  for (int r = 0; r < reps; ++r) {
    for (std::size_t m = 0; m < M; ++m) {
      use_mode(m);
      for (const int frames : {60, 600}) {
        ProgramRun run = run_program({VORN_DEMO_BIN, "--frames", std::to_string(frames), "--size", "1280x800"});
        if (!run.ok) {
          std::printf("vorn-demo failed:\n%s\n", run.err.c_str());
          return 1;
        }
        (frames == 60 ? rss60 : rss600)[m].push_back(run.max_rss_mb);
        if (frames == 600) demo_p95[m].push_back(p95_of(run.err).value_or(-1));
      }
    }
  }
  for (std::size_t m = 0; m < M; ++m) {
    std::printf("%sdemo 2560x1600, 600 frames: frame p95 %.3f ms (median of %d; aim <= 4)\n", tag(m).c_str(),
                median(demo_p95[m]), reps);
    std::printf("%sdemo peak memory: %.0f MB at 60 frames, %.0f MB at 600 frames (aim <= 200, not growing)\n",
                tag(m).c_str(), median(rss60[m]), median(rss600[m]));
  }
  print_load();

  // Every app scene at 2560 x 1600: each scene's frame p95 over 60 frames.
  const auto scenes = lines_of(list_scenes(WRENLY_APP_BIN));
  Series worst(M);
  std::vector<std::string> worst_name(M);
  std::vector<double> worst_p95(M, 0.0);
  for (const auto& scene : scenes) {
    Series p95(M);
    for (int r = 0; r < std::min(reps, 3); ++r) {
      for (std::size_t m = 0; m < M; ++m) {
        use_mode(m);
        ProgramRun run = run_program({WRENLY_APP_BIN, "--scene", scene, "--frames", "60", "--size", "1280x800"});
        if (const auto v = p95_of(run.err); run.ok && v) p95[m].push_back(*v);
      }
    }
    for (std::size_t m = 0; m < M; ++m) {
      if (p95[m].empty()) {
        std::printf("%sscene %s: no figure\n", tag(m).c_str(), scene.c_str());
        continue;
      }
      const double v = median(p95[m]);
      worst[m].push_back(v);
      if (v > worst_p95[m]) worst_p95[m] = v, worst_name[m] = scene;
    }
  }
  for (std::size_t m = 0; m < M; ++m) {
    std::printf("%sapp scenes 2560x1600: %zu measured, frame p95 median %.3f ms, p95 of the p95s %.3f, worst %.3f ms (%s)"
                " (aim <= 4 each)\n",
                tag(m).c_str(), worst[m].size(), median(worst[m]), quantile(worst[m], 0.95), worst_p95[m],
                worst_name[m].c_str());
  }
  print_load();
  return 0;
}
