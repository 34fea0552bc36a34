// The cost of one frame of wrenly-app's whole desktop (the main window and the quick card,
// composited over a backdrop with their shadows) next to one frame of the main window alone,
// both 1600 x 1000 pixels. Each run reports its own mean frame CPU time; the two run in turns
// so that machine load weighs on both alike. "ratio" is the desktop's over the single window's
// (target: at most 1.6). The desktop's first second holds the quick card's opening, which the
// lone window has no counterpart of; "rest_ratio" compares like with like: the mean frame CPU
// time of the last second of each run, where neither changes, read from their traces.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

std::filesystem::path scratch() {
  static const std::filesystem::path dir = [] {
    const auto path = std::filesystem::temp_directory_path() / ("wrenly-desktop-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    // The runs keep their settings and data here, not in the user's folders.
    ::setenv("HOME", path.c_str(), 1);
    // The quick card's hot key at 0 s: both windows are on the desktop from the first frame on.
    std::ofstream(path / "script.json") << R"({"displays":[{"frame":[0,0,1600,1000],"scale":1}],)"
                                        << R"("events":[{"t":0,"type":"shortcut","chord":"alt+shift+k"}]})";
    return path;
  }();
  return dir;
}

struct Means {
  double all = 0;   // every frame, as the closing summary says
  double rest = 0;  // the frames from 1 s on, from the trace
};

// The mean CPU time of the frames at or after `from` seconds in a trace's frame lines.
std::optional<double> trace_mean_ms(const std::filesystem::path& trace, double from) {
  std::ifstream in(trace);
  static const std::regex line(R"re(^\{"t":([0-9.eE+-]+),.*"cpu_ms":([0-9.eE+-]+))re");
  double sum = 0;
  std::size_t n = 0;
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_search(text, m, line) || std::stod(m[1].str()) < from * 1000) continue;
    sum += std::stod(m[2].str());
    ++n;
  }
  if (n == 0) return std::nullopt;
  return sum / double(n);
}

// Runs wrenly-app with `args` and a trace; the mean frame CPU times, in ms.
std::optional<Means> frame_mean_ms(std::vector<std::string> args) {
  const std::filesystem::path trace = scratch() / "trace.jsonl";
  args.push_back("--trace");
  args.push_back(trace.string());
  const std::string err = (scratch() / "err.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  args.insert(args.begin(), WRENLY_APP_BIN);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, WRENLY_APP_BIN, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::stringstream said;
  said << std::ifstream(err).rdbuf();
  const std::string text = said.str();
  static const std::regex mean("frame cpu mean ([0-9.]+) ms");
  std::smatch m;
  if (!std::regex_search(text, m, mean)) return std::nullopt;
  const std::optional<double> rest = trace_mean_ms(trace, 1.0);
  if (!rest) return std::nullopt;
  return Means{std::stod(m[1].str()), *rest};
}

// Two seconds of frames of the main window on its check screen, alone or on the desktop.
const std::vector<std::string> kSingle = {"--scene", "check", "--size", "1600x1000", "--scale", "1",
                                          "--duration", "2", "--theme", "light"};

std::vector<std::string> desktop_args() {
  return {"--desktop", WRENLY_BACKDROP, "--script", (scratch() / "script.json").string(), "--scene", "check",
          "--size", "1600x1000", "--scale", "1", "--duration", "2", "--theme", "light"};
}

void BM_DesktopOverSingleWindowFrame(benchmark::State& state) {
  double single = 0, desktop = 0, single_rest = 0, desktop_rest = 0;
  scratch();
  for (auto _ : state) {
    const auto one = frame_mean_ms(kSingle);
    const auto all = frame_mean_ms(desktop_args());
    if (!one || !all) {
      state.SkipWithError("a wrenly-app run failed or printed no frame time");
      break;
    }
    single += one->all;
    desktop += all->all;
    single_rest += one->rest;
    desktop_rest += all->rest;
  }
  const double n = double(state.iterations());
  if (n == 0 || single == 0) return;
  state.counters["single_ms"] = single / n;
  state.counters["desktop_ms"] = desktop / n;
  state.counters["ratio"] = desktop / single;
  state.counters["single_rest_ms"] = single_rest / n;
  state.counters["desktop_rest_ms"] = desktop_rest / n;
  state.counters["rest_ratio"] = single_rest > 0 ? desktop_rest / single_rest : 0;
}
BENCHMARK(BM_DesktopOverSingleWindowFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
