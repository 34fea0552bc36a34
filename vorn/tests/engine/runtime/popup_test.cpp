// Pop-up menus: the queue described for tooling, anchors at elements and at points, picks into
// submenus, refused picks of disabled or unknown items.
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using popup_menu::Item;
using popup_menu::PopupMenu;

// Exercises the runtime's own queue of pop-up requests, with no native menu behind it.
// latch_requests() moves requests from a Tx into the queue, popup_json() describes the front one,
// take_popup() marks it open and works out its rectangle, and resolve_popup() answers it and lets
// the next one move up. open_popup_headless() and cancel_popups() run these steps over several
// requests. The menu built here mixes a checked item, a separator, a disabled item and a submenu,
// so one description covers each kind of entry.
PopupMenu menu_with_submenu() {
  PopupMenu inner;
  inner.items = {Item{"copy-link", "Copy Link"}};
  PopupMenu menu;
  Item off{"off", "Off"};
  off.enabled = false;
  // The two flags are enabled and checked, followed by the key equivalent; the description leaves
  // that last field out for items without one.
  Item open{"open", "Open", true, true, "⌘O"};
  // The submenu is held as a shared const menu, so `inner` has to be complete before it is moved
  // in.
  menu.items = {open, popup_menu::Separator{}, off,
                popup_menu::Submenu{"Share", std::make_shared<const PopupMenu>(std::move(inner))}};
  menu.selected = "open";
  return menu;
}

TEST(PopupMenus, TheQueueIsDescribedAndPicksAreCheckedAgainstTheFrontMenu) {
  test::DispatchWindow w;
  std::vector<std::string> picked;
  const auto ask = [&](PopupMenu menu) {
    el::tx::Tx tx = w.rt->transaction();
    tx.popup_menu(std::move(menu), "page/more",
                  el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
                      [&](states::States&, const std::optional<std::string>& id, el::tx::Tx&) {
                        picked.push_back(id.value_or("(cancel)"));
                      }));
    w.rt->latch_requests(tx);
  };
  EXPECT_EQ(w.rt->popup_json(), std::nullopt);
  ask(menu_with_submenu());
  ask(PopupMenu::picker({{"a", "A"}}, "a"));
  // Only the front menu is written out in full; the second request shows up just as "queued":1.
  // "open" stays false because nothing has taken the menu yet.
  EXPECT_EQ(w.rt->popup_json(),
            R"({"items":[{"id":"open","title":"Open","enabled":true,"checked":true,"keyEquivalent":"⌘O"},)"
            R"({"separator":true},{"id":"off","title":"Off","enabled":false,"checked":false},)"
            R"({"submenu":"Share","menu":{"items":[{"id":"copy-link","title":"Copy Link","enabled":true,"checked":false}]}}],)"
            R"("selected":"open","open":false,"anchor":{"key":"page/more"},"queued":1})");

  using Error = popup_menu::PopupMenuError;
  // Both refusals come before any accepted pick, so the first menu must still be in front when
  // "copy-link" is tried below.
  EXPECT_EQ(w.rt->resolve_popup("off"), std::unexpected(Error{Error::Kind::Disabled, "off"}));
  EXPECT_EQ(Error({Error::Kind::Disabled, "off"}).display(), "pop-up menu item \"off\" is disabled");
  EXPECT_EQ(w.rt->resolve_popup("nothing"), std::unexpected(Error{Error::Kind::NoItem, "nothing"}));
  EXPECT_TRUE(picked.empty()) << "a refused pick leaves the menu waiting";
  EXPECT_TRUE(w.rt->resolve_popup("copy-link")) << "an item inside a submenu";
  // The pick above used up the first menu, so this cancel answers the picker queued behind it, and
  // the next call finds the queue empty.
  EXPECT_TRUE(w.rt->resolve_popup(std::nullopt));
  EXPECT_EQ(w.rt->resolve_popup(std::nullopt), std::unexpected(Error{Error::Kind::NoMenu, ""}));
  EXPECT_EQ(picked, (std::vector<std::string>{"copy-link", "(cancel)"}));
}

