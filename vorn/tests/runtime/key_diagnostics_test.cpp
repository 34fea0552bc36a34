// Duplicate sibling keys: the cheap clean test, the repair and the one-time warning.
#include <gtest/gtest.h>

#include "vorn/src/el/key_diagnostics/key_diagnostics.h"

namespace vorn::input::key_diagnostics {
namespace {

// A null entry makes a child without a key, so a list can mix keyed and unkeyed siblings. The
// returned group has no key either, so paths show it by index unless a test sets one.
el::El keyed(std::initializer_list<const char*> keys) {
  std::vector<el::El> children;
  for (const char* k : keys) children.push_back(k ? el::group().key(k) : el::group());
  return el::group().children(std::move(children));
}

// A child without a key is listed as "-", so the result has one entry per child and positions can
// be compared too.
std::vector<std::string> child_keys(const el::El& e) {
  std::vector<std::string> out;
  for (const el::El& c : e.children_) out.push_back(c.key_.value_or("-"));
  return out;
}

TEST(DuplicateKeys, RenameGivesLaterDuplicatesFreeSuffixes) {
  struct Case {
    std::vector<std::string> keys, want;
    size_t renamed;
  };
  // The first holder keeps its key, and a suffix is skipped when any sibling already has it, even
  // a later one. In the first case the second "a" cannot become "a#dup1", which sits after it, so
  // it takes "a#dup2" and the last "a" takes "a#dup3".
  const Case cases[] = {
      {{"a", "a", "a#dup1", "a"}, {"a", "a#dup2", "a#dup1", "a#dup3"}, 2},
      {{"x", "y", "x"}, {"x", "y", "x#dup1"}, 1},
      {{"a", "a", "a"}, {"a", "a#dup1", "a#dup2"}, 2},
      {{"a", "b"}, {"a", "b"}, 0},
  };
  // Each case is copied because rename_duplicates edits the list in place; its return value has
  // one entry per rename.
  for (Case c : cases) {
    const auto renamed = rename_duplicates(c.keys);
    EXPECT_EQ(c.keys, c.want);
    EXPECT_EQ(renamed.size(), c.renamed);
  }
}

TEST(DuplicateKeys, CleanTreesPassAndRepeatsAnywhereFail) {
  std::vector<el::El> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(el::group().key("k" + std::to_string(i)));
  el::El big = el::group().children(twelve);
  // Two children without keys do not count as repeats of each other.
  EXPECT_TRUE(clean(keyed({"only", nullptr, nullptr})));
  EXPECT_TRUE(clean(big));
  EXPECT_FALSE(clean(keyed({"x", "y", "x"})));
  // Child 11 was "k11" and now repeats child 3, a clash between distant siblings in a longer list.
  twelve[11].key_ = "k3";
  EXPECT_FALSE(clean(el::group().children(twelve)));
  EXPECT_FALSE(clean(el::group().child(el::group().child(keyed({"d", "d"})))));  // deep
  el::El stack = keyed({"row", "row"});
  stack.virtual_stack = 20.0f;
  EXPECT_TRUE(clean(stack)) << "windowing keys a virtual list's rows";
}

TEST(DuplicateKeys, RepairDescribesAndRenames) {
  el::El root = el::group().child(el::group()).child(el::group().key("list").child(keyed({"a", "a", "a#dup1", "a"})));
  // Naming the inner group gives the second set of duplicates the path "#0/list/mid", while the
  // unkeyed root and first child give the first set "#0/#0".
  root.children_[1].children_[0].key_ = "mid";
  el::El inner = keyed({"x", nullptr, "x"});
  root.children_[0] = std::move(inner);
  const std::vector<Duplicate> found = repair(root);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].key, "x");
  EXPECT_EQ(found[0].message,
            "duplicate sibling key \"x\" under \"#0/#0\": first at unknown (build with debug assertions for source "
            "locations), again at unknown (build with debug assertions for source locations); give siblings unique keys");
  EXPECT_NE(found[1].message.find("under \"#0/list/mid\""), std::string::npos);
  EXPECT_EQ(child_keys(root.children_[0]), (std::vector<std::string>{"x", "-", "x#dup1"}));
  EXPECT_EQ(child_keys(root.children_[1].children_[0]), (std::vector<std::string>{"a", "a#dup2", "a#dup1", "a#dup3"}));
  EXPECT_TRUE(clean(root));
  // The renames were written into the tree, so a second pass finds nothing left to report.
  EXPECT_TRUE(repair(root).empty());
}

TEST(DuplicateKeys, WarnsOncePerKeyWithTheFixedLine) {
  el::El root = keyed({"warn-a", "warn-a", "warn-a"});
  const auto found = repair(root);
  // Three equal keys give two records, one per later sibling, yet the output below holds a single
  // line for both records and both calls.
  ASSERT_EQ(found.size(), 2u);
  ::testing::internal::CaptureStderr();
  warn_once(found);
  warn_once(found);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "vorn: duplicate sibling key \"warn-a\" under \"#0\": first at unknown (build with debug assertions "
                 "for source locations), again at unknown (build with debug assertions for source locations); give "
                 "siblings unique keys; the later one is renamed \"warn-a#dupN\"\n");
}

TEST(DuplicateKeys, WarnedKeysAreCapped) {
  ::testing::internal::CaptureStderr();
  // Every key is different, so only the cap can stop the output.
  for (size_t i = 0; i < kMaxWarned + 10; ++i) warn_once({{"cap" + std::to_string(i), "m"}});
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The bound is not an equality because warned keys are remembered between calls, and a test run
  // earlier in the same process may have used up part of the cap.
  EXPECT_LE(static_cast<size_t>(std::count(err.begin(), err.end(), '\n')), kMaxWarned);
  EXPECT_EQ(err.find("cap" + std::to_string(kMaxWarned + 5)), std::string::npos);
}

TEST(DuplicateKeys, QuotedEscapes) {
  // The newline comes out as a backslash and an "n", so a quoted key cannot break a message over
  // two lines.
  EXPECT_EQ(quoted("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
}

}  // namespace
}  // namespace vorn::input::key_diagnostics
