#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "wrenly-app/src/store.h"

namespace {

using namespace wrenly_app::store;
using wrenly_test::read_text;
using wrenly_test::TempDir;
using wrenly_test::write_text;
namespace fs = std::filesystem;

Check sample_check(uint64_t id) {
  Check c;
  c.id = id;
  c.source = "Mail";
  c.original = "I very like \"it\"\n";
  c.result = "I really like it. 很好";
  c.translated = false;
  c.from = 40;
  c.to = 95;
  c.fixes = {{"very like", "really like", "用 really", "Use really"}};
  c.voice = "warm";
  return c;
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// The names in `dir` containing `part`: ".part" finds leftover temporaries, ".bad-" files set aside.
std::vector<std::string> names_with(const fs::path& dir, std::string_view part) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.find(part) != std::string::npos) names.push_back(std::move(name));
  }
  return names;
}

// Runs `body` in a child process and returns its exit status; a child still busy after `seconds`
// is killed, so a blocking call shows as a failure instead of a hang.
template <class Body>
int in_child(Body body, unsigned seconds = 10) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(seconds);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(StoreFiles, ExactForms) {
  File file;
  file.checks = {sample_check(1700000000123)};
  file.checks[0].style = "formal";
  Check plain = sample_check(5);
  plain.fixes.clear();
  file.checks.push_back(plain);
  file.learned = {"go\u2192goes"};
  file.seen = {{{"go", "goes", "", ""}, 2, 1700000000}};
  EXPECT_EQ(encode_file(file),
            R"({"checks":[{"id":1700000000123,"source":"Mail","original":"I very like \"it\"\n","result":"I really like it. 很好",)"
            R"("translated":false,"from":40,"to":95,"fixes":[{"before":"very like","after":"really like","zh":"用 really","en":"Use really"}],)"
            R"("style":"formal","voice":"warm"},{"id":5,"source":"Mail","original":"I very like \"it\"\n","result":"I really like it. 很好",)"
            R"("translated":false,"from":40,"to":95,"fixes":[],"style":null,"voice":"warm"}],"learned":["go→goes"],)"
            R"("seen":[{"fix":{"before":"go","after":"goes","zh":"","en":""},"times":2,"last":1700000000}]})");
  EXPECT_EQ(encode_settings(Settings{}),
            "{\n  \"language\": \"\",\n  \"keep_checks\": true,\n  \"theme\": \"system\",\n  \"voice\": \"warm\"\n}");
  // Round trip, the absent style included.
  const auto back = decode_file(encode_file(file));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->checks, file.checks);
  EXPECT_EQ(back->learned, file.learned);
  EXPECT_EQ(back->seen, file.seen);
  EXPECT_EQ(back->checks[1].style, std::nullopt);
}

TEST(StoreFiles, ReadingRules) {
  struct Case {
    const char* json;
    bool readable;
  };
  const Case files[] = {
      {R"({})", true},
      {R"( {"checks":[{"id":1,"original":"a","result":"b"}]} )", true},
      {R"({"checks":[{"id":1,"original":"a","result":"b","extra":[1,2]}],"other":3})", true},
      {R"({"checks":[{"id":1,"original":"a"}]})", false},  // no result
      {R"({"checks":[{"id":-1,"original":"a","result":"b"}]})", false},
      {R"({"checks":[{"id":-0,"original":"a","result":"b"}]})", true},
      {R"({"checks":[{"id":1,"original":"a","result":"b","from":256}]})", false},
      {R"({"checks":[{"id":1.5,"original":"a","result":"b"}]})", false},
      {R"({"checks":[{"id":1,"id":2,"original":"a","result":"b"}]})", false},
      {R"({"checks":[{"id":1,"original":"a","result":"b","style":3}]})", false},
      {R"({"seen":[{"fix":{"before":"a","after":"b"},"times":1}]})", false},
      {R"({"learned":[1]})", false},
      {R"({} {})", false},
      {R"([])", false},
  };
  for (const Case& c : files) EXPECT_EQ(decode_file(c.json).has_value(), c.readable) << c.json;

  const auto defaults = decode_file(R"({"checks":[{"id":1,"original":"a","result":"b"}]})");
  ASSERT_TRUE(defaults);
  Check expected;
  expected.id = 1;
  expected.original = "a";
  expected.result = "b";
  EXPECT_EQ(defaults->checks[0], expected);

  EXPECT_EQ(decode_settings(R"({"language":"zh"})"), std::nullopt);  // keep_checks and theme are required
  const auto extra = decode_settings(R"({"keep_checks":false,"theme":"dark","mood":1})");
  ASSERT_TRUE(extra);
  EXPECT_EQ(*extra, (Settings{"", false, "dark", "warm"}));
}