TEST(PopupMenus, AMenuOpensAtAPaintedElementOrAtAPoint) {
  using Anchor = popup_menu::PopupAnchor;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Anchor anchor;
    std::string json_anchor;                    // as the tooling description writes it
    std::optional<std::array<float, 4>> rect;   // none: the request cannot be shown
    std::string complaint;
  };
  for (const Case& c : std::vector<Case>{
           {"an element's key", "page/more", R"({"key":"page/more"})", std::array<float, 4>{10, 20, 30, 40}, ""},
           {"a key nothing painted", "page/gone", R"({"key":"page/gone"})", std::nullopt,
            "vorn: pop-up menu: no element keyed \"page/gone\" to anchor to\n"},
           {"a point", Anchor::Point{12.5f, 40}, R"({"x":12.5,"y":40.0})", std::array<float, 4>{12.5f, 40, 0, 0}, ""},
           {"a point at the origin", Anchor::Point{}, R"({"x":0.0,"y":0.0})", std::array<float, 4>{0, 0, 0, 0}, ""},
           {"a point that is not one", Anchor::Point{nan, 3}, R"({"x":null,"y":3.0})", std::nullopt,
            "vorn: pop-up menu: no finite point to anchor to\n"}}) {
    SCOPED_TRACE(c.name);
    test::DispatchWindow w;
    w.add("page/more");
    // The drawn boxes are filled in by hand in place of a paint pass; "page/gone" has no element,
    // so its lookup has to fail.
    w.rt->drawn.current = true;
    w.rt->drawn.boxes = {{10, 20, 30, 40}};
    std::vector<std::string> picked;
    el::tx::Tx tx = w.rt->transaction();
    tx.popup_menu(PopupMenu::picker({{"a", "A"}}, "a"), c.anchor,
                  el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
                      [&](states::States&, const std::optional<std::string>& id, el::tx::Tx&) {
                        picked.push_back(id.value_or("(cancel)"));
                      }));
    w.rt->latch_requests(tx);
    // The front request does not count as queued, so a single request gives 0. The same tail is
    // checked before and after taking, where only "open" may change.
    const std::string tail = R"(,"anchor":)" + c.json_anchor + R"(,"queued":0})";
    EXPECT_TRUE(w.rt->popup_json().value_or("").ends_with(R"("open":false)" + tail)) << *w.rt->popup_json();

    ::testing::internal::CaptureStderr();
    // The result has two layers: the outer one says that a request was taken, the inner one that
    // it has a place. An element gives its drawn box, a point a rectangle without size, as in
    // {12.5, 40, 0, 0}.
    const auto taken = w.rt->take_popup();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.complaint);
    ASSERT_TRUE(taken.has_value()) << "the front request is always taken";
    EXPECT_EQ(taken->has_value(), c.rect.has_value());
    if (c.rect && *taken) {
      EXPECT_EQ((*taken)->rect, *c.rect);
      EXPECT_EQ((*taken)->anchor, c.anchor);
      EXPECT_EQ(w.rt->tracing.log, std::vector<std::string>{"popup-menu:open"});
    }
    // A request that could not be placed is marked open as well, so whoever took it still has to
    // resolve it; the cases without a rectangle do so with an empty pick.
    EXPECT_TRUE(w.rt->popup_json().value_or("").ends_with(R"("open":true)" + tail));
    EXPECT_TRUE(w.rt->resolve_popup(c.rect ? std::optional<std::string>("a") : std::nullopt));
    EXPECT_EQ(picked, std::vector<std::string>{c.rect ? "a" : "(cancel)"});
  }
}

TEST(PopupMenus, TheHeadlessPresenterOpensAPointMenuAndCancelsOneItCannotPlace) {
  test::DispatchWindow w;
  std::vector<std::string> picked;
  el::tx::Tx tx = w.rt->transaction();
  const auto answer = [&] {
    return el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
        [&](states::States&, const std::optional<std::string>& id, el::tx::Tx&) { picked.push_back(id.value_or("(cancel)")); });
  };
  // Infinity is refused just as NaN is, while the negative x is not the reason: the next request
  // has -5 too and opens.
  tx.popup_menu(PopupMenu::picker({{"a", "A"}}, "a"), popup_menu::PopupAnchor::Point{-5, std::numeric_limits<float>::infinity()}, answer());
  tx.popup_menu(PopupMenu::picker({{"b", "B"}}, "b"), popup_menu::PopupAnchor::Point{-5, 7}, answer());
  w.rt->latch_requests(tx);
  ::testing::internal::CaptureStderr();
  // One call deals with both requests: it cancels the one without a place and goes on until a menu
  // opens.
  w.rt->open_popup_headless();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vorn: pop-up menu: no finite point to anchor to\n");
  EXPECT_EQ(picked, std::vector<std::string>{"(cancel)"});
  EXPECT_TRUE(w.rt->popup_json().value_or("").ends_with(R"("open":true,"anchor":{"x":-5.0,"y":7.0},"queued":0})"));
  EXPECT_TRUE(w.rt->resolve_popup("b"));
  EXPECT_EQ(picked, (std::vector<std::string>{"(cancel)", "b"}));
}

TEST(PopupMenus, AMenuWithRepeatedIdsCannotBeShown) {
  PopupMenu menu;
  // The repeat sits one level down, because resolve_popup() gets a bare id with no path and
  // searches submenus too. Ids therefore have to be unique across the whole tree.
  menu.items = {Item{"a", "A"}, popup_menu::Submenu{"More", std::make_shared<const PopupMenu>(PopupMenu{{Item{"a", "Again"}}})}};
  EXPECT_EQ(menu.fault(), "duplicate item id \"a\"");
  const PopupMenu empty_id{{Item{"", "Empty"}}};
  EXPECT_EQ(empty_id.fault(), "an item has an empty id");
  // A separator carries no id and counts neither as empty nor as a duplicate.
  EXPECT_EQ(menu_with_submenu().fault(), std::nullopt);
}

}  // namespace
}  // namespace vorn::runtime

namespace vorn::runtime {
namespace {

TEST(PopupMenus, ClosingCancelsEveryMenuAndCutsOffCallbacksThatKeepAsking) {
  test::DispatchWindow w;
  int cancels = 0;
  // A std::function can be named inside its own body, which a lambda held by auto cannot. The
  // callbacks refer to it by reference, so it has to live until the last one has run.
  std::function<void(el::tx::Tx&)> ask = [&](el::tx::Tx& tx) {
    tx.popup_menu(popup_menu::PopupMenu::picker({{"a", "A"}}, "a"), "page",
                  el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
                      [&](states::States&, const std::optional<std::string>& id, el::tx::Tx& again) {
                        if (!id) ++cancels;
                        ask(again);  // asks for another menu from every answer
                      }));
  };
  el::tx::Tx tx = w.rt->transaction();
  ask(tx);
  w.rt->latch_requests(tx);
  ::testing::internal::CaptureStderr();
  // Each cancel queues one new request, so the queue never runs empty by itself. After 64 answers
  // the request made by the last of them is still waiting, which is the 1 in the message.
  w.rt->cancel_popups();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: pop-up menu callbacks kept asking for menus while their window went away; dropping 1\n");
  EXPECT_EQ(cancels, 64);
  EXPECT_TRUE(w.rt->turn.latched.popups.empty());
  EXPECT_FALSE(w.rt->turn.latched.popup_open);
}

}  // namespace
}  // namespace vorn::runtime
