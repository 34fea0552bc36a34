// The cost of one `wrenly-app check` as a whole process against a loopback service, side by
// side with the curl program posting the same body to the same service. The command line should
// stay within 1.5x of curl: start-up must not load what it does not use.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>

extern char** environ;

namespace {

constexpr const char* kInstallId = "mac-00000000000000000000000000bench";
constexpr const char* kReply =
    R"({"ok":true,"review":{"mode":"edit","result":"I really like it.","local_score":40,"result_score":96,)"
    R"("fixes":[{"before":"very like","after":"really like","explain_zh":"用 really","explain_en":"Use really."}]},)"
    R"("account":{"plan":"free","limit":15,"remaining":11,"per_day":true}})";

struct Service {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  Service() {
    server.Post(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content(kReply, "application/json"); });
    server.set_tcp_nodelay(true);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Service() {
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

Service& service() {
  static Service s;
  return s;
}

std::string home() {
  static const std::string dir = [] {
    const auto path = std::filesystem::temp_directory_path() / "wrenly-bench-home";
    std::filesystem::create_directories(path);
    std::ofstream(path / "install-id") << kInstallId;
    return path.string();
  }();
  return dir;
}

// Runs a program with output thrown away; returns its exit code.
int run(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_owned;
  for (char** e = environ; *e; ++e) env_owned.emplace_back(*e);
  env_owned.insert(env_owned.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (auto& e : env_owned) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_WrenlyAppCheck(benchmark::State& state) {
  const std::vector<std::string> env = {"WRENLY_SERVER=" + service().url(), "WRENLY_HOME=" + home()};
  for (auto _ : state) {
    if (run({WRENLY_APP_BIN, "check", "--style", "formal", "I very like it"}, env) != 0) {
      state.SkipWithError("wrenly-app check failed");
      break;
    }
  }
}

void BM_CurlPost(benchmark::State& state) {
  const std::string body =
      std::string(R"({"text":"I very like it","installId":")") + kInstallId + R"(","style":"formal"})";
  for (auto _ : state) {
    if (run({"curl", "-s", "-o", "/dev/null", "-X", "POST", "-H", "content-type: application/json", "-H",
             "x-wrenly-client: mac/0.1.0", "-H", "x-plain-version: mac-0.1.0", "-A", "Wrenly-Mac/0.1.0",
             "--data-binary", body, service().url() + "/review"},
            {}) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
}

BENCHMARK(BM_WrenlyAppCheck)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlPost)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the ratio of the two wall times after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto app = times_.find("BM_WrenlyAppCheck/min_time:2.000/real_time");
    const auto curl = times_.find("BM_CurlPost/min_time:2.000/real_time");
    if (app != times_.end() && curl != times_.end() && curl->second > 0)
      std::printf("wrenly-app check / curl wall time: %.2fx (target at most 1.5x)\n", app->second / curl->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