TEST(Store, FreshFolder) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "a" / "Wrenly";
  const Store store = Store::open(dir);
  EXPECT_TRUE(store.checks.empty());
  EXPECT_EQ(store.settings, Settings{});
  EXPECT_THAT(store.install_id, ::testing::MatchesRegex("mac-[0-9a-f]{32}"));
  EXPECT_EQ(read_text(dir / "install-id"), store.install_id);
  EXPECT_EQ(mode_of(dir / "install-id"), 0600u);
  EXPECT_EQ(Store::open(dir).install_id, store.install_id);
}

TEST(Store, InstallIdRules) {
  struct Case {
    const char* content;
    const char* kept;  // nullptr: replaced by a new id
  };
  const Case cases[] = {
      {"  ab-12-CD \n", "ab-12-CD"},
      {"ab_12-CD", nullptr},
      {"abcdefg", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    write_text(tmp.path() / "install-id", c.content);
    const Store store = Store::open(tmp.path());
    if (c.kept) {
      EXPECT_EQ(store.install_id, c.kept);
      EXPECT_EQ(read_text(tmp.path() / "install-id"), c.content);  // not rewritten
    } else {
      EXPECT_EQ(store.install_id.size(), 36u) << c.content;
      EXPECT_EQ(read_text(tmp.path() / "install-id"), store.install_id);
    }
  }
  TempDir tmp;
  write_text(tmp.path() / "install-id", std::string(65, 'a'));
  EXPECT_NE(Store::open(tmp.path()).install_id, std::string(65, 'a'));
}

TEST(Store, SavesWritePrivateFilesThroughTheTemporary) {
  TempDir tmp;
  Store store = Store::open(tmp.path());
  store.checks = {sample_check(9), sample_check(7)};
  store.settings.theme = "dark";
  store.save_settings();
  EXPECT_EQ(read_text(tmp.path() / "settings.json"), encode_settings(store.settings));
  EXPECT_EQ(read_text(tmp.path() / "checks.json"), encode_file({store.checks, {}, {}}));
  EXPECT_EQ(mode_of(tmp.path() / "settings.json"), 0600u);
  EXPECT_EQ(mode_of(tmp.path() / "checks.json"), 0600u);
  EXPECT_THAT(names_with(tmp.path(), ".part"), ::testing::IsEmpty());

  const Store again = Store::open(tmp.path());
  EXPECT_EQ(again.checks, store.checks);
  EXPECT_EQ(again.settings.theme, "dark");
}

TEST(Store, EveryWriteHasItsOwnTemporaryAndLeavesNone) {
  TempDir tmp;
  // Links planted where a fixed temporary name would go are neither written through nor removed.
  const fs::path victim = tmp.path() / "victim";
  write_text(victim, "keep");
  fs::create_symlink(victim, tmp.path() / "checks.part");
  fs::create_symlink(victim, tmp.path() / "install-id.part");
  ASSERT_TRUE(write_private(tmp.path() / "checks.json", "{}"));
  ASSERT_TRUE(write_private(tmp.path() / "install-id", "x"));
  EXPECT_EQ(read_text(victim), "keep");
  EXPECT_EQ(read_text(tmp.path() / "checks.json"), "{}");
  EXPECT_THAT(names_with(tmp.path(), ".part"), ::testing::UnorderedElementsAre("checks.part", "install-id.part"));
  fs::remove(tmp.path() / "checks.part");
  fs::remove(tmp.path() / "install-id.part");

  // Failed writes remove their temporary and leave the target as it was: the rename fails (a
  // folder holds the name), or the data does not fit (a file-size limit stands in for a full disk).
  fs::create_directories(tmp.path() / "folder.json" / "inside");
  EXPECT_FALSE(write_private(tmp.path() / "folder.json", "{}"));
  const int status = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto written = write_private(tmp.path() / "checks.json", std::string(8192, 'x'));
    return !written && written.error() == std::errc::file_too_large ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_text(tmp.path() / "checks.json"), "{}");
  EXPECT_THAT(names_with(tmp.path(), ".part"), ::testing::IsEmpty());

  // The folder cannot be created: an error, nothing written.
  write_text(tmp.path() / "file", "");
  EXPECT_FALSE(write_private(tmp.path() / "file" / "sub" / "checks.json", "{}"));
}

