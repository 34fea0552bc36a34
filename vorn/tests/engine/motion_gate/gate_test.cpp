/*
 * Covers the files the motion gate writes: the dump and sheet of a run, the shared sheet in the
 * temporary folder, and the findings file. Each test works in a folder of its own making and
 * checks both what lands on disk and what is said on stderr. Evidence that cannot be written gives
 * a warning line, whereas write_findings hands its error back to the caller. One test changes
 * TMPDIR for the whole process and restores it at its end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vorn/src/engine/motion_gate/gate.h"
#include "vorn/tests/engine/motion_gate/builder.h"

namespace vorn::motion_gate::testing {
namespace {

namespace fs = std::filesystem;

struct GateFolder {
  // The process id keeps test processes running side by side apart. Within one process the name is
  // the same each time, so two of these must not be alive together: the first to go would delete
  // the other's files.
  fs::path dir = fs::temp_directory_path() / ("vorn-gate-test-" + std::to_string(::getpid()));
  GateFolder() { fs::create_directories(dir); }
  ~GateFolder() { fs::remove_all(dir); }
};

Builder small_run() {
  Builder b(3, 40, 40);
  const size_t t = b.track("row");
  for (size_t f = 0; f < 3; ++f) b.snap(t, f, at(0, 0, 8, 8));
  return b;
}

TEST(MotionGateEvidenceFiles, DumpAndSheetLandBesideTheBaseAndFailuresOnlyWarn) {
  GateFolder folder;
  const Builder b = small_run();
  const std::string base = (folder.dir / "f").string();
  // The sheet request ends in the frame wanted. Frame 1 is among the three that small_run()
  // records; 99 further down is not near any of them.
  gate::evidence_with("", b.r, base, "||0|10", "|1");
  std::ifstream dump(base + ".dump");
  std::string first;
  std::getline(dump, first);
  EXPECT_EQ(first, "row");
  EXPECT_TRUE(fs::is_regular_file(base + ".sheet.png"));

  // A foreign cell asks for nothing; an unwritable base says so on one line and goes on.
  const std::string missing = (folder.dir / "no-such-folder" / "f").string();
  ::testing::internal::CaptureStderr();
  gate::evidence_with("", b.r, missing, "main||0", "main|1");
  gate::evidence_with("", b.r, missing, "||0", "|99");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(err.rfind("vorn: motion gate dump " + missing + ".dump: ", 0), 0u) << err;
  EXPECT_NE(err.find("\nvorn: motion gate sheet " + missing + ".sheet.png: no recorded frame"), std::string::npos) << err;
  // Exactly two lines, both from the second call: the requests for another cell add none, even
  // though the base cannot be written.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
}

TEST(MotionGateEvidenceFiles, TheSharedSheetIsNeverWrittenThroughALink) {
  GateFolder folder;
  const char* old = std::getenv("TMPDIR");
  // The value is copied before setenv, which may invalidate the pointer. Afterwards `old` only
  // tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", folder.dir.c_str(), 1);
  const fs::path sheet = folder.dir / "motion-gate.sheet.png", target = folder.dir / "target";
  // The temporary stream closes at the end of this statement, so the four bytes are on disk before
  // the link is tried.
  std::ofstream(target) << "keep";
  fs::create_symlink(target, sheet);
  ::testing::internal::CaptureStderr();
  // With no base given, the sheet goes to a fixed name in the temporary folder, which is why
  // TMPDIR was redirected first.
  gate::evidence_with("", small_run().r, std::nullopt, std::nullopt, "|1");
  const std::string refused = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused.rfind("vorn: motion gate sheet " + sheet.string() + ": ", 0), 0u) << refused;
  // Still four bytes: the refusal came before the link's target could be truncated.
  EXPECT_EQ(fs::file_size(target), 4u);
  // The link has to go first, because mkfifo fails on a name that exists.
  fs::remove(sheet);
  // A pipe there without a reader is refused at once rather than waited on.
  ASSERT_EQ(::mkfifo(sheet.c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  gate::evidence_with("", small_run().r, std::nullopt, std::nullopt, "|1");
  const std::string piped = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(piped.rfind("vorn: motion gate sheet " + sheet.string() + ": ", 0), 0u) << piped;
  fs::remove(sheet);
  ::testing::internal::CaptureStderr();
  gate::evidence_with("", small_run().r, std::nullopt, std::nullopt, "|1");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vorn: motion gate sheet written to " + sheet.string() + "\n");
  EXPECT_GT(fs::file_size(sheet), 0u);
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST(MotionGateEvidenceFiles, TheFindingsFileIsReplacedWholeOrNotAtAll) {
  GateFolder folder;
  const std::string path = (folder.dir / "findings").string();
  std::ofstream(path) << "old\n";
  // No findings still replace the old content, leaving an empty file rather than a stale one.
  ASSERT_TRUE(gate::write_findings(path, {}).has_value());
  EXPECT_EQ(fs::file_size(path), 0u);
  const check::Finding f{"card", "x", "jump", 2};
  ASSERT_TRUE(gate::write_findings(path, {f, f}).has_value());
  // Each finding takes its text and a newline, and two equal findings are both written.
  EXPECT_EQ(fs::file_size(path), 2 * (f.text().size() + 1));
  // A folder where the file should be: refused, and nothing else in the folder changes.
  const std::string blocked = (folder.dir / "sub").string();
  fs::create_directory(blocked);
  const auto failed = gate::write_findings(blocked, {f});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().rfind(blocked + ": ", 0), 0u) << failed.error();
  // The two entries are `findings` and `sub`; a temporary file left behind by the failed write
  // would make a third.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.dir), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace vorn::motion_gate::testing
