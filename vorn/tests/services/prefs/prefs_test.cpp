/*
 * Checks a preference store that keeps its entries in memory and rewrites the whole JSON file on
 * each change. Loading takes a snapshot, so two stores on the same path do not see each other's
 * changes. Content that is not a valid JSON object is moved aside and the store starts empty,
 * while a path that cannot be read as a regular file stays untouched and makes later saves fail. A
 * save writes a temporary file and renames it into place, and the tests look for leftovers and for
 * damage to neighbouring files.
 */
#include "vorn/src/services/prefs/prefs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vorn/tests/services/prefs/prefs_env.h"

namespace vorn::prefs {
namespace {

using prefs_test::read_file_text;
using prefs_test::write_file_text;

// The "app" folder does not exist at first, so a test either lets a save create it or makes it
// before placing something there.
class PrefsFile : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return folder_.dir / "app" / "prefs.json"; }
  std::filesystem::path bad() const { return folder_.dir / "app" / "prefs.json.bad"; }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before comparison.
    std::sort(names.begin(), names.end());
    return names;
  }
  prefs_test::TempDir folder_;
};

TEST_F(PrefsFile, WritesTheFixedForm) {
  Prefs prefs = Prefs::at(file());
  ASSERT_TRUE(prefs.set("playground_side_w", 300.0f));
  EXPECT_EQ(read_file_text(file()), "{\n  \"playground_side_w\": 300.0\n}");
  // A new store has to load the first key from disk in order to keep it. The order follows the
  // bytes: "_" (0x5F) sorts before "b" (0x62).
  ASSERT_TRUE(Prefs::at(file()).set("playground_sidebar_w", 236.0f));
  EXPECT_EQ(read_file_text(file()), "{\n  \"playground_side_w\": 300.0,\n  \"playground_sidebar_w\": 236.0\n}");
  struct stat info{};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Values nobody reads stay as they are, nested members in the order they were read; the
  // top-level keys come back in byte order.
  write_file_text(file(), R"( {"z":{"b":[1,{}],"a":"\u00e9"},"B":null,"a":[] } )");
  // The float is widened to double before it is written, hence the long digits. The escape for é
  // comes back as plain UTF-8, and "B" sorts before "a" because capitals have lower byte values.
  ASSERT_TRUE(Prefs::at(file()).set("m", 0.1f));
  EXPECT_EQ(read_file_text(file()),
            "{\n  \"B\": null,\n  \"a\": [],\n  \"m\": 0.10000000149011612,\n  \"z\": {\n    \"b\": [\n      1,\n"
            "      {}\n    ],\n    \"a\": \"\xC3\xA9\"\n  }\n}");
}

TEST_F(PrefsFile, ReadsFloatsOnly) {
  write_file_text(file(), R"({"int":300,"neg":-2,"float":236.4,"text":"300","null":null,"yes":true,"list":[1],)"
                          R"("huge":1e300,"twice":1,"twice":2})");
  const Prefs prefs = Prefs::at(file());
  // Integers convert, but text that looks like a number does not, nor does a boolean. 1e300 is a
  // valid double that exceeds the float range and becomes infinity.
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"int", 300.0f}, {"neg", -2.0f}, {"float", 236.4f}, {"text", std::nullopt}, {"null", std::nullopt},
      {"yes", std::nullopt}, {"list", std::nullopt}, {"missing", std::nullopt},
      {"huge", std::numeric_limits<float>::infinity()}, {"twice", 2.0f},  // the later member wins
  };
  for (const auto& [key, value] : cases) EXPECT_EQ(prefs.get<float>(key), value) << key;
}

