// The accessibility role table and the JSON dump: pure functions over the tree model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sys/a11y_model/dump.h"
#include "sys/a11y_model/roles.h"

namespace vorn::a11y {
namespace {

using roles::RoleFacts;

// A missing role is written as `none`, so `none` in the tables below means that `map` returned no
// role at all.
std::string shown(std::optional<Role> r) { return r ? std::string(role_name(*r)) : "none"; }

// With no facts set, `textbox` and `searchbox` give no role; the next test shows that they need a
// text input or a key to get one.
TEST(RoleTable, EveryStringOfTheTableWithNoFacts) {
  // (string, role with no facts set); the rows that depend on facts follow below.
  const std::vector<std::pair<const char*, const char*>> rows{
      {"img", "image"}, {"row", "row"}, {"tab", "tab"}, {"log", "log"}, {"link", "link"}, {"text", "label"},
      {"mark", "label"}, {"icon", "none"}, {"list", "list"}, {"tree", "tree"}, {"grid", "grid"}, {"cell", "cell"},
      {"menu", "menu"}, {"note", "note"}, {"main", "main"}, {"form", "form"}, {"code", "code"}, {"none", "none"},
      {"radio", "radio-button"}, {"label", "label"}, {"image", "image"}, {"table", "table"}, {"alert", "alert"},
      {"timer", "timer"}, {"meter", "meter"}, {"group", "none"}, {"button", "button"}, {"toggle", "button"},
      {"swatch", "button"}, {"switch", "switch"}, {"slider", "slider"}, {"canvas", "canvas"},
      {"option", "list-box-option"}, {"dialog", "dialog"}, {"status", "status"}, {"region", "region"},
      {"window", "window"}, {"banner", "banner"}, {"search", "search"}, {"figure", "figure"},
      {"segment", "radio-button"}, {"heading", "heading"}, {"listbox", "list-box"}, {"menubar", "menu-bar"},
      {"tablist", "tab-list"}, {"tooltip", "tooltip"}, {"toolbar", "toolbar"}, {"article", "article"},
      {"textbox", "none"}, {"checkbox", "check-box"}, {"listitem", "list-item"}, {"treeitem", "tree-item"},
      {"treegrid", "tree-grid"}, {"rowgroup", "row-group"}, {"gridcell", "grid-cell"}, {"menuitem", "menu-item"},
      {"tabpanel", "tab-panel"}, {"combobox", "combo-box"}, {"document", "document"},
      {"segmented", "radio-group"}, {"paragraph", "paragraph"}, {"rowheader", "row-header"},
      {"separator", "none"}, {"searchbox", "none"}, {"radiogroup", "radio-group"}, {"spinbutton", "spin-button"},
      {"navigation", "navigation"}, {"blockquote", "blockquote"}, {"alertdialog", "alert-dialog"},
      {"progressbar", "progress-indicator"}, {"contentinfo", "content-info"}, {"sidebar-list", "list"},
      {"columnheader", "column-header"}, {"sidebar-grip", "none"}, {"presentation", "none"},
      {"menuitemradio", "menu-item-radio"}, {"complementary", "complementary"}, {"sidebar-toggle", "button"},
      {"section-header", "heading"}, {"menuitemcheckbox", "menu-item-check-box"},
  };
  // The count makes a lost row fail, so a row added to the table has to be counted here too.
  EXPECT_EQ(rows.size(), 80u);
  for (const auto& [string, role] : rows) EXPECT_EQ(shown(roles::map(string, {})), role) << string;
}

// The same facts can give different roles depending on the string, since a known string applies
// its own row and an unknown one goes to the fallback.
TEST(RoleTable, FactsDecideTheConditionalRowsTheFallbackAndGroup) {
  const RoleFacts none{};
  RoleFacts pressable, modal_pressable, default_button, labelled, keyed, text, image, keyed_image, viewport, secure_input,
      multi_input, single_input;
  pressable.pressable = true;
  // Two facts at once show which is asked first: `group` gives a dialog. `Button` with a capital
  // is not in the table, so it reaches the fallback and gives a button.
  modal_pressable.pressable = modal_pressable.modal = true;
  // A default button is also pressable, so where the default is not recognised the result is still
  // `button`.
  default_button.default_button = default_button.pressable = true;
  labelled.labelled = true;
  keyed.keyed = true;
  text.has_text = true;
  image.has_image = true;
  keyed_image.has_image = keyed_image.keyed = true;
  viewport.scroll_viewport = true;
  // `secret` is set together with `text_input`, and the password role then wins even for a
  // `searchbox`.
  secure_input.text_input = secure_input.secret = true;
  multi_input.text_input = multi_input.multi_line = true;
  single_input.text_input = true;
  struct Case {
    const char* string;
    RoleFacts facts;
    const char* role;
  };
  // Rows that mean no role, such as `none` and `presentation`, stay without one whatever fact is
  // set here. An image without a key or label is not enough for a role either: `group` gives none
  // and an unknown string gives `group`.
  for (const Case& c : std::vector<Case>{
           {"group", pressable, "button"},
           {"group", none, "none"},
           {"group", modal_pressable, "dialog"},            // group tests modal first
           {"Button", modal_pressable, "button"},           // the fallback tests pressable first
           {"button", default_button, "default-button"},
           {"unknown", default_button, "button"},           // the fallback never gives a default button
           {"group", default_button, "default-button"},
           {"icon", labelled, "image"},
           {"icon", keyed, "image"},
           {"textbox", secure_input, "password-input"},
           {"searchbox", single_input, "search-input"},
           {"searchbox", secure_input, "password-input"},
           {"group", multi_input, "multiline-text-input"},
           {"group", single_input, "text-input"},
           {"textbox", keyed, "group"},
           {"searchbox", keyed, "group"},
           {"separator", pressable, "splitter"},
           {"sidebar-grip", pressable, "splitter"},
           {"presentation", pressable, "none"},
           {"none", labelled, "none"},
           {"unknown", none, "group"},                      // the fallback never gives none
           {"unknown", text, "label"},
           {"unknown", viewport, "scroll-view"},
           {"unknown", keyed_image, "image"},
           {"unknown", image, "group"},
           {"group", image, "none"},
           {"group", keyed_image, "image"},
           {"group", text, "label"},
           {"group", viewport, "scroll-view"},
           {"group", labelled, "group"},
       })
    EXPECT_EQ(shown(roles::map(c.string, c.facts)), c.role) << c.string;
}

using Json = nlohmann::ordered_json;

// Fields other than role and children keep their defaults, so the exact dumps below contain just
// the keys a test has set.
Node with_role(Role role, std::vector<NodeId> children = {}) {
  Node n;
  n.role = role;
  n.children = std::move(children);
  return n;
}

TEST(AccessibilityDump, EmptyUpdateIsNullAndTheRootIsNeverFocused) {
  // An update without tree information names no root, so there is nothing to start from and the
  // dump is null.
  EXPECT_TRUE(dump::json(TreeUpdate{}).is_null());
  TreeUpdate u;
  u.nodes.emplace_back(1, with_role(Role::Window));
  u.tree = TreeInfo{1, "Vorn", "0.0.1"};
  // The focus is on the root itself, yet the expected dump has no `states` entry.
  u.focus = 1;
  EXPECT_EQ(dump::json(u).dump(), R"({"role":"window"})");
  u.tree = TreeInfo{7, "", ""};  // a root that is not there
  EXPECT_TRUE(dump::json(u).is_null());
}

// The dump walks from the root through `children`, so `kids[0]` to `kids[5]` follow the order of
// the root's child list and not the order in which nodes are added.
TEST(AccessibilityDump, NamesValuesNumbersAndStates) {
  TreeUpdate u;
  u.tree = TreeInfo{1, "Vorn", "0.0.1"};
  u.focus = 0x20000;
  u.nodes.emplace_back(1, with_role(Role::Window, {0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000}));
  u.nodes.emplace_back(0x10000, with_role(Role::Button, {0x11000, 0x12000, 0x13000}));
  // The button has no label of its own. Its name is gathered from the labels below it and joined
  // by a space, giving `OK Cancel`; the text run between them adds nothing.
  Node ok = with_role(Role::Label), cancel = with_role(Role::Label), text_run = with_role(Role::TextRun);
  ok.value = "OK";
  cancel.value = "Cancel";
  text_run.value = "never dumped";
  u.nodes.emplace_back(0x11000, ok);
  u.nodes.emplace_back(0x12000, text_run);
  u.nodes.emplace_back(0x13000, cancel);
  Node hello = with_role(Role::Label);
  hello.value = "Hello";
  u.nodes.emplace_back(0x20000, hello);
  Node heading = with_role(Role::Heading);
  // Level and position are counted from 0 in the model and written from 1, so both zeros come out
  // as 1. The set size is a count and stays 3.
  heading.level = 0;
  heading.position_in_set = 0;
  heading.size_of_set = 3;
  u.nodes.emplace_back(0x30000, heading);
  Node box = with_role(Role::Group);
  // Bounds are written as x, y, width and height in tenths. The values of 12.25 are exact ties and
  // round away from zero, to 12.3 and -12.3, and the width of 0.04 becomes 0.0.
  box.bounds = Rect{12.25, -12.25, 12.25 + 0.04, -12.25 + 1};
  box.actions = 0;
  box.add(Action::ScrollLeft);
  // Both scroll actions are added, and the dump lists `scroll-left` alone.
  box.add(Action::ScrollRight);
  u.nodes.emplace_back(0x40000, box);
  Node list = with_role(Role::ListBox);
  // The active option is in the update, but no node lists it as a child. The dump does not reach
  // it and writes null in place of a reference.
  list.active_descendant = 0x51000;
  u.nodes.emplace_back(0x50000, list);
  u.nodes.emplace_back(0x51000, with_role(Role::ListBoxOption));
  Node slider = with_role(Role::Slider);
  slider.numeric_value = 5;
  slider.min_numeric_value = 0;
  // JSON has no infinity, so the maximum is written as null, like the last entry of the range, for
  // which nothing is set.
  slider.max_numeric_value = std::numeric_limits<double>::infinity();
  slider.toggled = Toggled::Mixed;
  slider.expanded = false;
  // The states come out in a fixed order and not in the order set here: the two flags are split,
  // with `disabled` first and `clips` last.
  slider.flags = flag::kDisabled | flag::kClipsChildren;
  slider.live = Live::Polite;
  u.nodes.emplace_back(0x60000, slider);
  const Json j = dump::json(u);
  const Json& kids = j["children"];
  EXPECT_EQ(kids[0]["name"], "OK Cancel");
  EXPECT_EQ(kids[0]["children"].size(), 2u) << "text runs are left out";
  EXPECT_EQ(kids[1].dump(), R"({"role":"label","name":"Hello","states":["focused"]})");
  EXPECT_EQ(kids[2].dump(), R"({"role":"heading","level":1,"position":1,"setSize":3})");
  EXPECT_EQ(kids[3].dump(), R"({"role":"group","actions":["scroll-left"],"bounds":[12.3,-12.3,0.0,1.0]})");
  EXPECT_EQ(kids[4].dump(), R"({"role":"list-box","activeDescendant":null})");
  EXPECT_EQ(kids[5].dump(),
            R"({"role":"slider","range":[5.0,0.0,null,null],"states":["disabled","mixed","collapsed","live-polite","clips"]})");
}

TEST(AccessibilityDump, AScrolledViewportMovesItsChildrenBack) {
  TreeUpdate u;
  u.nodes.emplace_back(1, with_role(Role::Window, {0x10000}));
  Node view = with_role(Role::ScrollView, {0x20000});
  // The translation of -120 takes the viewport's stored top from 120 back to 0 and the row's top
  // from 320 to 200. Sizes are differences of two edges and are not changed by it.
  view.transform = Affine{1, 0, 0, 1, 0, -120};
  view.bounds = Rect{0, 120, 100, 220};  // stored shifted by the scroll
  view.scroll_y = 120;
  view.scroll_y_max = 300;
  u.nodes.emplace_back(0x10000, view);
  Node row = with_role(Role::Row);
  row.bounds = Rect{0, 320, 100, 340};
  u.nodes.emplace_back(0x20000, row);
  const Json j = dump::json(u)["children"][0];
  EXPECT_EQ(j["bounds"].dump(), "[0.0,0.0,100.0,100.0]");
  // The entries are 0.0, the offset 120 and the maximum 300; the first is written although no
  // horizontal scroll is set.
  EXPECT_EQ(j["scroll"].dump(), "[0.0,120.0,300.0]");
  EXPECT_EQ(j["children"][0]["bounds"].dump(), "[0.0,200.0,100.0,20.0]");
}

}  // namespace
}  // namespace vorn::a11y
