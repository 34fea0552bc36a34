// The real `wrenly-app` binary, run as a child process against the loopback service.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_service.h"
#include "temp_dir.h"
#include "wrenly-app/src/cli.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/store.h"

extern char** environ;

namespace {

using wrenly_test::FakeService;
using wrenly_test::read_text;
using wrenly_test::Reply;
using wrenly_test::TempDir;
using wrenly_test::write_text;

// The code stays -1 unless the child exits by itself, so a failed spawn, a signal and a timeout
// all read as -1; `timed_out` singles out the last.
struct AppRun {
  int code = -1;
  std::string out;
  std::string err;
  bool timed_out = false;
};

// Runs the binary with `args`; standard input comes from `input` (a file), or from a pipe that
// stays open and empty when `input` is absent, so a read would block.
AppRun run_app(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::optional<std::string>& input, std::chrono::seconds limit = std::chrono::seconds(20),
               const char* program = WRENLY_APP_BIN) {
  // Done before the environment is copied below, so that the child too reaches the loopback
  // service without a proxy.
  wrenly_test::clear_proxy_environment();
  TempDir tmp;
  // Output goes to files and not to pipes: the child can write a lot without blocking on a full
  // pipe while the parent only waits for it. The files are read before TempDir goes out of scope.
  const auto in_path = tmp.path() / "in", out_path = tmp.path() / "out", err_path = tmp.path() / "err";
  write_text(in_path, input.value_or(""));
  int hold[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) {
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  } else {
    if (::pipe(hold) != 0) return {};
    // The child reads from the pipe while the parent keeps the write end open until after the
    // wait. Nothing is written to it, so a read gets neither data nor end of file.
    posix_spawn_file_actions_adddup2(&actions, hold[0], 0);
    posix_spawn_file_actions_addclose(&actions, hold[1]);
  }
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> all_args = {program};
  all_args.insert(all_args.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `all_args`, so that vector must stay unchanged until the
  // spawn; `envp` below depends on `all_env` in the same way.
  for (auto& a : all_args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> all_env;
  // Variables that could steer the child are left out, so that the settings, language and screen
  // of whoever runs the tests do not reach it. "LANG" covers LANGUAGE too. The test's own entries
  // are added last and, with inherited WRENLY_ names gone, do not compete with them.
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    // No X display either: a start that reaches the event loop stops at its check.
    if (!entry.starts_with("WRENLY_") && !entry.starts_with("LANG") && !entry.starts_with("LC_") &&
        !entry.starts_with("DISPLAY=")) {
      all_env.emplace_back(entry);
    }
  }
  all_env.insert(all_env.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : all_env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (hold[0] >= 0) ::close(hold[0]);
  AppRun run;
  if (spawned != 0) return run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // WNOHANG makes waitpid return 0 while the child runs, so the loop can watch the deadline,
  // looking every 5 ms. A child past it is killed and then waited for, so that no zombie is left.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (hold[1] >= 0) ::close(hold[1]);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_text(out_path);
  run.err = read_text(err_path);
  return run;
}

class CommandLine : public ::testing::Test {
 protected:
  // An empty string, the default, gives the child an input that ends at once; std::nullopt gives
  // it one that never ends. `home` lasts for the whole test, so later runs see the files of
  // earlier ones.
  AppRun app(const std::vector<std::string>& args, std::optional<std::string> input = std::string()) {
    return run_app(args, {"WRENLY_SERVER=" + service.url(), "WRENLY_HOME=" + home.path().string()}, input);
  }
  FakeService service;
  TempDir home;
};

// local_score 41.6 is rounded to the "from" of 42, and result_score becomes the "to" of 97.
constexpr const char* kSuccess =
    R"({"ok":true,"review":{"mode":"edit","result":"I really like it.","local_score":41.6,"result_score":97,)"
    R"("fixes":[{"before":"very like","after":"really like","explain_zh":"用 really","explain_en":"Use \"really\"."}]},)"
    R"("account":{"plan":"free","limit":15,"remaining":11,"per_day":true}})";

