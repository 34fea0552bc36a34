// The key index answers key queries exactly as a scan of the node list does.
#include <gtest/gtest.h>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/src/engine/runtime/key_index.h"

namespace vorn::runtime::key_index {
namespace {

using types::Node;

// Nodes from their key paths; the last segment is the key unless it is a "#" index.
std::vector<Node> nodes_at(std::initializer_list<const char*> paths) {
  std::vector<Node> nodes;
  for (const char* p : paths) {
    Node n;
    n.path = p;
    const std::string_view path(p);
    // Without a slash rfind returns npos, and npos + 1 wraps to 0, so "page" is its own last
    // segment.
    const std::string_view last = path.substr(path.rfind('/') + 1);
    // The segment is taken as written: "x/a%2Fb" gets the key "a%2Fb" with its percent sign, not
    // "a/b", and the query "x/a%2Fb" is expected to find nothing.
    if (!last.starts_with('#')) n.key = std::string(last);
    nodes.push_back(std::move(n));
  }
  return nodes;
}

TEST(KeyIndex, FirstAnswersLikeTheScan) {
  const std::vector<Node> nodes = nodes_at({"page", "list/a/title", "list/b/title", "card/title", "list/row/#2/title",
                                            "list/row", "x/a%2Fb"});
  struct Case {
    const char* query;
    std::optional<size_t> want;
  };
  // Where several nodes match, the lowest position wins: "title" fits nodes 1 to 4 and gives 1.
  // "row/title" finds node 4 at "list/row/#2/title", so index segments do not break a match.
  const Case cases[] = {
      {"title", 1},       {"b/title", 2},   {"c/title", std::nullopt}, {"row/title", 4},
      {"card/title", 3},  {"list/row", 5},  {"nothing", std::nullopt}, {"x/a%2Fb", std::nullopt},
      {"page", 0},        {"row/", std::nullopt},
  };
  const KeyIndex index = KeyIndex::of(nodes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(index.first(nodes, c.query), c.want);
    EXPECT_EQ(scan_first(nodes, c.query), c.want);
  }
}

TEST(KeyIndex, KeysWithSlashesAreFoundByTheirEscapedForm) {
  std::vector<Node> nodes(2);
  nodes[0].path = "list";
  nodes[0].key = "list";
  nodes[1].key = "a/b";
  // The path is built from the real key, which nodes_at could not do: it would take the escaped
  // segment for the key.
  nodes[1].path = flatten::node_path("list", nodes[1].key, 0);
  const KeyIndex index = KeyIndex::of(nodes);
  for (const char* q : {"a%2Fb", "list/a%2Fb"}) {
    EXPECT_EQ(index.first(nodes, q), 1u) << q;
    EXPECT_EQ(scan_first(nodes, q), 1u) << q;
  }
  EXPECT_EQ(index.first(nodes, "b"), std::nullopt);
}

TEST(KeyIndex, MarkedListsEachHighlightingNodeOnceInOrder) {
  std::vector<Node> nodes(9);
  auto mark = [&](size_t n, std::initializer_list<const char*> targets) {
    auto spec = Rc<el::text_spec::TextSpec>::make();
    for (const char* t : targets) {
      text::span::TextHighlight h;
      h.key = t;
      spec->rare.deref_mut().highlights.push_back(h);
    }
    nodes[n].text = spec;
  };
  // The marks are set out of node order, and node 3 names the target twice, so {3, 5, 7} shows
  // both the sorting and the single entry per node.
  mark(7, {"target"});
  mark(3, {"target", "target"});
  mark(5, {"other", "target"});
  mark(8, {"b"});
  const KeyIndex index = KeyIndex::of(nodes);
  EXPECT_EQ(index.marked("target"), (std::vector<size_t>{3, 5, 7}));
  EXPECT_EQ(index.marked("a/b"), (std::vector<size_t>{8}));  // through the tail
  EXPECT_TRUE(index.marked("none").empty());
}

TEST(KeyIndex, PrepareBuildsForBurstsOrRepeatedLists) {
  const std::vector<Node> a = nodes_at({"x"}), b = nodes_at({"y"});
  KeyIndex index;
  // A use count of 9 builds at once, while 8 does not on its first call for a list.
  index.prepare(a, 1, 9);
  EXPECT_TRUE(index.valid_for(a, 1));
  index.prepare(b, 1, 8);
  EXPECT_FALSE(index.valid_for(b, 1)) << "one light use is scanned";
  index.prepare(b, 1, 8);
  EXPECT_TRUE(index.valid_for(b, 1)) << "the second call for the same list builds";
  index.prepare(b, 2, 1);
  EXPECT_FALSE(index.valid_for(b, 2)) << "a new generation makes it stale";
}

TEST(KeyIndex, FirstNeverAnswersFromAStaleIndexWhenCallersCheck) {
  std::vector<Node> nodes = nodes_at({"list", "list/a", "list/b"});
  KeyIndex index;
  index.prepare(nodes, 1, 9);
  // The vector keeps its storage and the generation passed is still 1, so neither the address nor
  // the generation alone would reveal that three nodes became two.
  nodes.erase(nodes.begin() + 1);
  EXPECT_FALSE(index.valid_for(nodes, 1));
  // The call has to end the process with this message, which the death test observes in a child
  // process.
  EXPECT_DEATH((void)index.first(nodes_at({"list"}), "b"), "not built for");
}

}  // namespace
}  // namespace vorn::runtime::key_index