// Opening the store removes its own save temporaries that a stopped run left, once they are
// older than any save takes; another program's files and fresh temporaries stay.
TEST(Store, OpeningRemovesOnlyItsOwnStaleTemporaries) {
  TempDir tmp;
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(10);
  struct Case {
    const char* name;
    bool aged;
    bool removed;
  } cases[] = {
      {"checks.Ab12Cd.part", true, true},    {"settings.zzzzzz.part", true, true},
      {"install-id.000000.part", true, true}, {"checks.Ab12Cd.part~", true, false},
      {"checks.fresh1.part", false, false},   {"notes.Ab12Cd.part", true, false},
      {"checks.Ab1-Cd.part", true, false},    {"checks.json.part", true, false},
      {"checks.Ab12Cde.part", true, false},   {".checks.Ab12Cd.part", true, false},
  };
  for (const Case& c : cases) {
    write_text(tmp.path() / c.name, "half");
    if (c.aged) fs::last_write_time(tmp.path() / c.name, old);
  }
  // A link with the store's naming is never followed or removed.
  write_text(tmp.path() / "victim", "keep");
  fs::create_symlink(tmp.path() / "victim", tmp.path() / "checks.Link00.part");
  (void)Store::open(tmp.path());
  for (const Case& c : cases) EXPECT_EQ(fs::exists(tmp.path() / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(tmp.path() / "checks.Link00.part"));
  EXPECT_EQ(read_text(tmp.path() / "victim"), "keep");
}

TEST(Store, ReadsOnlyBoundedRegularFiles) {
  enum class Plant { Fifo, DevZero, Oversized };
  struct Case {
    const char* name;
    Plant plant;
    bool set_aside;  // else left in place and not written in this run
  };
  const Case cases[] = {
      {"checks.json", Plant::Fifo, false},
      {"settings.json", Plant::Fifo, false},
      {"settings.json", Plant::DevZero, false},
      {"checks.json", Plant::Oversized, true},
      {"settings.json", Plant::Oversized, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(c.plant)));
    TempDir tmp;
    const fs::path path = tmp.path() / c.name;
    switch (c.plant) {
      case Plant::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case Plant::DevZero: fs::create_symlink("/dev/zero", path); break;
      case Plant::Oversized:
        write_text(path, "{}");
        fs::resize_file(path, kMaxFileBytes + 1);  // sparse: costs no disk
        break;
    }
    const auto type_before = fs::symlink_status(path).type();
    const int status = in_child([&] {
      ::testing::internal::CaptureStderr();
      Store store = Store::open(tmp.path());
      store.checks = {sample_check(1)};
      store.save_settings();
      const std::string err = ::testing::internal::GetCapturedStderr();
      const bool said = err.find(c.set_aside ? "larger than 64 MiB" : "not a regular file") != std::string::npos;
      return said && store.checks.size() == 1 && store.settings == Settings{} ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (c.set_aside) {
      ASSERT_EQ(names_with(tmp.path(), ".bad-").size(), 1u);
      EXPECT_EQ(fs::file_size(tmp.path() / names_with(tmp.path(), ".bad-")[0]), kMaxFileBytes + 1);
      EXPECT_TRUE(fs::is_regular_file(path));  // written afresh
    } else {
      EXPECT_EQ(fs::symlink_status(path).type(), type_before);
      EXPECT_THAT(names_with(tmp.path(), ".bad-"), ::testing::IsEmpty());
    }
  }

  // An install id that is not a regular file is replaced by a new one.
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp.path() / "install-id").c_str(), 0600), 0);
  const int status = in_child([&] { return Store::open(tmp.path()).install_id.size() == 36 ? 0 : 1; });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "install-id"));
}

// Starts `count` child processes that wait at a gate, opens the gate so they run `body` at the
// same moment, and returns what each wrote to its output pipe, one string per child.
template <class Body>
std::vector<std::string> run_together(int count, Body body) {
  int gate[2], out[2];
  if (::pipe(gate) != 0 || ::pipe(out) != 0) return {};
  for (int i = 0; i < count; ++i) {
    if (::fork() != 0) continue;
    ::close(gate[1]);
    ::close(out[0]);
    char byte;
    (void)::read(gate[0], &byte, 1);  // end of file: the gate opened
    const std::string said = body(i) + "\n";
    (void)::write(out[1], said.data(), said.size());  // one short write: never interleaved
    ::_exit(0);
  }
  ::close(gate[0]);
  ::close(out[1]);
  ::close(gate[1]);
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  while (::wait(nullptr) > 0) {
  }
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(all.substr(at, end - at));
  return lines;
}

