// Tooling queries over the node list: key-path suffixes, finding elements, pick reads and the
// help text listed for an element.
#include <gtest/gtest.h>

#include "vorn/src/el/text_spec/text_spec.h"
#include "vorn/src/runtime/elements/elements.h"
#include "vorn/src/runtime/runtime.h"
#include "vorn/tests/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

struct ElementsModel {
  std::vector<std::optional<std::string>> answers;
};

// Two roots drawn over each other (b on top), the second with a child row.
std::unique_ptr<ModelRuntime<ElementsModel>> drawn_window() {
  auto rt = ModelRuntime<ElementsModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 1);
  rt->dirty = false;
  const std::vector<std::tuple<const char*, std::optional<size_t>, std::array<float, 4>>> nodes{
      {"main/a", std::nullopt, {0, 0, 100, 100}}, {"main/b", std::nullopt, {50, 50, 100, 100}},
      {"main/b/#3/row", 1, {60, 60, 10, 10}}};
  for (const auto& [path, parent, box] : nodes) {
    types::Node n;
    n.path = path;
    n.key = std::string(std::string_view(path).substr(std::string_view(path).rfind('/') + 1));
    n.parent = parent;
    n.id = vorn_motion::props::NodeId{rt->nodes.size() + 1};
    rt->nodes.push_back(std::move(n));
    rt->drawn_boxes.push_back(box);
    rt->drawn_opacity.push_back(1);
  }
  return rt;
}

TEST(Elements, KeyedSuffixPassesOverIndexSegmentsOfThePathOnly) {
  struct Case {
    const char *path, *query;
    bool match;
  };
  for (const Case& c : std::vector<Case>{{"main/#0/list/#3/row", "list/row", true},
                                         {"main/#0/list/#3/row", "#3/row", false},
                                         {"main/list/row", "row", true},
                                         {"row", "list/row", false},
                                         {"main/#x/row", "#x/row", true},
                                         {"main/list/rows", "list/row", false}})
    EXPECT_EQ(elements::keyed_suffix(c.path, c.query), c.match) << c.path << " ~ " << c.query;
}

TEST(Elements, FindAimsAtTheCentreOfTheDrawnBox) {
  auto rt = drawn_window();
  EXPECT_EQ(elements::find(*rt, "b"), (std::array<float, 2>{100, 100}));
  EXPECT_EQ(elements::find(*rt, "b/row"), (std::array<float, 2>{65, 65}));
  EXPECT_EQ(elements::find(*rt, "nothing"), std::nullopt);
  rt->drawn_boxes.pop_back();  // matched but never drawn
  EXPECT_EQ(elements::find(*rt, "row"), std::nullopt);
}

TEST(PickReads, TheTopMostDrawnElementAnswersOnce) {
  struct Case {
    const char* name;
    std::array<float, 2> point;
    std::optional<std::string> selector;
    bool transparent_b;
    bool include_transparent;
    std::optional<std::string> picked;
  };
  const std::vector<Case> cases{
      {"overlap: the later drawn wins", {75, 75}, std::nullopt, false, false, "main/b"},
      {"a child drawn above its parent", {65, 65}, std::nullopt, false, false, "main/b/#3/row"},
      {"scope leaves out what lies outside", {10, 10}, "b", false, false, std::nullopt},
      {"transparent is passed over", {75, 75}, std::nullopt, true, false, "main/a"},
      {"unless asked for", {75, 75}, std::nullopt, true, true, "main/b"},
      {"over nothing", {300, 300}, std::nullopt, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rt = drawn_window();
    if (c.transparent_b) rt->drawn_opacity[1] = 0;
    el::tx::Tx tx;
    el::PickRead read;
    read.selector = c.selector;
    read.point = c.point;
    read.include_transparent = c.include_transparent;
    read.callback = Rc<std::optional<el::PickRead::Answer>>::make(
        [](states::States& s, const std::optional<elements::Picked>& p, el::tx::Tx&) {
          s.get<ElementsModel>().answers.push_back(p ? std::optional<std::string>(p->path) : std::nullopt);
        });
    tx.pick_reads.push_back(read);
    tx.pick_reads.push_back(read);  // the same shared callback: answered once
    rt->run_pick_reads(tx);
    EXPECT_EQ(rt->model.answers, (std::vector<std::optional<std::string>>{c.picked}));
    EXPECT_TRUE(rt->dirty);
  }

  // A read queued by an answer waits for the next frame.
  auto rt = drawn_window();
  el::tx::Tx tx;
  el::PickRead again;
  again.callback = Rc<std::optional<el::PickRead::Answer>>::make();
  el::PickRead first;
  first.callback = Rc<std::optional<el::PickRead::Answer>>::make(
      [again](states::States&, const std::optional<elements::Picked>&, el::tx::Tx& t) { t.pick_reads.push_back(again); });
  tx.pick_reads.push_back(first);
  rt->run_pick_reads(tx);
  EXPECT_TRUE(tx.pick_reads.empty());
  EXPECT_EQ(rt->tx.pick_reads.size(), 1u);
}

TEST(Elements, HelpFilledFromConcealedTextIsNeverListed) {
  struct Case {
    const char* name;
    bool filled_from_text, secure, elided;
    std::optional<std::string> help;
  };
  for (const Case& c : std::vector<Case>{{"explicit help", false, false, false, "hint"},
                                         {"explicit help on a secret", false, true, false, "hint"},
                                         {"filled help of shortened text", true, false, true, "hint"},
                                         {"filled help of a shortened secret", true, true, true, std::nullopt},
                                         {"filled help, nothing cut off", true, false, false, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    auto rt = drawn_window();
    types::Node& n = rt->nodes[0];
    n.cold.deref_mut().help = "hint";
    n.cold.deref_mut().cold_flags[0] = c.filled_from_text;
    n.cold.deref_mut().a11y.secure = c.secure;
    if (c.elided) n.elided_range = {{0, 4}};
    EXPECT_EQ(elements::help_of(*rt, n), c.help);
  }
}

}  // namespace
}  // namespace vorn::runtime