TEST_F(CommandLine, CheckSuccess) {
  service.reply({200, kSuccess});
  const AppRun run = app({"check", "--style", "formal", "I very like it"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out,
            R"({"ok":true,"result":"I really like it.","translated":false,"from":42,"to":97,)"
            R"("fixes":[{"before":"very like","after":"really like","zh":"用 really","en":"Use \"really\"."}],)"
            R"("account":{"remaining":11,"limit":15,"plan":"free"}})"
            "\n");
  EXPECT_EQ(run.err, "");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Read after the run, because the run creates the file. With a style in the request no voice is
  // sent.
  const std::string id = read_text(home.path() / "install-id");
  EXPECT_EQ(requests[0].path, "/review");
  EXPECT_EQ(requests[0].body, R"({"text":"I very like it","installId":")" + id + R"(","style":"formal"})");
  for (const auto& [name, value] : {std::pair{"content-type", "application/json"}, std::pair{"x-wrenly-client", "mac/0.1.0"},
                                     std::pair{"x-plain-version", "mac-0.1.0"}, std::pair{"user-agent", "Wrenly-Mac/0.1.0"}}) {
    ASSERT_EQ(requests[0].headers.count(name), 1u) << name;
    EXPECT_EQ(requests[0].headers.find(name)->second, value);
  }
  // Nothing is stored by the command line.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "checks.json"));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "settings.json"));
}

