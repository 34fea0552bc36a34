/*
 * Checks Live::nav, which turns a key and the region holding the keyboard into an answer: a
 * request, a move to another region, a step in the side column, a swallowed key or one passed on.
 * The tests compare that answer and don't apply it. nav_live supplies an open playground with item
 * 0 selected, and the rows noted above it are what the arrow keys walk through.
 */
#include <gtest/gtest.h>

#include "vorn/src/view/playground/live.h"

namespace vorn::playground::live {
namespace {

using edit::keys::KeyEvent;
namespace key = edit::keys::key;

struct NavModel {
  int unused = 0;
};

struct NavScene {
  std::string name;
  std::function<void(NavModel&)> apply;
};

struct NavSpec {
  std::function<NavModel()> init = [] { return NavModel{}; };
  std::vector<NavScene> scenes;
  std::function<bool(NavModel&, el::tx::Tx&, double)> poll;
};

// Rows: 0 "cards", 1 item 0, 2 item 1, 3 "home", 4 item 2, 5 "Scenes", 6 item 3.
std::unique_ptr<Live<NavModel>> nav_live() {
  NavSpec spec;
  // The scenes have no apply and the variants and triggers no function, since nav needs just their
  // names, keys and numbers.
  for (const char* name : {"cards/plain", "cards/shadow", "home/Lessons", "home"}) spec.scenes.push_back({name, {}});
  Playground<NavModel> declaration;
  declaration.variant("cards/plain", "A", {}).variant("cards/plain", "B", {});
  // The key 3 could also mean a third variant. "cards/plain" has two, so the digit is left for the
  // trigger.
  declaration.trigger("cards/plain", U'x', "X", {}).trigger("cards/plain", U'3', "Three", {});
  auto live = Live<NavModel>::make(std::move(declaration), spec, true);
  NavModel app;
  live->requests.push_back({Request::Open{}});
  // Open has to be applied before the keys are tried: it makes item 0 the staged selection whose
  // triggers and variants nav consults.
  live->apply(app, 0);
  return live;
}

KeyEvent nav_key(edit::keys::Key k, bool shift = false, bool cmd = false, bool alt = false) {
  KeyEvent event{std::move(k)};
  event.shift = shift;
  event.cmd = cmd;
  event.alt = alt;
  return event;
}

// These overloads wrap a request in the two layers of variant that nav returns, which keeps the
// tables readable.
Nav nav_request(Request::Select r) { return Nav{Nav::Request{Request{r}}}; }
Nav nav_request(Request::SelectGroup r) { return Nav{Nav::Request{Request{std::move(r)}}}; }
Nav nav_request(Request::Fold r) { return Nav{Nav::Request{Request{std::move(r)}}}; }

TEST(Nav, ListRegion) {
  struct Case {
    const char* what;
    std::optional<std::string> group;  // the selected group, else item 0 is selected
    KeyEvent event;
    Nav answer;
    std::string filter = "";
  };
  // Up and Down stop at headers and wrap round: Up from "cards", the first row, goes to item 3.
  // The letters j and k visit items alone, so k from item 0 skips the header and wraps to item 3.
  // With Cmd the target is the first or last item, not the first row. While a filter is typed, Up
  // at the top goes to the filter instead of wrapping.
  const Case cases[] = {
      {"r", {}, KeyEvent::text("r"), Nav{Nav::Request{Request{Request::Replay{}}}}},
      {"R", {}, KeyEvent::text("R"), Nav{Nav::Request{Request{Request::Replay{}}}}},
      {"x", {}, KeyEvent::text("x"), Nav{Nav::Request{Request{Request::Trigger{U'x'}}}}},
      {"alt+x", {}, nav_key(key::Text{SecretBuffer("x")}, false, false, true), Nav{Nav::Pass{}}},
      {"/", {}, KeyEvent::text("/"), Nav{Nav::ToFilter{}}},
      {"Tab", {}, nav_key(key::Tab{}), Nav{Nav::ToSide{}}},
      {"Shift+Tab", {}, nav_key(key::Tab{}, true), Nav{Nav::ToStage{}}},
      {"Up to the header", {}, nav_key(key::Up{}), nav_request(Request::SelectGroup{"cards"})},
      {"Up wraps", "cards", nav_key(key::Up{}), nav_request(Request::Select{3})},
      {"Cmd+Up", "home", nav_key(key::Up{}, false, true), nav_request(Request::Select{0})},
      {"Up to the filter", {}, nav_key(key::Up{}), Nav{Nav::ToFilter{}}, "shadow"},
      {"Down", {}, nav_key(key::Down{}), nav_request(Request::Select{1})},
      {"Cmd+Down", {}, nav_key(key::Down{}, false, true), nav_request(Request::Select{3})},
      {"j", "cards", KeyEvent::text("j"), nav_request(Request::Select{0})},
      {"k", {}, KeyEvent::text("k"), nav_request(Request::Select{3})},
      {"Left on an item", {}, nav_key(key::Left{}), nav_request(Request::SelectGroup{"cards"})},
      {"Left on a group", "cards", nav_key(key::Left{}), nav_request(Request::Fold{"cards", FoldAction::Fold})},
      {"Right on an item", {}, nav_key(key::Right{}), Nav{Nav::ToSide{}}},
      {"Shift+Right on an item", {}, nav_key(key::Right{}, true), Nav{Nav::Swallow{}}},
      {"Right on an open group", "cards", nav_key(key::Right{}), nav_request(Request::Select{0})},
      {"Enter on a group", "home", nav_key(key::Enter{}), nav_request(Request::Fold{"home", FoldAction::Toggle})},
      {"Enter on an item", {}, nav_key(key::Enter{}), Nav{Nav::Swallow{}}},
      {"Cmd+Enter on an item", {}, nav_key(key::Enter{}, false, true), Nav{Nav::Pass{}}},
      {"space", {}, KeyEvent::text(" "), Nav{Nav::Pass{}}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because the group and filter set below would carry over to the
    // next one.
    auto live = nav_live();
    live->selected_group = c.group;
    live->controls.filter.replace_text(c.filter);
    EXPECT_EQ(live->nav(c.event, Region::List), c.answer) << c.what;
  }
}

TEST(Nav, LeftOnAFoldedTopGroupIsSwallowed) {
  auto live = nav_live();
  live->fold("cards", FoldAction::Fold);
  live->selected_group = "cards";
  // A top group has no parent to move to and is already folded, so the key is used up without
  // effect. Right unfolds it first; moving to its first item takes an open group.
  EXPECT_EQ(live->nav(nav_key(key::Left{}), Region::List), Nav{Nav::Swallow{}});
  EXPECT_EQ(live->nav(nav_key(key::Right{}), Region::List), nav_request(Request::Fold{"cards", FoldAction::Unfold}));
}

TEST(Nav, SideRegion) {
  // Digits count from one, so 2 asks for variant 1. Up and Down give a step of -1 or 1 without
  // naming a control, and with Cmd they are passed on.
  const std::pair<KeyEvent, Nav> cases[] = {
      {KeyEvent::text("2"), Nav{Nav::Request{Request{Request::Variant{1}}}}},
      {KeyEvent::text("3"), Nav{Nav::Request{Request{Request::Trigger{U'3'}}}}},  // only two variants
      {KeyEvent::text("r"), Nav{Nav::Request{Request{Request::Replay{}}}}},
      {nav_key(key::Left{}), Nav{Nav::ToList{}}},
      {nav_key(key::Escape{}, true), Nav{Nav::ToList{}}},
      {nav_key(key::Tab{}), Nav{Nav::ToList{}}},
      {nav_key(key::Up{}), Nav{Nav::SideStep{-1}}},
      {nav_key(key::Down{}), Nav{Nav::SideStep{1}}},
      {nav_key(key::Down{}, false, true), Nav{Nav::Pass{}}},
      {KeyEvent::text("q"), Nav{Nav::Pass{}}},
  };
  auto live = nav_live();
  for (const auto& [event, answer] : cases) EXPECT_EQ(live->nav(event, Region::Side), answer) << edit::keys::describe(event.key);
  // On the stage the same r is passed on instead of replaying, as keys there belong to the shown
  // scene.
  EXPECT_EQ(live->nav(KeyEvent::text("r"), Region::Stage), Nav{Nav::Pass{}});
}

}  // namespace
}  // namespace vorn::playground::live
