// The cost of one `wrenly-app check` as a whole process against a loopback service, side by
// side with the curl program posting the same body to the same service. The command line should
// stay within 1.5x of curl: start-up must not load what it does not use.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

// Goes into both the install-id file of the application's home and curl's body, so both programs
// present the same id.
constexpr const char* kInstallId = "mac-00000000000000000000000000bench";
// Both clients get these same bytes, so the size of the reply favours neither.
constexpr const char* kReply =
    R"({"ok":true,"review":{"mode":"edit","result":"I really like it.","local_score":40,"result_score":96,)"
    R"("fixes":[{"before":"very like","after":"really like","explain_zh":"用 really","explain_en":"Use really."}]},)"
    R"("account":{"plan":"free","limit":15,"remaining":11,"per_day":true}})";

// The loopback service, listening on its own thread for as long as the object lives. The thread
// holds `this`, so the object must stay where it was built.
struct Service {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  Service() {
    server.Post(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content(kReply, "application/json"); });
    server.set_tcp_nodelay(true);
    // The port is bound before the thread starts, so `port` is set before url() can be asked for
    // it, and the system picks a free one.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stop comes first, because it is what makes listen_after_bind return; join would otherwise wait
  // forever. Destroying a thread that is still joinable would end the process.
  ~Service() {
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// Started by the first caller and shared by all the benchmarks until the process exits.
Service& service() {
  static Service s;
  return s;
}

// The directory and its install-id file are made on the first call. The stream is a temporary,
// closed at the end of its statement, so the id is on disk before a child can read it.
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
  // These actions take effect in the child only; the benchmark's own output stays as it is.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv needs writable char pointers, hence the copy. The pointers stay good because `owned` is
  // not changed after they are taken.
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Filled completely before any pointer is taken: a vector that grows moves its strings, and a
  // short string's characters move with it.
  std::vector<std::string> env_owned;
  for (char** e = environ; *e; ++e) env_owned.emplace_back(*e);
  env_owned.insert(env_owned.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (auto& e : env_owned) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // Looks a bare name such as "curl" up in PATH. The error comes back as the return value, so 0
  // means started.
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // -1 also stands for a child ended by a signal; it cannot be mistaken for an exit code, which is
  // 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::vector<std::string>& app_command() {
  static const std::vector<std::string> command = {WRENLY_APP_BIN, "check", "--style", "formal", "I very like it"};
  return command;
}

const std::vector<std::string>& app_env() {
  static const std::vector<std::string> env = {"WRENLY_SERVER=" + service().url(), "WRENLY_HOME=" + home()};
  return env;
}

// Text, style and id match what the application is given, so a change to app_command() must be
// made here too.
const std::vector<std::string>& curl_command() {
  static const std::vector<std::string> command = {
      "curl", "-s", "-o", "/dev/null", "-X", "POST", "-H", "content-type: application/json", "-H",
      "x-wrenly-client: mac/0.1.0", "-H", "x-plain-version: mac-0.1.0", "-A", "Wrenly-Mac/0.1.0", "--data-binary",
      std::string(R"({"text":"I very like it","installId":")") + kInstallId + R"(","style":"formal"})",
      service().url() + "/review"};
  return command;
}

void BM_WrenlyAppCheck(benchmark::State& state) {
  for (auto _ : state) {
    if (run(app_command(), app_env()) != 0) {
      // SkipWithError does not leave the loop by itself, so the break is needed.
      state.SkipWithError("wrenly-app check failed");
      break;
    }
  }
}

void BM_CurlPost(benchmark::State& state) {
  for (auto _ : state) {
    if (run(curl_command(), {}) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
}

// The two in turns, so that a change in machine load weighs on both alike; "ratio" is the
// command line's wall time over curl's (target: at most 1.5).
void BM_CheckOverCurl(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Clock::duration app{}, curl{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const int app_code = run(app_command(), app_env());
    const auto t1 = Clock::now();
    const int curl_code = run(curl_command(), {});
    const auto t2 = Clock::now();
    // Checked before the sums grow, so a failed pair adds to neither side.
    if (app_code != 0 || curl_code != 0) {
      state.SkipWithError("a run failed");
      break;
    }
    app += t1 - t0;
    curl += t2 - t1;
  }
  // A ratio of sums, not a mean of ratios: pairs of 30 over 20 ms and 50 over 40 ms give 80 / 60 =
  // 1.33. The guard covers a failure in the very first pair, where curl's sum is still zero.
  if (curl.count() > 0) state.counters["ratio"] = static_cast<double>(app.count()) / static_cast<double>(curl.count());
}

// The work happens in child processes, so this process's own CPU time would say little; wall time
// decides the number of iterations.
BENCHMARK(BM_WrenlyAppCheck)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlPost)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CheckOverCurl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

}  // namespace

BENCHMARK_MAIN();
