// Duplicate sibling keys: the cheap clean test, the repair and the one-time warning.
#include <gtest/gtest.h>

#include "base/src/quoted.h"
#include "vorn/src/view/memo/key_diagnostics.h"
#include "vorn/src/view/memo/memo.h"

namespace vorn::memo::key_diagnostics {
namespace {

// A null pointer makes a child without a key, so {"x", nullptr, "x"} gives three siblings of which
// the middle one is unkeyed. The parent has no key either, which is why such lists show up under a
// "#" index in paths.
el::El keyed(std::initializer_list<const char*> keys) {
  std::vector<el::El> children;
  for (const char* k : keys) children.push_back(k ? el::group().key(k) : el::group());
  return el::group().children(std::move(children));
}

// A child without a key is written as "-", so the result keeps one entry per child and positions
// can be compared too.
std::vector<std::string> child_keys(const el::El& e) {
  std::vector<std::string> out;
  for (const el::El& c : e.children_) out.emplace_back(c.key_.value_or("-"));
  return out;
}

TEST(DuplicateKeys, RenameGivesLaterDuplicatesFreeSuffixes) {
  struct Case {
    std::vector<std::string> keys, want;
    size_t renamed;
  };
  // In the first row the first "a" keeps its name. The second cannot become "a#dup1", because a
  // later sibling already holds that key, so it takes "a#dup2", and the last one takes "a#dup3".
  // Names in use anywhere in the list count as taken, not just those before the duplicate.
  const Case cases[] = {
      {{"a", "a", "a#dup1", "a"}, {"a", "a#dup2", "a#dup1", "a#dup3"}, 2},
      {{"x", "y", "x"}, {"x", "y", "x#dup1"}, 1},
      {{"a", "a", "a"}, {"a", "a#dup1", "a#dup2"}, 2},
      {{"a", "b"}, {"a", "b"}, 0},
  };
  // Each case is copied because the rename rewrites the key list in place and the table is const.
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
  // Two siblings without keys are no duplicates of each other.
  EXPECT_TRUE(clean(keyed({"only", nullptr, nullptr})));
  EXPECT_TRUE(clean(big));
  EXPECT_FALSE(clean(keyed({"x", "y", "x"})));
  // The last key changes from "k11" to "k3", so the repeat lies between positions 3 and 11 of a
  // longer list, not between neighbours.
  twelve[11].key_ = "k3";
  EXPECT_FALSE(clean(el::group().children(twelve)));
  EXPECT_FALSE(clean(el::group().child(el::group().child(keyed({"d", "d"})))));  // deep
  el::El stack = keyed({"row", "row"});
  // The same two "row" keys would count as a repeat in a plain group; the virtual stack setting is
  // what lets them pass.
  stack.rare.deref_mut().virtual_stack = 20.0f;
  EXPECT_TRUE(clean(stack)) << "windowing keys a virtual list's rows";
}

TEST(DuplicateKeys, RepairDescribesAndRenames) {
  el::El root = el::group().child(el::group()).child(el::group().key("list").child(keyed({"a", "a", "a#dup1", "a"})));
  // Naming the group that holds the four keys makes its path "#0/list/mid": the unkeyed root
  // contributes "#0", keyed elements their keys.
  root.children_[1].children_[0].key_ = "mid";
  el::El inner = keyed({"x", nullptr, "x"});
  // The unkeyed first child is replaced by another unkeyed one, so its path is "#0/#0". Its repeat
  // is reported first, before the two from the second child.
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
  // A second repair finds nothing, since the suffixed keys are themselves unique among their
  // siblings.
  EXPECT_TRUE(repair(root).empty());
}

// A memo element whose content holds `content` (marked unchecked or not) and own `own` children.
el::El memo_with(std::initializer_list<const char*> content, bool unchecked, std::initializer_list<const char*> own,
                 Rc<memo::Shared>& shared) {
  // `shared` is an output: the caller keeps a handle on the very content the element holds, so a
  // repair that changed it in place would be seen there.
  shared = Rc<memo::Shared>::make();
  shared->children = keyed(content).children_;
  shared->keys_unchecked = unchecked;
  el::El e = keyed(own);
  e.memo = shared;
  return e;
}

// A memo's content counts as the first siblings of its element's own children. Content its body
// checked is trusted alone; unchecked content, or own children that repeat a key of it, expand
// the memo and rename the repeats without touching the shared content.
TEST(DuplicateKeys, MemoChildrenAreSiblingsOfOwnChildren) {
  // `clean` is the verdict before the repair, and `repaired` is read only when `duplicates` is
  // above 0. The first row passes as clean although its content repeats "a": with no own children,
  // the unchecked flag decides and the keys are not compared.
  struct Case {
    const char* name;
    std::initializer_list<const char*> content;
    bool unchecked;
    std::initializer_list<const char*> own;
    bool clean;
    std::vector<std::string> repaired;  // the element's children after a repair that renamed
    size_t duplicates;
  };
  const Case cases[] = {
      {"checked content alone", {"a", "a"}, false, {}, true, {}, 0},
      {"content and own children differ", {"a", "b"}, false, {"c"}, true, {}, 0},
      {"own child repeats the content", {"a", "b"}, false, {"b"}, false, {"a", "b", "b#dup1"}, 1},
      {"unchecked content repeats", {"x", nullptr, "x"}, true, {}, false, {"x", "-", "x#dup1"}, 1},
      // Nothing to rename: the memo stays whole, and its flag keeps it from passing as clean.
      {"unchecked content, nothing repeats", {"x", "y"}, true, {}, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rc<memo::Shared> shared;
    el::El root = el::group().key("r").child(memo_with(c.content, c.unchecked, c.own, shared));
    // The keys are noted before the repair so that the last check can compare the shared content
    // with its earlier state.
    const std::vector<std::string> content_before = child_keys(el::group().children(shared->children));
    EXPECT_EQ(clean(root), c.clean);
    const std::vector<Duplicate> found = repair(root);
    EXPECT_EQ(found.size(), c.duplicates);
    if (c.duplicates > 0) {
      EXPECT_FALSE(root.children_[0].memo) << "expanded";
      EXPECT_EQ(child_keys(root.children_[0]), c.repaired);
      EXPECT_TRUE(clean(root));
    }
    EXPECT_EQ(child_keys(el::group().children(shared->children)), content_before) << "shared content untouched";
  }
  // The message names a memo child without a key by its place in the whole sibling list.
  Rc<memo::Shared> shared;
  el::El root = el::group().child(memo_with({nullptr, "d", "d"}, true, {}, shared));
  // The unkeyed first memo child gets a repeat of its own, so one repair has two levels to report:
  // "d" among the memo's children at "#0/#0", then "q" one level further down at "#0/#0/#0".
  root.children_[0].memo->children[0] = keyed({"q", "q"});
  const auto found = repair(root);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0].message.find("under \"#0/#0\""), std::string::npos) << found[0].message;
  EXPECT_NE(found[1].message.find("under \"#0/#0/#0\""), std::string::npos) << found[1].message;
}

TEST(DuplicateKeys, WarnsOncePerKeyWithTheFixedLine) {
  // Three equal keys give two duplicates with the same key. Passed to two calls, they are four
  // chances to print, and a single line is expected.
  el::El root = keyed({"warn-a", "warn-a", "warn-a"});
  const auto found = repair(root);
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
  // Ten more distinct keys than the cap are offered, one per call, so it is the number of keys and
  // not repetition that runs into the limit.
  for (size_t i = 0; i < kMaxWarned + 10; ++i) warn_once({{"cap" + std::to_string(i), "m"}});
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The bound is "at most" because a key warned about earlier in the same process, such as
  // "warn-a", may already have used part of the allowance.
  EXPECT_LE(static_cast<size_t>(std::count(err.begin(), err.end(), '\n')), kMaxWarned);
  EXPECT_EQ(err.find("cap" + std::to_string(kMaxWarned + 5)), std::string::npos);
}

TEST(DuplicateKeys, QuotedEscapes) {
  // The quote, the backslash and the newline each become two characters, so the 7 characters grow
  // to 12 with the surrounding quotes.
  EXPECT_EQ(quoted("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
}

}  // namespace
}  // namespace vorn::memo::key_diagnostics