TEST_F(CommandLine, FailureMappings) {
  struct Case {
    Reply reply;
    const char* expected;
  };
  // The code in the body picks the reason, not the HTTP status: "limit" gives Limit with 429 and
  // with 200. The wording follows the account when there is one, so a limit of 30 that is not per
  // day gives "all 30 free checks", and no account gives "today's 15 checks". Counts missing from
  // an account are printed as 0.
  const Case cases[] = {
      {{200, R"({"ok":true,"review":{"result":"x"}})"},
       R"({"ok":false,"why":"Other","error":"Something went wrong. Try again.","account":null})"},
      {{429, R"({"ok":false,"code":"limit","account":{"plan":"free","limit":30,"remaining":0,"per_day":false}})"},
       R"({"ok":false,"why":"Limit","error":"You've used all 30 free checks.","account":{"remaining":0,"limit":30,"plan":"free"}})"},
      {{200, R"({"ok":false,"code":"limit"})"},
       R"({"ok":false,"why":"Limit","error":"You've used today's 15 checks. They come back at midnight, Hong Kong time.","account":null})"},
      {{200, R"({"ok":false,"code":"full"})"},
       R"({"ok":false,"why":"Full","error":"Wrenly is full right now: every place in this first version is taken.","account":null})"},
      {{429, R"({"ok":false,"code":"rate","account":{"plan":"free"}})"},
       R"({"ok":false,"why":"Rate","error":"You're checking very fast. Wait a minute and try again.","account":{"remaining":0,"limit":0,"plan":"free"}})"},
      {{503, R"({"ok":false,"code":"busy"})"},
       R"({"ok":false,"why":"Busy","error":"Wrenly has reached today's limit for everyone. Try again tomorrow.","account":null})"},
      {{200, R"({"ok":false,"code":"balance"})"},
       R"({"ok":false,"why":"Paused","error":"Wrenly is taking a short break. Try again later.","account":null})"},
      {{200, R"({"ok":false,"code":"too_long"})"},
       R"({"ok":false,"why":"TooLong","error":"Too long. Check up to 6000 characters at a time.","account":null})"},
      {{403, R"({"ok":false,"code":"forbidden"})"},
       R"({"ok":false,"why":"Forbidden","error":"This copy of Wrenly isn't allowed to use the service yet.","account":null})"},
      {{200, R"({"ok":"true"})"}, R"({"ok":false,"why":"Other","error":"Something went wrong. Try again.","account":null})"},
      {{200, R"({"ok":false,"code":"rate","code":"rate"})"},
       R"({"ok":false,"why":"Other","error":"Something went wrong. Try again.","account":null})"},
      {{502, "<html>Bad gateway</html>", "text/html"},
       R"({"ok":false,"why":"Other","error":"Something went wrong. Try again.","account":null})"},
      {{301, R"({"ok":false,"code":"busy"})", "application/json", {{"Location", "https://example.invalid/"}}},
       R"({"ok":false,"why":"Busy","error":"Wrenly has reached today's limit for everyone. Try again tomorrow.","account":null})"},
      {{200, std::string(R"({"ok":false,"code":")") + std::string((1 << 20) + 10, 'x') + "\"}"},
       R"({"ok":false,"why":"Offline","error":"Couldn't reach Wrenly. Check your internet connection.","account":null})"},
      {{200, "{\"ok\":false,\"code\":\"\xc3\x28\"}"},
       R"({"ok":false,"why":"Offline","error":"Couldn't reach Wrenly. Check your internet connection.","account":null})"},
  };
  // An incomplete review, an "ok" given as a string, a key given twice and an HTML page become
  // Other. A body over 1 MiB or with broken UTF-8 becomes Offline. The 301 is not followed: its
  // own body is read and gives Busy.
  for (const Case& c : cases) {
    service.reply(c.reply);
    const AppRun run = app({"check", "some text"});
    EXPECT_EQ(run.code, 1) << c.expected;
    EXPECT_EQ(run.out, std::string(c.expected) + "\n");
  }
}

TEST_F(CommandLine, TooLongIsRefusedWithoutARequest) {
  // One character over the limit of 6000, which the program itself checks before it sends
  // anything.
  const AppRun run = app({"check", std::string(6001, 'a')});
  EXPECT_EQ(run.code, 1);
  EXPECT_THAT(run.out, ::testing::HasSubstr(R"("why":"TooLong")"));
  EXPECT_TRUE(service.requests().empty());
}

TEST(CommandLineOffline, NoServiceAndSelfSignedTls) {
  TempDir home;
  // Nothing is expected to listen on port 1 of the loopback, so the connection fails.
  const AppRun down = run_app({"check", "hi"}, {"WRENLY_SERVER=http://127.0.0.1:1", "WRENLY_HOME=" + home.path().string()}, "");
  EXPECT_EQ(down.code, 1);
  EXPECT_THAT(down.out, ::testing::HasSubstr(R"("why":"Offline")"));

  FakeService tls(/*tls=*/true);
  // This scripted success would make the run exit with 0 if the certificate were accepted. The
  // empty request list shows that the connection ended before a request got through.
  tls.reply({200, kSuccess});
  const AppRun refused = run_app({"check", "hi"}, {"WRENLY_SERVER=" + tls.url(true), "WRENLY_HOME=" + home.path().string()}, "");
  EXPECT_EQ(refused.code, 1);
  EXPECT_THAT(refused.out, ::testing::HasSubstr(R"("why":"Offline")"));
  EXPECT_TRUE(tls.requests().empty());
}

TEST_F(CommandLine, UsageErrors) {
  const std::string nothing =
      "Wrenly: nothing to check. Usage: wrenly-app check [--style formal] [--voice strict] <text | ->\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  };
  // Blank text and broken UTF-8 end in the same message as no text at all. A lone "-" means
  // standard input, a "--style" with nothing after it counts as no style, and style names are
  // case-sensitive: "Formal" is refused.
  const Case cases[] = {
      {{"check", "--voice", "loud", "hi"}, "", "Wrenly: no teacher called loud. Teachers: warm, strict, why\n"},
      {{"check"}, "  \n", nothing},
      {{"check", "-"}, "", nothing},
      {{"check", "--style"}, "\t", nothing},
      {{"check", "--style", "Formal", "hi"}, "",
       "Wrenly: no style called Formal. Styles: tone_boss, tone_colleague, tone_client, tone_friend, shorter, formal, "
       "casual, poetic\n"},
      {{"check"}, "bad \xff input", nothing},
      {{"check", "\xff"}, "", nothing},
  };
  for (const Case& c : cases) {
    const AppRun run = app(c.args, c.input);
    // Wrong usage exits with 2 and writes to standard error alone; a check that was tried and
    // refused exits with 1 and puts JSON on standard output.
    EXPECT_EQ(run.code, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(CommandLine, VoiceErrorComesBeforeReadingInput) {
  // Standard input is a pipe that never ends: reading it would hang.
  const AppRun run = app({"check", "--voice"}, std::nullopt);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.code, 2);
  // Unlike "--style", a "--voice" with nothing after it is an error: the missing name is looked up
  // as an empty one.
  EXPECT_EQ(run.err, "Wrenly: no teacher called . Teachers: warm, strict, why\n");
}

TEST_F(CommandLine, StoredVoiceIsUsedAndAnUnknownOneIsTheDefault) {
  // The third stored value holds JSON escapes, which decode to control characters. Like "shout" it
  // is no known voice, so "warm" is sent and the stored text does not reach the service.
  struct Case {
    std::string stored;
    std::string sent;
  } cases[] = {{"why", "why"}, {"shout", "warm"}, {R"(\u001b]0;owned\u0007)", "warm"}};
  for (const Case& c : cases) {
    write_text(home.path() / "settings.json",
               R"({"keep_checks":true,"theme":"system","voice":")" + c.stored + R"("})");
    service.reply({200, kSuccess});
    const AppRun run = app({"check", "hi"});
    EXPECT_EQ(run.code, 0) << c.stored << run.err;
    EXPECT_THAT(service.requests().back().body, ::testing::EndsWith(R"(,"voice":")" + c.sent + R"("})"));
  }
}

TEST_F(CommandLine, ControlCharactersInMessagesAreEscaped) {
  const AppRun voice = app({"check", "--voice", "\x1b]0;owned\x07\x1b[31m", "hi"});
  EXPECT_EQ(voice.code, 2);
  EXPECT_EQ(voice.err, "Wrenly: no teacher called \\u001b]0;owned\\u0007\\u001b[31m. Teachers: warm, strict, why\n");
  // U+009B is two bytes in UTF-8, C2 9B. The literal is split after them because "\x9b31" would be
  // read as one long hex escape.
  const AppRun style = app({"check", "--style", "\xc2\x9b" "31m", "hi"});
  EXPECT_EQ(style.code, 2);
  EXPECT_THAT(style.err, ::testing::StartsWith("Wrenly: no style called \\u009b31m. Styles: "));
}

// The names in the data folder with their sizes: what a run may not change.
std::vector<std::pair<std::string, uintmax_t>> listing(const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, uintmax_t>> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    out.emplace_back(e.path().filename().string(), e.is_regular_file() ? e.file_size() : 0);
  }
  // The order of directory_iterator is unspecified; without the sort, equal folders could compare
  // as different.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(CommandLine, OnlyTheFilesACommandNeedsAreRead) {
  // A damaged checks.json: opening the whole store would move it aside.
  write_text(home.path() / "checks.json", "{\"checks\": [");
  write_text(home.path() / "settings.json", R"({"keep_checks":true,"theme":"system","voice":"strict"})");
  const auto before = listing(home.path());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--list-scenes"}, {"--list-windows"}, {"--scale", "0"}, {"--size", "x"}}) {
    const AppRun run = app(args);
    // Which code it is does not matter here, only that the program ended by itself.
    EXPECT_NE(run.code, -1) << args[0];
    EXPECT_EQ(listing(home.path()), before) << args[0] << ": " << run.err;
  }
  service.reply({200, kSuccess});
  // A check creates install-id, so the earlier listing no longer holds and the files are looked at
  // one by one.
  const AppRun check = app({"check", "hi"});
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(read_text(home.path() / "checks.json"), "{\"checks\": [");  // neither read nor moved
  EXPECT_TRUE(std::filesystem::exists(home.path() / "install-id"));     // the one file a check needs
}

TEST_F(CommandLine, TextFromArgumentsAndInput) {
  service.reply({200, kSuccess});
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string sent;
    std::string extra;  // body keys after installId
  };
  // "-" stands for standard input only as the sole word, so "- -" is sent as text. "--" is an
  // ordinary word too, and options after it still count; of two styles the last wins, so "-- x"
  // goes out as "poetic". Words are joined with one space, the input is trimmed, and a request has
  // either a style or a voice.
  const Case cases[] = {
      {{"check", "--style", "formal"}, " from stdin\n", "from stdin", R"(,"style":"formal")"},
      {{"check", "--style"}, "piped", "piped", R"(,"voice":"warm")"},
      {{"check", "-", "-"}, "ignored", "- -", R"(,"voice":"warm")"},
      {{"check", "--", "x", "--style", "casual", "--style", "poetic"}, "", "-- x", R"(,"style":"poetic")"},
      {{"check", "a", "--voice", "strict", "b"}, "", "a b", R"(,"voice":"strict")"},
      {{"check", "--voice", "why", "-"}, "中文\n", "中文", R"(,"voice":"why")"},
  };
  const std::string id_prefix = R"(","installId":")";
  for (const Case& c : cases) {
    const AppRun run = app(c.args, c.input);
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string id = read_text(home.path() / "install-id");
    EXPECT_EQ(service.requests().back().body, R"({"text":")" + c.sent + id_prefix + id + "\"" + c.extra + "}");
  }
}

TEST_F(CommandLine, InputIsCutAtOneMebibyte) {
  service.reply({200, kSuccess});
  // Cut inside a three-byte character: the whole input is rejected.
  std::string cut = std::string((1 << 20) - 1, ' ') + "\u4e2d";
  // 1048575 spaces and a three-byte character make 1048578 bytes. The cut at 1048576 keeps one
  // byte of the three, which is not valid UTF-8.
  const AppRun rejected = app({"check"}, cut);
  EXPECT_EQ(rejected.code, 2);
  EXPECT_THAT(rejected.err, ::testing::HasSubstr("nothing to check"));
  // Cut on a boundary: the first MiB is checked (here too long for one check).
  const AppRun kept = app({"check"}, std::string((1 << 20) + 100, 'a'));
  // Code 1 and not 2: the text was accepted as input and then refused for its length.
  EXPECT_EQ(kept.code, 1);
  EXPECT_THAT(kept.out, ::testing::HasSubstr(R"("why":"TooLong")"));
}

TEST_F(CommandLine, Status) {
  service.reply({200, R"({"ok":true,"account":{"plan":"free","limit":15,"remaining":12,"per_day":true}})"});
  // Words after "status" are ignored. The per-day flag that the service sends is not printed.
  const AppRun run = app({"status", "extra", "words"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, R"({"ok":true,"server":")" + service.url() + R"(","account":{"remaining":12,"limit":15,"plan":"free"}})" "\n");
  EXPECT_EQ(service.requests().back().path, "/status");

  service.reply({200, R"({"ok":false,"code":"forbidden"})"});
  const AppRun refused = app({"status"});
  // A refusal prints no reason, only a false "ok" and a null account.
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, R"({"ok":false,"server":")" + service.url() + R"(","account":null})" "\n");
}

TEST_F(CommandLine, OtherWordsStartTheApplication) {
  // Developer options are read first; without an X display the event loop cannot start.
  const std::string no_session = "event loop: no X display: DISPLAY is not set\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Command words are case-sensitive, so "CHECK" and "Status" are no commands and start the
  // application. In the last two rows the message is about the option and not the display, which
  // shows that options are checked before the event loop starts.
  const Case cases[] = {
      {{}, 2, no_session},
      {{"CHECK", "x"}, 2, no_session},
      {{"Status"}, 2, no_session},
      {{"--window", "Quick", "--snap", "x.png"}, 2, "no window \"Quick\"; use --list-windows\n"},
      {{"--scale", "0"}, 2, "--scale is a number above 0: 0\n"},
  };
  for (const Case& c : cases) {
    const AppRun run = app(c.args);
    EXPECT_EQ(run.code, c.code) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  const AppRun help = app({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_THAT(help.err, ::testing::StartsWith("usage: <app> [window]\n"));
  // The help has 52 lines; adding or removing one there means changing this number.
  EXPECT_EQ(std::count(help.err.begin(), help.err.end(), '\n'), 52);
  EXPECT_TRUE(service.requests().empty());
}

TEST(Language, PreferredLanguagesFromTheEnvironment) {
  EXPECT_TRUE(wrenly_app::lang::system_prefers_chinese({"zh_HK.UTF-8"}));
  EXPECT_TRUE(wrenly_app::lang::system_prefers_chinese({" ZH-Hant "}));
  EXPECT_TRUE(wrenly_app::lang::system_prefers_chinese({"zh"}));
  EXPECT_FALSE(wrenly_app::lang::system_prefers_chinese({"zhx"}));
  EXPECT_FALSE(wrenly_app::lang::system_prefers_chinese({"en_US.UTF-8", "zh"}));
  EXPECT_FALSE(wrenly_app::lang::system_prefers_chinese({}));

  // The language list is built from the environment, so values inherited from the shell must not
  // take part.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
  ::setenv("LANG", "zh_HK.UTF-8", 1);
  ::setenv("LC_MESSAGES", "en_GB.UTF-8", 1);
  // LC_MESSAGES ranks above LANG. LANGUAGE ranks above both and may hold several languages, split
  // at ":", so "zh_TW:en" puts "zh_TW" first.
  EXPECT_EQ(wrenly_app::lang::preferred_languages(), (std::vector<std::string>{"en_GB.UTF-8", "zh_HK.UTF-8"}));
  ::setenv("LANGUAGE", "zh_TW:en", 1);
  EXPECT_EQ(wrenly_app::lang::preferred_languages().front(), "zh_TW");
  EXPECT_TRUE(wrenly_app::lang::uses_chinese(""));
  EXPECT_FALSE(wrenly_app::lang::uses_chinese("en"));
  ::setenv("LANGUAGE", "en", 1);
  // "fr" is not one of the known choices, so the system decides, and that is "en" now.
  EXPECT_FALSE(wrenly_app::lang::uses_chinese("fr"));
  EXPECT_TRUE(wrenly_app::lang::uses_chinese("zh"));
  for (const char* name : {"LANGUAGE", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
}

#ifdef WRENLY_SCENE_PROBE_BIN
// The whole road through the main window, headless: a new check, a pasted text, Command+Return,
// the service's answer, then Command+C. The answer lands on the wall clock while the frames run
// on virtual time, so only the last frame is read.
TEST_F(CommandLine, ACheckEndToEndThroughTheWindow) {
  service.reply({200, kSuccess});
  TempDir work;
  const std::string script = (work.path() / "e2e.json").string();
  write_text(script,
             R"([{"t":0.3,"type":"key","name":"n","cmd":true},{"t":0.6,"paste":"I very like it"},)"
             R"({"t":0.9,"type":"key","name":"Enter","cmd":true},{"t":3.0,"type":"key","name":"c","cmd":true}])");
  // Some 240 frames, each drawn in full: a loaded machine needs well over the usual limit.
  const std::vector<std::string> env = {"WRENLY_SERVER=" + service.url(), "WRENLY_HOME=" + home.path().string()};
  const AppRun run = run_app({"--script", script, "--at", "4", "--snap", (work.path() / "e2e.png").string()}, env,
                             "", std::chrono::seconds(90));
  ASSERT_EQ(run.code, 0) << run.err;
  // The window may make other requests as well, such as the status at start-up, so only the checks
  // are counted.
  std::vector<std::string> reviews;
  for (const auto& r : service.requests()) {
    if (r.path == "/review") reviews.push_back(r.body);
  }
  ASSERT_EQ(reviews.size(), 1u);
  EXPECT_NE(reviews[0].find(R"("text":"I very like it")"), std::string::npos) << reviews[0];
  const std::optional<wrenly_app::store::File> stored =
      wrenly_app::store::decode_file(read_text(home.path() / "checks.json"));
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->checks.size(), 1u);
  EXPECT_EQ(stored->checks[0].original, "I very like it");
  EXPECT_EQ(stored->checks[0].result, "I really like it.");
  EXPECT_EQ(stored->checks[0].to, 97);
  EXPECT_EQ(stored->checks[0].fixes.size(), 1u);

  // The same run's last frame as element lines.
  const AppRun probe =
      run_app({"--script", script, "--at", "4"}, env, "", std::chrono::seconds(90), WRENLY_SCENE_PROBE_BIN);
  ASSERT_EQ(probe.code, 0) << probe.err;
  // Finds the first line whose element path ends in `path_end`. Only the part before the role key
  // is compared, so the same words in an element's text cannot match. An empty string means that
  // there is no such element.
  const auto line_of = [&](std::string_view path_end) -> std::string {
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
      const size_t end = line.find("\",\"role\"");
      if (end != std::string::npos && std::string_view(line).substr(0, end).ends_with(path_end)) return line;
    }
    return "";
  };
  EXPECT_NE(line_of("/sheet/result").find(R"("text":"I really like it.")"), std::string::npos) << probe.out;
  EXPECT_NE(line_of("/score").find(R"("text":"97")"), std::string::npos);
  EXPECT_NE(line_of("/fix-0"), "");
  // Copied at 3.0 and shown for 1.5 s, the toast is still up in the frame at 4.
  EXPECT_NE(line_of("toast-at/toast/#1").find(R"("text":"Copied")"), std::string::npos);
}

// The hot key in a headless run: the simulated shortcut service runs the handler, the stand-in
// desktop hands over the sample letter selected in "Mail", and the answer lands as a new tile.
TEST_F(CommandLine, TheHotKeyAddsATileFromMail) {
  service.reply({200, kSuccess});
  TempDir work;
  const std::string script = (work.path() / "hotkey.json").string();
  // The answer lands on the wall clock: pointer moves keep the window drawing meanwhile.
  std::string events = R"([{"t":0.2,"shortcut":"alt+shift+k"})";
  // One move every 0.1 s, from 0.3 (i = 3) to 9.9 (i = 99): after the shortcut at 0.2 and before
  // the last frame at 10. Division and remainder write the time without float formatting. x grows
  // by 1 each time, so the pointer does change place.
  for (int i = 3; i < 100; ++i) {
    events += R"(,{"t":)" + std::to_string(i / 10) + "." + std::to_string(i % 10) + R"(,"type":"move","at":[)" +
              std::to_string(20 + i) + ",20]}";
  }
  write_text(script, events + "]");
  const std::vector<std::string> env = {"WRENLY_SERVER=" + service.url(), "WRENLY_HOME=" + home.path().string()};
  const AppRun probe =
      run_app({"--script", script, "--at", "10"}, env, "", std::chrono::seconds(90), WRENLY_SCENE_PROBE_BIN);
  ASSERT_EQ(probe.code, 0) << probe.err;
  std::vector<std::string> reviews;
  for (const auto& r : service.requests()) {
    if (r.path == "/review") reviews.push_back(r.body);
  }
  ASSERT_EQ(reviews.size(), 1u);
  // Only the start of the letter is compared, so the closing quote is left out.
  EXPECT_NE(reviews[0].find(R"("text":"Dear Ms Chan,)"), std::string::npos) << reviews[0];
  const std::optional<wrenly_app::store::File> stored =
      wrenly_app::store::decode_file(read_text(home.path() / "checks.json"));
  ASSERT_TRUE(stored) << probe.err;
  ASSERT_EQ(stored->checks.size(), 1u);
  // The source names the application that the text was taken from; a check typed in the window has
  // an empty one.
  EXPECT_EQ(stored->checks[0].source, "Mail");
  EXPECT_NE(probe.out.find(" · Mail\""), std::string::npos) << probe.out;
}
#endif

}  // namespace
