// Menu declarations: validation, how a pick finds its item, and the guard that attaches a
// window runtime to them.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/app/builder/native_menu_guard.h"

namespace vorn::native_menu {
namespace {

// Handlers append to seen in the order they run, so an unchanged vector shows that a pick ran
// nothing.
struct MenuModel {
  std::vector<std::string> seen;
};
using Item = MenuItem<MenuModel>;

// The handler captures its own copy of id and records that, not the title, so a test that picks by
// title still sees which item ran.
Item item(std::string id, std::string title) {
  return {id, std::move(title), [id](MenuModel& m, el::tx::Tx&) { m.seen.push_back(id); }};
}
Item separator() {
  // Id and title stay blank here, which validation refuses in an ordinary item; the separator flag
  // is what exempts it.
  Item s = item("", "");
  s.separator = true;
  return s;
}

TEST(MenuDeclarations, Validation) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::string error;  // empty: valid
  };
  // Ids are compared exactly, so "x" and " x" are two ids, yet an id or menu title made of spaces
  // alone counts as empty.
  const Case cases[] = {
      {"two items", {item("a", "A"), item("b", "B").menu("File")}, ""},
      {"duplicate id", {item("x", "A"), item("x", "B")}, "invalid menu: duplicate id x"},
      {"ids differing by spaces", {item("x", "A"), item(" x", "B")}, ""},
      {"id of spaces", {item("  ", "A")}, "invalid menu: empty id or title"},
      {"empty title", {item("a", "")}, "invalid menu: empty id or title"},
      {"blank separator", {separator(), item("a", "A")}, ""},
      {"blank menu title", {item("a", "A").menu(" ")}, "invalid menu: empty menu title"},
  };
  for (const Case& c : cases) {
    auto valid = validate(c.items);
    // A valid list is turned into an empty string, so one field of the table covers both outcomes.
    EXPECT_EQ(valid ? "" : valid.error().display(), c.error) << c.name;
  }
}

TEST(MenuDeclarations, LookupPrefersIdsAndRefusesWhatItCannotPick) {
  State<MenuModel> state;
  // The table below relies on this order: new is 0, settings 1, a 2, b 3, the separator 4, c 5 and
  // off 6. The separator has an empty id and title, yet looking up "" must not pick it.
  for (Item i : {item("new", "Settings…"), item("settings", "Settings…"), item("a", "Twin"), item("b", "Twin"),
                 separator(), item("c", "settings"), item("off", "Off")}) {
    state.add(std::move(i));
  }
  // This disables "off", so that item has to stay last in the list above.
  state.items.back().enabled = false;
  struct Case {
    std::string text;
    std::string want;  // an index, or the error text
  };
  const Case cases[] = {
      {"settings", "1"},  // the id of one item and the title of another
      {"Twin", "ambiguous menu title: Twin; use its id"},
      {"b", "3"},
      {"Settings…", "ambiguous menu title: Settings…; use its id"},
      {"", "unknown menu item: "},
      {"off", "menu item is disabled: off"},
      {"Off", "menu item is disabled: Off"},
      {"quit", "unknown menu item: quit"},
  };
  EXPECT_EQ(lookup(state, "new").error().display(), "the menu's app is not running");
  // Until this is set even a known id answers that the app is not running, which would hide the
  // other errors in the table.
  state.attached = true;
  for (const Case& c : cases) {
    auto found = lookup(state, c.text);
    EXPECT_EQ(found ? std::to_string(*found) : found.error().display(), c.want) << c.text;
  }
}

TEST(MenuDeclarations, PicksRunThroughTheGuardAndStalePicksDoNothing) {
  auto shared = std::make_shared<app::Shared<MenuModel>>();
  app::AppHandle<MenuModel> handle(shared);
  shared->with_menu([](State<MenuModel>& s) {
    s.add(item("new", "New Check"));
    s.add(item("settings", "Settings…"));
  });
  EXPECT_EQ(enqueue(handle, "new", std::nullopt).error().display(), "the menu's app is not running");

  MenuModel model;
  const auto drain = [&] {
    shared->drain([&](app::Update<MenuModel>& update) {
      el::tx::Tx tx;
      return update(model, tx);
    });
  };
  {
    auto guard = Guard<MenuModel>::attach(handle, true);
    // Each add raises the generation by one, so two declarations give 2.
    EXPECT_EQ(guard.last_generation(), 2u);
    // Without an explicit generation the pick is tied to the one current when it is queued. The
    // title works here because one item alone carries it.
    ASSERT_TRUE(enqueue(handle, "Settings…", std::nullopt));
    ASSERT_TRUE(enqueue(handle, "new", 1));  // built from older declarations: dropped
    drain();
    EXPECT_EQ(model.seen, (std::vector<std::string>{"settings"}));

    // A declaration made while a pick waits makes the pick run nothing.
    ASSERT_TRUE(enqueue(handle, "new", std::nullopt));
    // The add moves the generation from 2 to 3 after the pick was queued, so at the drain the two
    // no longer match.
    shared->with_menu([](State<MenuModel>& s) { s.add(item("help", "Help")); });
    drain();
    EXPECT_EQ(model.seen, (std::vector<std::string>{"settings"}));
    guard.drain();
    EXPECT_EQ(guard.last_generation(), 3u);
  }
  // The dropped guard detached; the declarations stay for a host started again.
  shared->with_menu([](State<MenuModel>& s) {
    EXPECT_FALSE(s.attached);
    EXPECT_EQ(s.items.size(), 3u);
    EXPECT_EQ(s.generation, 3u);
  });

  // Invalid declarations at attach are all removed and the error kept.
  shared->with_menu([](State<MenuModel>& s) {
    s.add(item("x", "A"));
    s.add(item("x", "B"));
  });
  auto guard = Guard<MenuModel>::attach(handle, true);
  shared->with_menu([](State<MenuModel>& s) {
    // The three valid items declared earlier go too, not just the pair sharing an id.
    EXPECT_TRUE(s.items.empty());
    // ASSERT_EQ leaves this lambda on a mismatch, so errors[0] is not read from an empty list.
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_EQ(s.errors[0].display(), "invalid menu: duplicate id x");
  });
}

}  // namespace
}  // namespace vorn::native_menu
