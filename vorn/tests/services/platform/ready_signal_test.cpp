/*
 * Checks the marker file that tells an outside observer the program is ready: its name, its one
 * line of JSON, its permissions and its removal. The folder comes from an environment variable,
 * and ready() makes one attempt per process, whether or not it wrote anything. The fixture
 * therefore re-arms it before each test and works in a folder named after the process id.
 */
#include "vorn/src/services/platform/ready_signal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/src/fatal.h"

namespace vorn::platform::ready_signal {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReadySignal : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("ready-test-" + std::to_string(::getpid()));
    // Leftovers of an earlier run with the same process id would spoil the checks that nothing was
    // written.
    fs::remove_all(root_);
    reset_for_tests();
  }
  void TearDown() override {
    clear();
    ::unsetenv("VORN_READY_DIR");
    fs::remove_all(root_);
  }
  fs::path marker(const fs::path& folder) const { return folder / marker_name(bundle_id(), ::getpid()); }

  fs::path root_;
};

TEST(ReadyMarker, NameAndLine) {
  // Slashes and backslashes become underscores in the name, while the line keeps the id as it is,
  // with JSON escaping.
  EXPECT_EQ(marker_name("app/with\\slashes", 4242), "app_with_slashes.4242");
  EXPECT_EQ(marker_line(4242, "app/with\"quote", 15),
            "{\"pid\":4242,\"bundle_id\":\"app/with\\\"quote\",\"ready_ms\":15,\"vorn\":\"0.0.1\"}\n");
  EXPECT_EQ(bundle_id(), "vorn_platform_tests");
}

TEST_F(ReadySignal, WithoutAFolderNothingIsWrittenEver) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    // Without this the second round would pass for the wrong reason, the attempt being already
    // spent by the first.
    reset_for_tests();
    if (value) ::setenv("VORN_READY_DIR", value, 1);
    ready();
    ::setenv("VORN_READY_DIR", root_.c_str(), 1);
    ready();  // already attempted
    EXPECT_FALSE(fs::exists(root_));
    ::unsetenv("VORN_READY_DIR");
  }
}

TEST_F(ReadySignal, WritesOnceIntoNewFoldersAndClearRemovesIt) {
  const fs::path folder = root_ / "a" / "b";
  ::setenv("VORN_READY_DIR", folder.c_str(), 1);
  ready();
  const fs::path file = marker(folder);
  ASSERT_TRUE(fs::exists(file));
  const std::string line = slurp(file);
  const size_t ms_at = line.find("\"ready_ms\":");
  ASSERT_NE(ms_at, std::string::npos) << line;
  // The time differs per run, so it is read back, 11 characters after the start of the key, and
  // used to rebuild the expected line.
  const unsigned long long ms = std::stoull(line.substr(ms_at + 11));
  EXPECT_EQ(line, marker_line(::getpid(), "vorn_platform_tests", ms));
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0022, 0u);  // nobody else may change it
  // One entry means that no temporary file stayed beside the marker.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  clear();
  EXPECT_FALSE(fs::exists(file));
  ready();  // a clear never re-arms
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(ReadySignal, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
  fs::create_directories(root_);
  const fs::path victim = root_ / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, root_ / ("." + marker_name(bundle_id(), ::getpid()) + ".tmp"));
  ::setenv("VORN_READY_DIR", root_.c_str(), 1);
  ready();
  EXPECT_EQ(slurp(victim), "keep");
  EXPECT_TRUE(fs::exists(marker(root_)));
}

TEST_F(ReadySignal, TheMarkerGoesAwayAtExitAndAtAFatalStop) {
  ::setenv("VORN_READY_DIR", root_.c_str(), 1);
  // std::exit runs the exit handlers that remove the marker. _Exit skips them, and its code 3
  // reports a marker that was never written.
  EXPECT_EXIT(
      {
        ready();
        if (!fs::exists(marker(root_))) std::_Exit(3);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  // Here a code of 3 would still count as a death, but the missing "stop" message fails the test.
  EXPECT_DEATH(
      {
        ready();
        if (!fs::exists(marker(root_))) std::_Exit(3);
        vorn::fatal("stop");
      },
      "stop");
  // The folder itself must survive, since is_empty throws for a path that does not exist.
  EXPECT_TRUE(fs::is_empty(root_));
}

}  // namespace
}  // namespace vorn::platform::ready_signal
