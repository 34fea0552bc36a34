/*
 * Exercises a wiping text buffer, a hash, a strict JSON parser and a fatal exit. The buffer test
 * installs a static release observer, edits and destroys buffers under it, then judges the results
 * the observer left in a global vector. Calls meant to end the process run inside EXPECT_DEATH,
 * which tries them in a child process.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/base/fatal.h"
#include "vorn/src/base/fx_hash.h"
#include "vorn/src/base/json_strict.h"
#include "vorn/src/base/secret_buffer.h"

namespace {

std::vector<bool> g_released_all_zero;

// Scans the whole capacity, so old bytes beyond the current text also count as a failed wipe.
void record_release(const char* data, size_t capacity) {
  bool zero = true;
  for (size_t i = 0; i < capacity; ++i) zero = zero && data[i] == 0;
  g_released_all_zero.push_back(zero);
}

TEST(SecretBuffer, EditsAndWipesEveryReleasedAllocation) {
  g_released_all_zero.clear();
  vorn::SecretBuffer::set_release_observer(record_release);
  {
    vorn::SecretBuffer buffer("hunter2");
    buffer.insert(0, ">");
    buffer.append(std::string(100, 'x'));  // forces growth: the old block is released
    buffer.replace(1, 6, "pass");
    // The text is now ">pass2" plus 100 x, so removing 101 characters from index 5 leaves ">pass".
    buffer.erase(5, 101);
    EXPECT_EQ(buffer, ">pass");
    vorn::SecretBuffer copy = buffer;
    copy.assign(copy.view().substr(1));  // self-aliasing assignment
    EXPECT_EQ(copy, "pass");
  }
  // Must come before the assertions: a failing ASSERT_GE returns at once and would leave the
  // observer installed for later tests.
  vorn::SecretBuffer::set_release_observer(nullptr);
  ASSERT_GE(g_released_all_zero.size(), 3u);
  for (bool zero : g_released_all_zero) EXPECT_TRUE(zero);
}

TEST(SecretBufferDeathTest, OutOfRangeEditIsFatal) {
  vorn::SecretBuffer buffer("abc");
  EXPECT_DEATH(buffer.erase(2, 5), "SecretBuffer: range out of bounds");
}

TEST(FxHash, MatchesReferenceValuesAndSeparatesStrings) {
  vorn::FxState s;
  s.add(1);
  EXPECT_EQ(s.finish(), 0x517cc1b727220a95ull);
  vorn::FxHasher h;
  EXPECT_NE(h(std::string("ab")) ^ h(std::string("c")), h(std::string("a")) ^ h(std::string("bc")));
  vorn::FxHashMap<std::string, int> map;
  map["key"] = 1;
  EXPECT_EQ(map.find(std::string_view("key"))->second, 1);
}

TEST(JsonStrict, AcceptsDocumentsAndRejectsDuplicatesAndBadUtf8) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Keys are compared within one object: "a" may recur in sibling objects, but a repeat inside one
  // object is refused, even nested and with equal values.
  const Case cases[] = {
      {R"({"a":1,"b":[{"a":2},{"a":3}]})", true},
      {R"({"a":1,"a":2})", false},
      {R"({"o":{"k":1,"k":1}})", false},
      {"\"\xff\"", false},
      {"{\"a\":1} trailing", false},
      {"", false},
      {"\xEF\xBB\xBF{}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vorn::json::parse_strict(c.text).has_value(), c.ok) << c.text;
  auto dup = vorn::json::parse_strict(R"({"x":1,"x":2})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate key \"x\"");
}

TEST(FatalDeathTest, WritesTheFixedMessage) {
  EXPECT_DEATH(vorn::fatal("broken invariant: example"), "broken invariant: example");
}

}  // namespace
