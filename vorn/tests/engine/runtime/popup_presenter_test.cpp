// The pop-up presenter: a menu is only scheduled while the frame runs, its answer is collected on
// a later drain, and a window going away dismisses everything queued.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/src/window/popup_menu/presenter.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using popup_menu::PopupAnchor;
using popup_menu::PopupMenu;

// Runs the presenter against scripted native pop-ups in the order a host would: open, run, answer.
// ask() latches a request on the runtime, open() schedules the front one with `native`, run_next()
// plays the next scripted outcome, and answer() passes it to the request's callback, which writes
// to `picked`. The tests and the presenter share `native`, so a script or a refusal has to be set
// there before the step that reads it.
struct PresenterFixture {
  test::DispatchWindow w;
  std::shared_ptr<popup_menu::ScriptedPopups> native = std::make_shared<popup_menu::ScriptedPopups>();
  int wakes = 0;
  // Members are initialised in declaration order, so `native` must stay above this line. The wake
  // callback keeps `this`, which ties the presenter to this one fixture object.
  popup_menu::Presenter presenter{native, [this] { ++wakes; }};
  std::vector<std::string> picked;

  // Queues a menu of items "a" and "b" (b disabled) at `anchor`; `again` re-asks from the callback.
  void ask(PopupAnchor anchor, bool again = false) {
    el::tx::Tx tx = w.rt->transaction();
    PopupMenu menu = PopupMenu::picker({{"a", "A"}, {"b", "B"}}, "a");
    std::get<popup_menu::Item>(menu.items[1]).enabled = false;
    tx.popup_menu(std::move(menu), anchor,
                  el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
                      [this, anchor, again](states::States&, const std::optional<std::string>& id, el::tx::Tx& t) {
                        picked.push_back(id.value_or("(none)"));
                        // The follow-up goes into the Tx handed to the callback, since the outer
                        // one was latched before any answer could arrive.
                        if (again)
                          t.popup_menu(PopupMenu::picker({{"a", "A"}}, "a"), anchor,
                                       el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
                                           [this](states::States&, const std::optional<std::string>&, el::tx::Tx&) {
                                             picked.push_back("again");
                                           }));
                      }));
    w.rt->latch_requests(tx);
  }
};

const PopupAnchor kPoint = PopupAnchor::Point{12, 30};

TEST(PopupPresenter, APickIsCollectedOnTheDrainAfterThePopUpRan) {
  PresenterFixture f;
  f.ask(kPoint);
  f.ask(kPoint);
  f.native->script = {{"a"}, {std::nullopt}};
  EXPECT_TRUE(f.presenter.open(*f.w.rt, true, true));
  EXPECT_FALSE(f.presenter.answer(*f.w.rt)) << "scheduled, not yet shown";
  EXPECT_FALSE(f.presenter.open(*f.w.rt, true, true)) << "one menu at a time";
  ASSERT_TRUE(f.native->run_next());
  EXPECT_EQ(f.wakes, 1);
  EXPECT_TRUE(f.presenter.answer(*f.w.rt));
  EXPECT_EQ(f.picked, std::vector<std::string>{"a"});
  ASSERT_EQ(f.native->shown.size(), 1u);
  EXPECT_EQ(f.native->shown[0].location, (std::array<float, 2>{12, 30}));
  // A point has no width to match, so the menu gets no minimum; a keyed anchor passes on the width
  // of its box.
  EXPECT_EQ(f.native->shown[0].min_width, 0);

  // The second request follows only now, and the window hides before its pop-up runs.
  EXPECT_TRUE(f.presenter.open(*f.w.rt, true, true));
  // With false the pop-up ends unshown, yet the request still gets its one answer, an empty pick.
  ASSERT_TRUE(f.native->run_next(false));
  EXPECT_TRUE(f.presenter.answer(*f.w.rt));
  EXPECT_EQ(f.picked, (std::vector<std::string>{"a", "(none)"}));
  EXPECT_EQ(f.native->shown.size(), 1u) << "nothing was shown over a hidden window";
}