// Processes starting together on a fresh folder agree on one install id: the one on disk.
TEST(Store, FirstInstallIdWrittenWinsForEveryProcess) {
  for (int round = 0; round < 3; ++round) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "Wrenly";
    const auto ids = run_together(8, [&](int) { return Store::open(dir).install_id; });
    ASSERT_EQ(ids.size(), 8u);
    const std::string stored = read_text(dir / "install-id");
    EXPECT_THAT(stored, ::testing::MatchesRegex("mac-[0-9a-f]{32}"));
    EXPECT_THAT(ids, ::testing::Each(stored)) << "round " << round;
    EXPECT_THAT(names_with(dir, ".part"), ::testing::IsEmpty());
  }
}

// Four processes save and reload one folder at once for a second and a half. Every reload finds
// whole files some save wrote (each save's check, learned key and theme vouch for each other),
// and nothing is left half-written, set aside or behind.
TEST(Store, ConcurrentSavesAndReloadsStayWhole) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "Wrenly";
  // A save's text follows from its tag, so a reload can tell whether the file is one save whole.
  const auto text_of = [](const std::string& tag) { return tag + std::string(tag.size() * 7919 % 5 * 20000, '.'); };
  const auto reports = run_together(4, [&](int p) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    Store store = Store::open(dir);
    int saves = 0, faults = 0;
    for (; saves < 5 || std::chrono::steady_clock::now() < deadline; ++saves) {
      const std::string tag = "p" + std::to_string(p) + "-" + std::to_string(saves);
      Check check = sample_check(uint64_t(p) * 1000000 + saves + 1);
      check.original = text_of(tag);
      store.checks = {check};
      store.learned = {tag};
      store.settings.theme = tag;
      store.save_settings();
      const Store again = Store::open(dir);
      const bool whole = again.checks.size() == 1 && again.learned.size() == 1 &&
                         again.checks[0].original == text_of(again.learned[0]) && again.settings.theme.starts_with("p") &&
                         again.install_id == store.install_id;
      if (!whole) ++faults;
    }
    return std::to_string(faults) + " faults in " + std::to_string(saves) + " saves";
  });
  ASSERT_EQ(reports.size(), 4u);
  for (const std::string& report : reports) EXPECT_THAT(report, ::testing::StartsWith("0 faults")) << report;
  EXPECT_THAT(names_with(dir, ".part"), ::testing::IsEmpty());
  EXPECT_THAT(names_with(dir, ".bad-"), ::testing::IsEmpty());
  const auto last = decode_file(read_text(dir / "checks.json"));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->checks.size(), 1u);
}

TEST(Store, DamagedFilesAreMovedAsideNotOverwritten) {
  TempDir tmp;
  write_text(tmp.path() / "checks.json", R"({"checks":[{"id":1,"original":"a"}]})");
  write_text(tmp.path() / "settings.json", "{");
  ::testing::internal::CaptureStderr();
  Store store = Store::open(tmp.path());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(store.checks.empty());
  EXPECT_EQ(store.settings, Settings{});
  EXPECT_THAT(err, ::testing::MatchesRegex("Wrenly: .*checks.json is damaged; moved it to .*checks.json.bad-[0-9]+ and started afresh\n"
                                           "Wrenly: .*settings.json is damaged; .*\n"));
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(tmp.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("checks.json.bad-")) {
      ++aside;
      EXPECT_EQ(read_text(entry.path()), R"({"checks":[{"id":1,"original":"a"}]})");
      EXPECT_EQ(mode_of(entry.path()), 0600u);
    }
  }
  EXPECT_EQ(aside, 1);
  store.save_settings();
  EXPECT_TRUE(decode_file(read_text(tmp.path() / "checks.json")));
}

