#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  EXPECT_FALSE(fs::exists(tmp.path() / "checks.part"));

  const Store again = Store::open(tmp.path());
  EXPECT_EQ(again.checks, store.checks);
  EXPECT_EQ(again.settings.theme, "dark");
}

TEST(Store, TemporaryIsFreshEveryTime) {
  TempDir tmp;
  // A planted link where the temporary goes must not be written through.
  const fs::path victim = tmp.path() / "victim";
  write_text(victim, "keep");
  fs::create_symlink(victim, tmp.path() / "checks.part");
  ASSERT_TRUE(write_private(tmp.path() / "checks.json", "{}"));
  EXPECT_EQ(read_text(victim), "keep");
  EXPECT_EQ(read_text(tmp.path() / "checks.json"), "{}");

  ASSERT_TRUE(write_private(tmp.path() / "install-id", "x"));
  EXPECT_FALSE(fs::exists(tmp.path() / "install-id.part"));

  // The folder cannot be created: an error, nothing written.
  write_text(tmp.path() / "file", "");
  EXPECT_FALSE(write_private(tmp.path() / "file" / "sub" / "checks.json", "{}"));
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
TEST(Store, KilledSaveLeavesThePreviousFile) {
  TempDir tmp;
  File small;
  small.checks = {sample_check(1)};
  File large;
  for (uint64_t i = 0; i < 400; ++i) large.checks.push_back(sample_check(i + 10));
  const std::string small_bytes = encode_file(small);
  const std::string large_bytes = encode_file(large);
  const fs::path target = tmp.path() / "checks.json";
  ASSERT_TRUE(write_private(target, small_bytes));
  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) (void)write_private(target, i % 2 ? small_bytes : large_bytes);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = read_text(target);
    EXPECT_TRUE(now == small_bytes || now == large_bytes) << "round " << round << ", " << now.size() << " bytes";
  }
}

}  // namespace
