/*
 * Exercises the base library through its public functions, mostly with tables of cases whose
 * inputs are spelled out byte by byte. The secret-buffer test shares a global list with the
 * observer it installs, so it clears the list first and removes the observer before judging the
 * results. Fatal stops run as death tests, where a child process executes the statement and its
 * stderr is matched. The output-file tests use a fixture that gives each its own folder, so they
 * can count what a write leaves behind.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/exit_cleanup.h"
#include "base/src/fatal.h"
#include "base/src/fx_hash.h"
#include "base/src/json_streamed.h"
#include "base/src/json_strict.h"
#include "base/src/output_file.h"
#include "base/src/quoted.h"
#include "base/src/secret_buffer.h"
#include "base/src/utf8.h"

namespace {

std::vector<bool> g_released_all_zero;

// Runs between the wipe and the free, the last moment the block may be read. Only the verdict is
// kept, because the pointer is dead once the observer returns.
void record_release(const char* data, size_t capacity) {
  bool zero = true;
  for (size_t i = 0; i < capacity; ++i) zero = zero && data[i] == 0;
  g_released_all_zero.push_back(zero);
}

TEST(SecretBuffer, EditsAndWipesEveryReleasedAllocation) {
  g_released_all_zero.clear();
  vorn::SecretBuffer::set_release_observer(record_release);
  {
    // Seven bytes get the minimum block of 16, so the insert that follows stays in place and
    // releases nothing.
    vorn::SecretBuffer buffer("hunter2");
    buffer.insert(0, ">");
    buffer.append(std::string(100, 'x'));  // forces growth: the old block is released
    // Replaces "hunter" at 1 to 6, leaving ">pass2" and the 100 x's: 106 bytes.
    buffer.replace(1, 6, "pass");
    // Drops the "2" and all the x's, 101 bytes starting at 5.
    buffer.erase(5, 101);
    EXPECT_EQ(buffer, ">pass");
    vorn::SecretBuffer copy = buffer;
    copy.assign(copy.view().substr(1));  // self-aliasing assignment
    EXPECT_EQ(copy, "pass");
  }
  // Both buffers were destroyed at the brace above, so their final releases are already in the
  // list.
  vorn::SecretBuffer::set_release_observer(nullptr);
  // Four releases happen here: the growth, the self-assignment and two destructors. The lower
  // bound also keeps the loop below from passing on an empty list.
  ASSERT_GE(g_released_all_zero.size(), 3u);
  for (bool zero : g_released_all_zero) EXPECT_TRUE(zero);
}

TEST(SecretBufferDeathTest, OutOfRangeEditIsFatal) {
  vorn::SecretBuffer buffer("abc");
  // The start 2 is within the 3 bytes, but only 1 byte follows it, so a count of 5 is refused.
  EXPECT_DEATH(buffer.erase(2, 5), "SecretBuffer: range out of bounds");
}

TEST(FxHash, MatchesReferenceValuesAndSeparatesStrings) {
  vorn::FxState s;
  s.add(1);
  // From a zero state, the Fx step of rotate, xor and multiply turns an input of 1 into the
  // multiplier itself.
  EXPECT_EQ(s.finish(), 0x517cc1b727220a95ull);
  vorn::FxHasher h;
  // The same three letters split at different places must not combine to the same value.
  EXPECT_NE(h(std::string("ab")) ^ h(std::string("c")), h(std::string("a")) ^ h(std::string("bc")));
  vorn::FxHashMap<std::string, int> map;
  map["key"] = 1;
  EXPECT_EQ(map.find(std::string_view("key"))->second, 1);
  const char* c_string = "key";  // a C string finds its std::string key
  EXPECT_EQ(map.find(c_string)->second, 1);
  EXPECT_EQ(map.at("key"), 1);
}

TEST(JsonStrict, AcceptsDocumentsAndRejectsDuplicatesAndBadUtf8) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The depth cases pin the limit from both sides: exactly kMaxDepth nested arrays parse, one more
  // is refused. The last case is far deeper and never closed, and must also come back as an
  // ordinary refusal.
  const Case cases[] = {
      {R"({"a":1,"b":[{"a":2},{"a":3}]})", true},
      {R"({"a":1,"a":2})", false},
      {R"({"o":{"k":1,"k":1}})", false},
      {"\"\xff\"", false},
      {"{\"a\":1} trailing", false},
      {"", false},
      {"\xEF\xBB\xBF{}", false},
      {"\"\xed\xa0\x80\"", false},  // an encoded surrogate
      {R"("\ud800")", false},          // a lone escaped surrogate
      {" [1, 2.5, -3, true, null, \"x\"]\n", true},
      {"[1e400]", false},
      {"[1,]", false},
      {R"({"a":[{}],"b":{"a":[]}})", true},  // the same key at different depths
      {std::string(vorn::json::kMaxDepth, '[') + std::string(vorn::json::kMaxDepth, ']'), true},
      {std::string(vorn::json::kMaxDepth + 1, '[') + std::string(vorn::json::kMaxDepth + 1, ']'), false},
      {"[" + std::string(100000, '[') , false},
  };
  for (const auto& c : cases) EXPECT_EQ(vorn::json::parse_strict(c.text).has_value(), c.ok) << c.text;
  auto dup = vorn::json::parse_strict(R"({"x":1,"x":2})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate key \"x\"");

  // Values land where they were written: members under their keys, array items in order.
  auto doc = vorn::json::parse_strict(R"({"b":[{"k":[1,{"z":null}]},2],"a":{"n":-7,"u":18446744073709551615,"f":0.5}})");
  ASSERT_TRUE(doc) << doc.error().message;
  // The dump lists "a" before "b" although the input has them the other way round, so the
  // comparison covers where values land and not the order of members.
  EXPECT_EQ(doc->dump(), R"({"a":{"f":0.5,"n":-7,"u":18446744073709551615},"b":[{"k":[1,{"z":null}]},2]})");
  // 18446744073709551615 is 2^64 - 1, which fits only an unsigned 64-bit integer; read as a double
  // it would lose digits.
  EXPECT_TRUE((*doc)["a"]["u"].is_number_unsigned());
  EXPECT_TRUE((*doc)["a"]["n"].is_number_integer());
}

// A refusal names the line it was found on, whoever found it: the library (syntax) or the strict
// rules (duplicates, depth).
TEST(JsonStrict, ErrorsNameTheirLine) {
  struct Case {
    std::string text, located;  // how the message begins
  };
  // In the depth case the object is level 1, so the last of the kMaxDepth brackets opens the level
  // that is one too many. The message spells the limit out as 512, so changing the constant means
  // changing this text too.
  const Case cases[] = {
      {"{\n\"a\": 1,\n\"a\": 2}", "line 3: duplicate key \"a\""},
      {"[1,\n2,\nx]", "line 3: syntax error while parsing value - invalid literal; last read: "},
      {"[1,\n2]\n\n3", "line 4: syntax error while parsing value - unexpected number literal; expected end of input"},
      {"{\"a\":\n" + std::string(vorn::json::kMaxDepth, '['), "line 2: nesting deeper than 512 levels"},
      {"[0,\n1e400]", "line 2: number overflow parsing '1e400'"},
      {"\n\n\"\xff\"", "line 3: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xff'"},
  };
  for (const Case& c : cases) {
    auto doc = vorn::json::parse_strict(c.text);
    ASSERT_FALSE(doc) << c.text;
    // Only the beginning is compared, which leaves the rest of a longer message free to vary.
    EXPECT_EQ(vorn::json::located(doc.error()).substr(0, c.located.size()), c.located) << c.text;
  }
}

// A streamed member's elements reach the taker one by one, whole and in order, and never the
// document; only the top-level member of that name streams, and every strict rule still holds.
TEST(JsonStrict, StreamedMembersHandOverEachElementInsteadOfKeepingIt) {
  // The taker below captures both variables by reference, so each case can clear the list and the
  // end of the test can switch to refusing.
  std::vector<std::string> taken;
  bool refuse = false;
  const vorn::json::StreamedMember streamed[] = {{"a", [&](vorn::json::Json&& element) {
                                                   taken.push_back(element.dump());
                                                   return !refuse;
                                                 }}};
  struct Case {
    std::string text;
    std::string document;  // empty: refused
    std::vector<std::string> taken;
  };
  // A streamed array stays in the document as an empty one. Elements handed over before an error
  // stay taken: the duplicate "a" case is refused, yet "1" has already reached the taker, so a
  // taker must cope with elements of a document that fails later.
  const Case cases[] = {
      {R"({"a":[1,{"x":[2,{"y":3}]},[4,[5]],"s"],"b":[6]})", R"({"a":[],"b":[6]})",
       {"1", R"({"x":[2,{"y":3}]})", "[4,[5]]", R"("s")"}},
      {R"({"a":5,"o":{"a":[7]}})", R"({"a":5,"o":{"a":[7]}})", {}},  // not an array; not at the top
      {R"([{"a":[1]}])", R"([{"a":[1]}])", {}},
      {R"({"a":[],"b":[]})", R"({"a":[],"b":[]})", {}},
      {R"({"a":[1],"a":[2]})", "", {"1"}},          // a duplicate is still refused
      {R"({"a":[{"k":1,"k":2}]})", "", {}},         // inside an element too
      {R"({"a":[1,{"b":2)", "", {"1"}},             // an element cut short is never handed over
  };
  for (const Case& c : cases) {
    taken.clear();
    auto doc = vorn::json::parse_strict(c.text, streamed);
    EXPECT_EQ(doc ? doc->dump() : "", c.document) << c.text;
    EXPECT_EQ(taken, c.taken) << c.text;
  }
  refuse = true;
  taken.clear();
  auto refused = vorn::json::parse_strict(R"({"a":[1,2]})", streamed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "an element of \"a\" was refused");
  EXPECT_EQ(taken.size(), 1u);  // reading stopped at the refusal
}

TEST(FatalDeathTest, WritesTheFixedMessage) {
  EXPECT_DEATH(vorn::fatal("broken invariant: example"), "broken invariant: example");
}

// A fatal stop runs the exit-cleanup list first, newest first, each function once.
TEST(FatalDeathTest, RunsTheExitCleanupsFirst) {
  auto first = [] { std::fputs("cleanup one\n", stderr); };
  auto second = [] { std::fputs("cleanup two\n", stderr); };
  // `first` is registered again after `second`, yet still runs last, so a repeat neither adds a
  // second run nor moves the function to the newest place. The anchors make the pattern cover the
  // whole of stderr, so extra output fails the test too.
  EXPECT_DEATH(
      {
        vorn::on_abrupt_exit(first);
        vorn::on_abrupt_exit(second);
        vorn::on_abrupt_exit(first);
        vorn::fatal("stop");
      },
      "^cleanup two\ncleanup one\nstop\n$");
}

}  // namespace

TEST(Utf8, DecodesValidatesRepairsAndTrims) {
  struct Case {
    std::string_view text;
    size_t valid_prefix;
    std::string_view repaired;
  };
  // The prefix is counted in bytes: the second case is 3 + 2 + 1 + 3 + 1 + 4 = 14. Some literals
  // are split in two because a hex escape swallows every hex digit after it, and "\xafb" would be
  // read as one escape.
  const Case cases[] = {
      {"plain", 5, "plain"},
      {"caf\xc3\xa9 \xe6\x96\x87 \xf0\x9f\x98\x80", 14, "caf\xc3\xa9 \xe6\x96\x87 \xf0\x9f\x98\x80"},
      {"a\xc0\xaf" "b", 1, "a\xef\xbf\xbd\xef\xbf\xbd" "b"},       // overlong slash
      {"a\xed\xa0\x80", 1, "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf4\x90\x80\x80", 0, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // above U+10FFFF
      {"ab\xe6\x96", 2, "ab\xef\xbf\xbd\xef\xbf\xbd"},            // cut short at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(vorn::utf8::valid_prefix(c.text), c.valid_prefix);
    EXPECT_EQ(vorn::utf8::valid(c.text), c.valid_prefix == c.text.size());
    EXPECT_EQ(vorn::utf8::repair(c.text), c.repaired);
    // Repaired text must itself be valid, so a second repair would change nothing.
    EXPECT_TRUE(vorn::utf8::valid(vorn::utf8::repair(c.text)));
  }
  std::string encoded;
  for (char32_t c : {U'A', U'\u00e9', U'\u6587', U'\U0001F600'}) vorn::utf8::append(encoded, c);
  EXPECT_EQ(encoded, "A\xc3\xa9\xe6\x96\x87\xf0\x9f\x98\x80");
  // The four characters take 1, 2, 3 and 4 bytes and so start at offsets 0, 1, 3 and 6.
  EXPECT_EQ(vorn::utf8::decode(encoded, 1).code, U'\u00e9');
  EXPECT_EQ(vorn::utf8::decode(encoded, 6).length, 4u);
  // The ideographic space takes three bytes and the no-break space two, so both ends need steps
  // longer than a byte.
  EXPECT_EQ(vorn::utf8::trim_white_space("\u3000 \tword \u00a0\n"), "word");
  EXPECT_EQ(vorn::utf8::trim_white_space(" \u2028 "), "");
}

TEST(TerminalSafe, EscapesControlCharactersOnly) {
  // The last case ends in a lone C2, the lead byte of a C1 control with nothing after it; it must
  // pass through without a read past the end.
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"plain words, 中文", "plain words, 中文"},
      {"\x1b[31mred\x1b[0m", "\\u001b[31mred\\u001b[0m"},
      {"\x1b]0;title\x07", "\\u001b]0;title\\u0007"},
      {"line\nbreak\ttab\x7f", "line\\u000abreak\\u0009tab\\u007f"},
      {"\xc2\x9b" "31m \xc2\xa0", "\\u009b31m \xc2\xa0"},  // C1 CSI escaped, no-break space kept
      {"bad \xff\xc2", "bad \xff\xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(vorn::terminal_safe(c.text), c.shown) << c.shown;
  EXPECT_EQ(vorn::quoted("a\x1b\xff"), "\"a\\u001b\xef\xbf\xbd\"");  // never throws on bad UTF-8
}

class OutputFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time apart. The folder is
    // removed first in case an earlier run with the same id left one.
    dir_ = std::filesystem::temp_directory_path() /
           ("output_file_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "sub");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A file that cannot be opened reads as an empty string.
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static vorn::WriteContents text(std::string s) {
    // Captures the string by value, so the writer stays valid after this function returns. An
    // empty result means success.
    return [s](std::FILE* f) { return std::fwrite(s.data(), 1, s.size(), f) == s.size() ? std::string() : "short write"; };
  }
  // Counts the top level only, including "sub" from SetUp. Dot files count as well, so a leftover
  // temporary shows up.
  size_t entries() const {
    return size_t(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
  }
  std::filesystem::path dir_;
};

TEST_F(OutputFile, RefusesEverythingButARegularFileInAnExistingFolder) {
  // Opening a pipe for writing blocks while it has no reader, so a write that failed to refuse it
  // by type could hang here.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir_ / "elsewhere", dir_ / "link");
  std::ofstream(dir_ / "plain") << "x";
  struct Case {
    std::filesystem::path path;
    const char* error;
  } cases[] = {
      {"", "the output path is empty"},
      {dir_ / "missing" / "a.png", "does not exist"},
      {dir_ / "plain" / "a.png", "is not a folder"},
      {dir_ / "sub/", "names a folder"},
      {dir_ / "sub" / "..", "names a folder"},
      {dir_ / "sub", "exists and is not a regular file"},
      {dir_ / "pipe", "exists and is not a regular file"},
      {dir_ / "link", "exists and is not a regular file"},  // even a dangling link is not followed
      {"/dev/null", "exists and is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto written = vorn::write_output_file(c.path, text("new"));
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find(c.error), std::string::npos) << written.error();
  }
  // Writing through the dangling link would have created its target.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere"));
  EXPECT_EQ(read(dir_ / "plain"), "x");
  EXPECT_EQ(entries(), 4u);  // sub, pipe, link, plain: nothing left behind
}

TEST_F(OutputFile, ReplacesWholeOrNotAtAll) {
  auto target = dir_ / "out.txt";
  ASSERT_TRUE(vorn::write_output_file(target, text("first")));
  ASSERT_TRUE(vorn::write_output_file(target, text("second")));
  EXPECT_EQ(read(target), "second");
  // Writes part of the contents and then reports an error, so the temporary already holds data
  // when it has to be dropped.
  auto failed = vorn::write_output_file(target, [](std::FILE* f) {
    std::fputs("half", f);
    return std::string("encoder gave up");
  });
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("encoder gave up"), std::string::npos);
  EXPECT_EQ(read(target), "second");
  EXPECT_EQ(entries(), 2u);  // sub and out.txt: the failed write's temporary is gone
}