// A history longer than the store keeps: the newest checks are kept, exactly those sorting the
// whole list would keep (ids out of order, ties in file order), and the file is kept aside whole
// before the shorter list is saved over it. A list of exactly the limit is read as it is.
TEST(Store, AnOverlongHistoryKeepsTheNewestChecksAndTheFileAside) {
  for (const size_t count : {kMaxChecks, kMaxChecks * 3 + 7}) {
    TempDir tmp;
    File file;
    for (size_t i = 0; i < count; ++i) {
      file.checks.push_back(sample_check((i * 7919) % 1000 + 1));  // shuffled, each id several times
      file.checks.back().source = std::to_string(i);
    }
    const std::string bytes = encode_file(file);
    write_text(tmp.path() / "checks.json", bytes);
    ::testing::internal::CaptureStderr();
    Store store = Store::open(tmp.path());
    const std::string err = ::testing::internal::GetCapturedStderr();

    std::vector<Check> expected = file.checks;
    std::stable_sort(expected.begin(), expected.end(), [](const Check& a, const Check& b) { return a.id > b.id; });
    expected.resize(std::min(count, kMaxChecks));
    ASSERT_EQ(store.checks.size(), expected.size());
    EXPECT_TRUE(std::equal(store.checks.begin(), store.checks.end(), expected.begin(),
                           [](const Check& a, const Check& b) { return a.id == b.id && a.source == b.source; }));
    const auto aside = names_with(tmp.path(), ".bad-");
    if (count == kMaxChecks) {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(aside.empty());
      continue;
    }
    EXPECT_THAT(err, ::testing::MatchesRegex("Wrenly: .*checks.json is longer than the 2000 checks kept \\(4007 more\\); "
                                             "moved it to .*checks.json.bad-[0-9]+ and kept the newest 2000\n"));
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_text(tmp.path() / aside[0]), bytes);
    store.save();
    EXPECT_EQ(decode_file(read_text(tmp.path() / "checks.json"))->checks.size(), kMaxChecks);
  }
}

TEST(Store, UnreadableFileLocksSaving) {
  TempDir tmp;
  fs::create_directory(tmp.path() / "checks.json");  // exists, but cannot be read as a file
  ::testing::internal::CaptureStderr();
  Store store = Store::open(tmp.path());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("will not be written in this run"));
  store.checks = {sample_check(1)};
  store.save_settings();
  EXPECT_TRUE(fs::is_directory(tmp.path() / "checks.json"));
  EXPECT_TRUE(fs::exists(tmp.path() / "settings.json"));
}

TEST(Store, FailedSaveIsReported) {
  TempDir tmp;
  Store store = Store::open(tmp.path() / "data");
  fs::remove_all(tmp.path() / "data");
  write_text(tmp.path() / "data", "");  // the folder is now a file
  ::testing::internal::CaptureStderr();
  store.save();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::StartsWith("Wrenly: could not save "));
}

// Every written text of `checks` (original and result) that appears in `bytes`.
std::vector<std::string> texts_found(const std::string& bytes, const std::vector<Check>& checks) {
  std::vector<std::string> found;
  for (const Check& c : checks)
    for (const std::string& text : {c.original, c.result})
      if (bytes.find(text) != std::string::npos) found.push_back(text);
  return found;
}

TEST(Store, KeepChecksOffLeavesNoWrittenTextOnDisk) {
  TempDir tmp;
  const fs::path file = tmp.path() / "checks.json";
  Store store = Store::open(tmp.path());
  for (uint64_t id : {1000, 2000}) {
    Check check = sample_check(id);
    check.original = "my private draft " + std::to_string(id);
    check.result = "My private letter " + std::to_string(id) + ".";
    store.add(check);
  }
  store.set_learned("very like\u2192really like", true);
  const std::vector<Check> held = store.checks;
  ASSERT_EQ(texts_found(read_text(file), held).size(), 4u);

  store.settings.keep_checks = false;
  store.save_settings();
  EXPECT_THAT(texts_found(read_text(file), held), ::testing::IsEmpty());
  const auto on_disk = decode_file(read_text(file));
  ASSERT_TRUE(on_disk);
  EXPECT_TRUE(on_disk->checks.empty());
  EXPECT_EQ(on_disk->learned, store.learned);
  EXPECT_EQ(on_disk->seen, store.seen);
  EXPECT_EQ(store.seen[0].times, 2u);
  EXPECT_EQ(store.checks, held);  // memory keeps them until quitting

  // Nothing new is added while off, and later saves stay clean.
  store.add(sample_check(3000));
  store.set_learned("x\u2192y", true);
  EXPECT_EQ(store.checks, held);
  EXPECT_THAT(texts_found(read_text(file), held), ::testing::IsEmpty());

  // A fresh start with the setting off: no checks, the lessons remain.
  const Store restarted = Store::open(tmp.path());
  EXPECT_TRUE(restarted.checks.empty());
  EXPECT_EQ(restarted.seen, store.seen);
  EXPECT_EQ(restarted.learned, store.learned);

  // On again before quitting writes the held checks back at once.
  store.settings.keep_checks = true;
  store.save_settings();
  EXPECT_EQ(Store::open(tmp.path()).checks, held);
}

