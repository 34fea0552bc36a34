// The cost of one frame of wrenly-app's whole desktop (the main window and the quick card,
// composited over a backdrop with their shadows) next to one frame of the main window alone,
// both 1600 x 1000 pixels. Each run reports its own mean frame CPU time; the two run in turns
// so that machine load weighs on both alike. "ratio" is the desktop's over the single window's
// (target: at most 1.6).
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

// Runs wrenly-app with `args`; the mean frame CPU time its closing summary reports, in ms.
std::optional<double> frame_mean_ms(std::vector<std::string> args) {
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
  return std::stod(m[1].str());
}

// Two seconds of frames of the main window on its check screen, alone or on the desktop.
const std::vector<std::string> kSingle = {"--scene", "check", "--size", "1600x1000", "--scale", "1",
                                          "--duration", "2", "--theme", "light"};

std::vector<std::string> desktop_args() {
  return {"--desktop", WRENLY_BACKDROP, "--script", (scratch() / "script.json").string(), "--scene", "check",
          "--size", "1600x1000", "--scale", "1", "--duration", "2", "--theme", "light"};
}

void BM_DesktopOverSingleWindowFrame(benchmark::State& state) {
  double single = 0, desktop = 0;
  scratch();
  for (auto _ : state) {
    const auto one = frame_mean_ms(kSingle);
    const auto all = frame_mean_ms(desktop_args());
    if (!one || !all) {
      state.SkipWithError("a wrenly-app run failed or printed no frame time");
      break;
    }
    single += *one;
    desktop += *all;
  }
  const double n = double(state.iterations());
  if (n == 0 || single == 0) return;
  state.counters["single_ms"] = single / n;
  state.counters["desktop_ms"] = desktop / n;
  state.counters["ratio"] = desktop / single;
}
BENCHMARK(BM_DesktopOverSingleWindowFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