TEST(PopupPresenter, RequestsWhileNotShownOrRefusedAreDismissed) {
  PresenterFixture f;
  f.ask(kPoint);
  // With the window not shown, the dismissal happens inside open(): the callback has run by the
  // time it returns, with no answer() call.
  EXPECT_TRUE(f.presenter.open(*f.w.rt, false, false));
  EXPECT_EQ(f.picked, std::vector<std::string>{"(none)"});
  f.native->refuse = true;
  f.ask(kPoint);
  // A native side that refuses the menu ends the same way, so the request does not stay queued.
  f.presenter.open(*f.w.rt, true, true);
  EXPECT_EQ(f.picked, (std::vector<std::string>{"(none)", "(none)"}));
}

TEST(PopupPresenter, AKeyedAnchorWaitsForTheFrameOfAWaitingChange) {
  PresenterFixture f;
  f.w.add("page/more");
  f.w.rt->drawn.current = true;
  f.w.rt->drawn.boxes = {{10, 20, 30, 40}};
  f.ask("page/more");
  f.w.rt->app.dirty = true;
  // The waiting change could still move the element, so a keyed request is held back. The return
  // value is true here although no menu was scheduled, so it must not be read as "a menu is open".
  EXPECT_TRUE(f.presenter.open(*f.w.rt, true, true));
  EXPECT_TRUE(f.native->shown.empty());
  EXPECT_FALSE(f.w.rt->turn.latched.popup_open) << "nothing taken while the frame is due";
  f.w.rt->app.dirty = false;
  EXPECT_TRUE(f.presenter.open(*f.w.rt, true, true));
  f.native->script = {{"a"}};
  ASSERT_TRUE(f.native->run_next());
  ASSERT_EQ(f.native->shown.size(), 1u);
  EXPECT_EQ(f.native->shown[0].positioning, "a") << "the current choice sits on its control";
  EXPECT_EQ(f.native->shown[0].location, (std::array<float, 2>{10, 20}));
  // The box {10, 20, 30, 40} is split up: its corner gives the location and its width the minimum
  // width.
  EXPECT_EQ(f.native->shown[0].min_width, 30);
}

TEST(PopupPresenter, CancelWhileOpenClosesWithoutAPickAndRunsTheCallbackOnce) {
  PresenterFixture f;
  f.ask(kPoint);
  f.presenter.open(*f.w.rt, true, true);
  ASSERT_TRUE(f.native->open_next());
  f.presenter.cancel(*f.w.rt);
  EXPECT_EQ(f.wakes, 0) << "the closed pop-up's answer is dropped";
  // cancel() has already run the callback, so a late answer finds no request and cannot run it
  // twice.
  EXPECT_FALSE(f.presenter.answer(*f.w.rt));
  EXPECT_EQ(f.picked, std::vector<std::string>{"(none)"});
}

TEST(PopupPresenter, CallbacksThatKeepAskingAreDismissedSixtyFourTimesThenDropped) {
  PresenterFixture f;
  // 40 requests whose dismissals each ask once more make 80: 64 are dismissed, and the 16 still
  // queued are dropped with a message, their callbacks never run.
  for (int i = 0; i < 40; ++i) f.ask(kPoint, true);
  ::testing::internal::CaptureStderr();
  f.presenter.cancel(*f.w.rt);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // These are 40 "(none)" entries from the first requests and 24 "again" entries from their
  // follow-ups, which ask for nothing more.
  EXPECT_EQ(f.picked.size(), 64u);
  EXPECT_EQ(printed, "vorn: pop-up menu callbacks kept asking for menus while their window went away; dropping 16\n");
  EXPECT_TRUE(f.w.rt->turn.latched.popups.empty());
}

TEST(PopupPresenter, APickWithoutItsActionAndAPickOfADisabledItemDismiss) {
  PresenterFixture f;
  f.ask(kPoint);
  f.ask(kPoint);
  // The first entry reports "a" with the flag that stands for a missing action; the second picks
  // "b", which ask() disabled. Each reaches its callback as an empty pick and leaves its own
  // message.
  f.native->script = {{"a", true}, {"b"}};
  ::testing::internal::CaptureStderr();
  f.presenter.open(*f.w.rt, true, true);
  f.native->run_next();
  f.presenter.answer(*f.w.rt);
  f.presenter.open(*f.w.rt, true, true);
  f.native->run_next();
  f.presenter.answer(*f.w.rt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: pop-up menu reported a pick without its action\n"
            "vorn: pop-up menu item \"b\" is disabled\n");
  EXPECT_EQ(f.picked, (std::vector<std::string>{"(none)", "(none)"}));
}

}  // namespace
}  // namespace vorn::runtime