// Texts an earlier run left on disk while the setting was off are not shown after a restart.
TEST(Store, KeepChecksOffLoadsNoLeftOverChecks) {
  TempDir tmp;
  write_text(tmp.path() / "checks.json", encode_file({{sample_check(1)}, {"a\u2192b"}, {}}));
  write_text(tmp.path() / "settings.json", encode_settings({"", false, "system", "warm"}));
  Store store = Store::open(tmp.path());
  EXPECT_TRUE(store.checks.empty());
  EXPECT_EQ(store.learned, std::vector<std::string>{"a\u2192b"});
  store.save();
  EXPECT_THAT(texts_found(read_text(tmp.path() / "checks.json"), {sample_check(1)}), ::testing::IsEmpty());
}

TEST(Store, InMemoryWritesNothing) {
  Store store = Store::in_memory();
  EXPECT_EQ(store.install_id, "mac-" + std::string(32, '0'));
  store.add(sample_check(1));
  store.save_settings();
  EXPECT_FALSE(store.dir);
}

TEST(Store, NewCheckIdsNeverCollide) {
  Store store = Store::in_memory();
  EXPECT_EQ(store.new_check_id(500), 500u);
  store.add(sample_check(store.new_check_id(500)));
  EXPECT_EQ(store.new_check_id(500), 501u);
  EXPECT_EQ(store.new_check_id(400), 501u);
  EXPECT_EQ(store.new_check_id(900), 900u);
}

TEST(Store, DefaultDir) {
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  ::setenv("WRENLY_HOME", "/data/w", 1);
  EXPECT_EQ(default_dir(), fs::path("/data/w"));
  ::setenv("WRENLY_HOME", "", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(default_dir(), fs::path("/home/u/Library/Application Support/Wrenly"));
  ::unsetenv("HOME");
  // Never the working folder: the home folder comes from the password database.
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(default_dir(), fs::path(entry->pw_dir) / "Library" / "Application Support" / "Wrenly");
  ::setenv("HOME", "", 1);
  EXPECT_EQ(default_dir(), fs::path(entry->pw_dir) / "Library" / "Application Support" / "Wrenly");
  ::unsetenv("WRENLY_HOME");
  if (old_home) ::setenv("HOME", saved.c_str(), 1);
}

TEST(Store, NowMs) {
  const uint64_t now = now_ms();
  EXPECT_GT(now, 1600000000000u);
  EXPECT_LE(now, now_ms());
}

// A save cut off by kill -9 between the write and the rename leaves the previous file whole.
TEST(Store, KilledSavesLeaveThePreviousFileAndTheNextStartRemovesTheirTemporaries) {
  TempDir tmp;
  File small;
  small.checks = {sample_check(1)};
  File large;
  for (uint64_t i = 0; i < 400; ++i) large.checks.push_back(sample_check(i + 10));
  const std::string small_bytes = encode_file(small);
  const std::string large_bytes = encode_file(large);
  const fs::path target = tmp.path() / "checks.json";
  ASSERT_TRUE(write_private(target, small_bytes));
  // Four processes saving at once, stopped mid-save, five times over.
  for (int round = 0; round < 5; ++round) {
    std::vector<pid_t> children;
    for (int p = 0; p < 4; ++p) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        for (int i = 0;; ++i) (void)write_private(target, (i + p) % 2 ? small_bytes : large_bytes);
      }
      children.push_back(child);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
    for (pid_t child : children) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    const std::string now = read_text(target);
    EXPECT_TRUE(now == small_bytes || now == large_bytes) << "round " << round << ", " << now.size() << " bytes";
  }
  // What the stopped saves left is removed at the next start once no save can still be writing it.
  const auto stale = fs::file_time_type::clock::now() - std::chrono::minutes(10);
  for (const std::string& name : names_with(tmp.path(), ".part")) fs::last_write_time(tmp.path() / name, stale);
  const Store store = Store::open(tmp.path());
  EXPECT_THAT(names_with(tmp.path(), ".part"), ::testing::IsEmpty());
  EXPECT_EQ(store.checks.size() == 1 ? small_bytes : large_bytes, read_text(target));
}

}  // namespace
