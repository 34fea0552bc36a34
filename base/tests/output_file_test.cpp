// Temporaries of output files: what a failed, stopped or killed write leaves behind.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/output_file.h"

namespace {

namespace fs = std::filesystem;

// The tests judge the writer by what it leaves in a folder: each test gets its own, and names()
// lists what is there afterwards. Cases that need a size limit or a deadly signal run in a forked
// child, so the test process is untouched and reads the outcome from the wait status.
class OutputTemporaries : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("output_temporaries_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed earlier run with the same process id may have left this folder behind, and its
    // files would show up in names().
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // The directory iterator gives no fixed order, so the exact comparisons in the tests need the
    // sort.
    std::sort(out.begin(), out.end());
    return out;
  }
  // A process id that is certainly gone: a child already reaped.
  static pid_t dead_pid() {
    const pid_t child = ::fork();
    // Unlike exit, _exit runs no exit handlers and does not flush output buffers copied from the
    // parent.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }
  // Runs `body` in a child process; its wait status.
  template <class F>
  static int in_child(F body) {
    const pid_t child = ::fork();
    if (child == 0) {
      body();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }
  fs::path dir_;
};

TEST_F(OutputTemporaries, NamesCarryTheirProcess) {
  struct Case {
    const char* name;
    std::optional<long> pid;
  } cases[] = {
      {".a.png.part-123-0", 123},   {".frame_0001.png.part-9-44", 9}, {"a.png.part-123-0", std::nullopt},
      {".a.png.part-123", std::nullopt}, {".a.png.part-x-0", std::nullopt}, {".a.png.part-123-0~", std::nullopt},
      {".part-1-2", std::nullopt},  {"checks.AbC123.part", std::nullopt}, {".a.png.part-0-1", std::nullopt},
  };
  // A name has an owner only with a leading dot, a target name, and two numbers that run to the
  // end: ".frame_0001.png.part-9-44" gives 9, while a trailing "~" or process id 0 gives none.
  for (const Case& c : cases) EXPECT_EQ(vorn::temporary_owner(c.name), c.pid) << c.name;
}

TEST_F(OutputTemporaries, TheNextWriteRemovesOnlyDeadRunsOwnTemporaries) {
  // The parent process stands for another run that is still writing.
  const std::string dead = std::to_string(dead_pid()), alive = std::to_string(::getppid());
  for (const std::string& name : std::vector<std::string>{".f.png.part-" + dead + "-0", ".g.png.part-" + dead + "-7", ".f.png.part-" + alive + "-0",
                                  "f.png.part." + dead + ".1", "checks.Ab12Cd.part", "other.txt"}) {
    std::ofstream(dir_ / name) << "x";
  }
  fs::create_directory(dir_ / (".h.png.part-" + dead + "-1"));  // a folder under the name: not ours
  // An empty string from the callback reports success. Writing new.png also clears leftovers of
  // other targets, here those of f.png and g.png.
  ASSERT_TRUE(vorn::write_output_file(dir_ / "new.png", [](std::FILE*) { return std::string(); }));
  EXPECT_EQ(names(), (std::vector<std::string>{".f.png.part-" + alive + "-0", ".h.png.part-" + dead + "-1",
                                               "checks.Ab12Cd.part", "f.png.part." + dead + ".1", "new.png",
                                               "other.txt"}));
}

TEST_F(OutputTemporaries, AFileSizeLimitFailsTheWriteAndRemovesTheTemporary) {
  std::ofstream(dir_ / "out.bin") << "old";
  const int status = in_child([&] {
    // The 65536-byte block crosses this limit. The system then sends SIGXFSZ, which kills a
    // process by default, so a normal exit below also shows that the signal did not end the write.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto written = vorn::write_output_file(dir_ / "out.bin", [](std::FILE* f) {
      const std::string block(65536, 'x');
      return std::fwrite(block.data(), 1, block.size(), f) == block.size() ? std::string() : "short write";
    });
    ::_exit(!written && written.error().find("cannot write") != std::string::npos ? 3 : 4);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "stopped by signal " << WTERMSIG(status);
  // 3 stands for a failed write with the expected message, 4 for any other result.
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(names(), std::vector<std::string>{"out.bin"});
}

TEST_F(OutputTemporaries, AStopSignalDuringTheWriteRemovesTheTemporary) {
  const int status = in_child([&] {
    (void)vorn::write_output_file(dir_ / "out.bin", [](std::FILE* f) {
      std::fputs("half", f);
      // Flushing puts the bytes into the file before the signal arrives.
      std::fflush(f);
      ::raise(SIGTERM);
      return std::string();
    });
  });
  // The child must still die of the signal: had the write carried on, in_child would have ended it
  // with exit code 0.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(names().empty());
}

TEST_F(OutputTemporaries, AnUncommittedTemporaryIsRemovedAndACommittedOneReplacesTheTarget) {
  {
    auto temp = vorn::OutputTemporary::create(dir_ / "v.mp4");
    ASSERT_TRUE(temp);
    // A rename works only within one file system, which a shared folder ensures.
    EXPECT_EQ(temp->temporary().parent_path(), dir_);
    EXPECT_TRUE(fs::is_regular_file(temp->temporary()));
  }
  EXPECT_TRUE(names().empty());
  auto temp = vorn::OutputTemporary::create(dir_ / "v.mp4");
  ASSERT_TRUE(temp);
  std::ofstream(temp->temporary()) << "video";
  ASSERT_TRUE(temp->commit());
  EXPECT_EQ(names(), std::vector<std::string>{"v.mp4"});
  // A regular file and an empty path are both refused as output folders.
  EXPECT_FALSE(vorn::check_output_folder(dir_ / "v.mp4"));
  EXPECT_FALSE(vorn::check_output_folder(""));
  EXPECT_TRUE(vorn::check_output_folder(dir_));
}

}  // namespace