TEST_F(PrefsFile, NonFiniteIsStoredAsNullAndReadsAbsent) {
  Prefs prefs = Prefs::at(file());
  ASSERT_TRUE(prefs.set("w", std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(read_file_text(file()), "{\n  \"w\": null\n}");
  // The key is in the file with null as its value, and a float read treats that like a missing
  // key.
  EXPECT_FALSE(Prefs::at(file()).get<float>("w"));
}

TEST_F(PrefsFile, UnreadableContentIsMovedAside) {
  // In order: not an object, cut off, empty, blank, a byte order mark, two documents, a comment,
  // invalid UTF-8, and arrays nested 600 deep.
  const std::string contents[] = {"[1, 2]", "{\"a\": 1", "", "  ", "\xEF\xBB\xBF{}", "{} {}", "// note\n{}",
                                  "{\"a\": \"\xFF\"}", "{\"a\": " + std::string(600, '[') + std::string(600, ']') + "}"};
  for (const std::string& content : contents) {
    SCOPED_TRACE(content.substr(0, 20));
    write_file_text(file(), content);
    Prefs prefs = Prefs::at(file());
    EXPECT_TRUE(prefs.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(file()));
    // From the second round on, the file set aside earlier is already there and must be replaced.
    EXPECT_EQ(read_file_text(bad()), content);
    ASSERT_TRUE(prefs.set("k", 1.0f));
    EXPECT_EQ(read_file_text(file()), "{\n  \"k\": 1.0\n}");
  }
}

TEST_F(PrefsFile, RemoveWritesOnlyWhatChanged) {
  Prefs empty = Prefs::at(file());
  ASSERT_TRUE(empty.remove("absent"));
  // Removing a key that is not there succeeds without creating the file.
  EXPECT_FALSE(std::filesystem::exists(file()));

  write_file_text(file(), R"({"a":1,"b":2})");
  Prefs prefs = Prefs::at(file());
  ASSERT_TRUE(prefs.remove("a"));
  EXPECT_EQ(read_file_text(file()), "{\n  \"b\": 2\n}");
  ASSERT_TRUE(prefs.remove("b"));
  // Removing the last key leaves an empty object, not a missing file.
  EXPECT_EQ(read_file_text(file()), "{}");
}

TEST_F(PrefsFile, LastSaveWinsForTheWholeFile) {
  write_file_text(file(), R"({"before":1})");
  Prefs first = Prefs::at(file());
  Prefs second = Prefs::at(file());
  ASSERT_TRUE(second.set("second", 2.0f));
  ASSERT_TRUE(first.set("first", 3.0f));
  // The first store loaded before "second" was saved, and its save does not merge, so that key is
  // gone.
  EXPECT_EQ(read_file_text(file()), "{\n  \"before\": 1,\n  \"first\": 3.0\n}");
  EXPECT_EQ(Prefs::at(file()).get<float>("first"), 3.0f);
}

TEST_F(PrefsFile, WithoutAPathEverythingStaysInMemory) {
  Prefs prefs = Prefs::at(std::nullopt);
  EXPECT_TRUE(prefs.set("k", 1.0f));
  EXPECT_EQ(prefs.get<float>("k"), 1.0f);
  EXPECT_TRUE(prefs.remove("k"));
  // With no path there is nothing to write, and that counts as success.
  EXPECT_TRUE(prefs.save());
}

// A file that exists but cannot be read must not be replaced by entries that never saw it.
TEST_F(PrefsFile, AnUnreadableFileIsNeverOverwritten) {
  // A folder in the file's place makes reading fail whatever rights the user running the test has.
  std::filesystem::create_directories(file() / "inside");
  Prefs prefs = Prefs::at(file());
  EXPECT_TRUE(prefs.entries().empty());
  const Result result = prefs.set("k", 1.0f);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().os_error, EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(file() / "inside"));
  EXPECT_FALSE(std::filesystem::exists(bad()));
  // The refused save left no temporary file behind.
  EXPECT_EQ(listing(), std::vector<std::string>{"prefs.json"});
}

// Only a regular file of at most 4 MiB is read: a pipe is never waited on, an endless device
// never read to its end, and neither is ever overwritten.
TEST_F(PrefsFile, OnlyARegularFileWithinTheLimitIsRead) {
  std::filesystem::create_directories(file().parent_path());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  Prefs piped = Prefs::at(file());
  EXPECT_TRUE(piped.entries().empty());
  EXPECT_FALSE(piped.set("k", 1.0f)) << "never written through";
  EXPECT_EQ(std::filesystem::status(file()).type(), std::filesystem::file_type::fifo);
  std::filesystem::remove(file());

  std::filesystem::create_symlink("/dev/zero", file());
  // The link is followed, and the type of its target decides.
  EXPECT_EQ(load(file()).unread->display(), "not a regular file");
  std::filesystem::remove(file());

  // The value alone is 4 MiB, so the 9 bytes of syntax around it push the file just over the
  // limit.
  write_file_text(file(), "{\"k\": \"" + std::string(4u << 20, 'x') + "\"}");
  EXPECT_EQ(load(file()).unread->display(), "larger than 4 MiB");
  EXPECT_FALSE(std::filesystem::exists(bad())) << "kept where it is, not set aside";
}

// Many keys read in linear time (an insertion-ordered object took seconds for this).
TEST_F(PrefsFile, ManyKeysReadQuickly) {
  std::string text = "{";
  for (int i = 0; i < 50000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  text += ",\"k7\":2}";
  write_file_text(file(), text);
  const auto start = std::chrono::steady_clock::now();
  // Only the load is timed, not the building of the text. The limit is generous, as it has to tell
  // linear from quadratic time and not measure speed.
  const Loaded loaded = load(file());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(loaded.entries.size(), 50000u);
  EXPECT_EQ(loaded.entries.at("k7"), 2) << "a later duplicate replaces the earlier one";
}

// The temporary's name is predictable: one already there (here a link to another file) is
// never written through or truncated; the save takes the next name.
TEST_F(PrefsFile, ATemporaryAlreadyThereIsLeftAlone) {
  write_file_text(file(), "{}");
  const std::filesystem::path victim = folder_.dir / "victim";
  write_file_text(victim, "keep");
  // Reads the counter without advancing it, so this is exactly the name the next save will try
  // first.
  const std::filesystem::path planted =
      file().string() + "." + std::to_string(::getpid()) + "." + std::to_string(NEXT_TMP.load()) + ".tmp";
  std::filesystem::create_symlink(victim, planted);

  ASSERT_TRUE(Prefs::at(file()).set("k", 1.0f));
  EXPECT_EQ(read_file_text(victim), "keep");
  // The link is neither removed nor replaced, so the save succeeded under another temporary name.
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
  EXPECT_EQ(read_file_text(file()), "{\n  \"k\": 1.0\n}");
}

TEST_F(PrefsFile, AFailedRenameLeavesNoTemporaryAndTheOldFile) {
  write_file_text(file(), R"({"old":1})");
  // Loading has to come first: the store must have read a good file, or the save would be refused
  // before it reached the rename.
  Prefs prefs = Prefs::at(file());
  // Something else takes the file's place after it was read: a folder the rename cannot replace.
  std::filesystem::rename(file(), file().string() + ".saved");
  std::filesystem::create_directories(file() / "inside");
  ASSERT_FALSE(prefs.set("k", 1.0f));
  // Only the folder and the saved copy remain, so the failed save removed its own temporary file.
  EXPECT_EQ(listing(), (std::vector<std::string>{"prefs.json", "prefs.json.saved"}));
}

}  // namespace
}  // namespace vorn::prefs
