// The action queue: arrival stamps, coalescing of reports, drag-end ordering, and that every
// kind of action can be built, queued and released without being run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/src/services/input_facts/time.h"
#include "vorn/src/engine/runtime/action.h"

namespace vorn::runtime::action {
namespace {

using namespace std::chrono_literals;

// One of each of the 37 kinds, each owning something where it can.
std::vector<Action> one_of_each() {
  // The push order must follow the order of the variant's alternatives, because the first test
  // compares each action's index() with its position. A new kind goes in at its own place, and the
  // count of 37 and the fixed positions 16 and 25 in that test change with it.
  std::vector<Action> all;
  all.push_back(WindowFocus{true});
  all.push_back(Physical{physical_dispatch::Fallback{physical_dispatch::Unhandled{}, edit::keys::KeyEvent::text("w"), 8},
                         input::physical_input::KeyChange{{}, true, false, 22}});
  all.push_back(FocusPress{"a"});
  all.push_back(FocusHover{"a"});
  all.push_back(Dismiss{"modal"});
  all.push_back(PointerMove{"a", {1, 2}, {3, 4}});
  all.push_back(Hover{"a"});
  all.push_back(HoverChange{"a", true});
  // Being static, the selection is created once and shared by every call. The first test calls
  // this function twice and compares the two lists, so both SelectionChange actions hold the same
  // pointer and match even where pointers are compared by address.
  static const auto selection = std::make_shared<const selectable::text_selection::TextSelection>();
  all.push_back(SelectionChange{"a", {selection, false, true}});
  all.push_back(ScrollAtEnd{"a", true});
  all.push_back(ScrollNearEnd{"a", true});
  all.push_back(VisibleRows{"a", {0, 5}});
  all.push_back(LayoutTx{"a", {0, 0, 10, 10}});
  all.push_back(Layout{"a", {0, 0, 10, 10}});
  all.push_back(DrawnLayout{"a", {0, 0, 10, 10}, true});
  all.push_back(Visible{"a", true});
  all.push_back(Press{"a", {0, 0}});
  all.push_back(DoublePress{"a"});
  all.push_back(Link{"a", 1});
  all.push_back(LinkSecondary{"a", 1, {2, 3}});
  all.push_back(SecondaryPress{"a", {1, 2}, {3, 4}});
  all.push_back(Drag{{"a", el::Drag{}, {0, 0}}});
  all.push_back(DragRepeat{{"a", el::Drag{}, {0, 0}}});
  all.push_back(DragStart{"a"});
  all.push_back(DragEnd{"a", DragOutcome::Copied});
  all.push_back(Files{drop_dispatch::file_event::Dropped{{"a.txt"}, Point{1, 2}}});
  all.push_back(Key{edit::keys::KeyEvent::text("k"), false, false});
  all.push_back(KeyUp{edit::keys::KeyEvent::text("k")});
  all.push_back(Wheel{{"a", "b"}, {}, 7});
  all.push_back(Gesture{{"a"}, 2});
  all.push_back(Ime{edit::ime::Commit{SecretBuffer("typed")}});
  all.push_back(Paste{clipboard::content::ClipboardContent::of("p"), clipboard::purpose::Field{"a"}});
  all.push_back(ClipboardReply{clipboard::content::ClipboardContent::of("r"), 4});
  all.push_back(FileDialog{std::optional<std::string>("/tmp/x"), 1});
  all.push_back(InputPointer{"a", {1, 2}});
  all.push_back(Blur{});
  all.push_back(A11y{{"a", a11y_actions::act::SetValue{"v"}}});
  return all;
}

TEST(ActionQueue, EveryKindIsBuiltQueuedAndReleasedUnrun) {
  const std::vector<Action> all = one_of_each();
  // Stops the test on a wrong count, since the fixed positions read below would otherwise run past
  // the end.
  ASSERT_EQ(all.size(), 37u);
  std::vector<std::string> names;
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].index(), i) << "one of each, in order";
    names.push_back(name(all[i]));
  }
  EXPECT_EQ(names.front(), "WindowFocus");
  EXPECT_EQ(names[16], "Press");
  EXPECT_EQ(names[25], "Files");
  EXPECT_EQ(names.back(), "A11y");
  {
    ActionQueue queue;
    // A second, separately built list goes into the queue, so the first one stays intact to
    // compare against.
    queue.extend(one_of_each());
    EXPECT_EQ(queue.entries.size(), 37u);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(queue.entries[i].action, all[i]);
  }  // a window closing with queued actions releases them all
}

TEST(ActionQueue, PushStampsTheArrivalCurrentAtThatMoment) {
  ActionQueue queue;
  // The ten-second offset keeps t0 distinct from a default-constructed Instant.
  const input::time::Instant t0 = input::time::Instant{} + 10s;
  queue.push(Blur{});
  {
    // The stamp is current only while this object lives. The push before the block gets no stamp,
    // and the one inside gets t0.
    const input::time::Scope running = input::time::scope(t0);
    queue.push(Blur{});  // a handler's action carries the stamp of the input it handles
  }
  // The scope has already ended here, so t0 + 1s can only come from the entry itself.
  queue.push_queued({Blur{}, t0 + 1s});  // kept as it is
  ASSERT_EQ(queue.entries.size(), 3u);
  EXPECT_EQ(queue.entries[0].at, std::nullopt);
  EXPECT_EQ(queue.entries[1].at, t0);
  EXPECT_EQ(queue.entries[2].at, t0 + 1s);
}

TEST(ActionQueue, ReportsCoalescePerElementAndKind) {
  ActionQueue queue;
  queue.push(Visible{"a", true});
  queue.push(Visible{"b", true});
  queue.push(LayoutTx{"a", {1}});
  queue.push(Visible{"a", false});
  // Takes out both queued Visible reports for "a", the first and the fourth entry, and leaves
  // Visible for "b" and LayoutTx for "a" alone. The report pushed next therefore lands behind
  // LayoutTx {1} and does not take over an old place.
  queue.coalesce<Visible>("a");
  queue.push(Visible{"a", true});
  queue.push(LayoutTx{"a", {2}});  // never coalesced: every move reaches the handler
  std::vector<Action> got;
  for (const Queued& q : queue.entries) got.push_back(q.action);
  EXPECT_EQ(got, (std::vector<Action>{Visible{"b", true}, LayoutTx{"a", {1}}, Visible{"a", true}, LayoutTx{"a", {2}}}));
}

TEST(ActionQueue, PrependRemoveAndRetainKeepOrder) {
  ActionQueue queue;
  queue.extend({FocusPress{"c"}, FocusPress{"d"}});
  // The queue now reads a, b, c, d: the prepended pair keeps its own order. remove(1) then returns
  // b and closes the gap.
  queue.prepend({{FocusPress{"a"}, std::nullopt}, {FocusPress{"b"}, std::nullopt}});
  EXPECT_EQ(queue.remove(1).action, Action(FocusPress{"b"}));
  // Entries for which the predicate is true stay. std::get throws on any other kind, so this queue
  // may hold FocusPress only.
  queue.retain([](const Queued& q) { return std::get<FocusPress>(q.action).key != "c"; });
  std::vector<Action> got;
  for (const Queued& q : queue.entries) got.push_back(q.action);
  EXPECT_EQ(got, (std::vector<Action>{FocusPress{"a"}, FocusPress{"d"}}));
}

TEST(ActionQueue, DragEndsGoToTheOldestDragOutInFlight) {
  using Outcomes = std::vector<std::pair<std::string, DragOutcome>>;
  struct Case {
    const char* name;
    std::vector<Action> queued;
    Outcomes reported;
    // Drags out that have started but not ended, before and after the call. A DragStart adds one
    // and an end takes one away, never going below zero. In the last case an end for A makes 3
    // into 2, then the start of C brings it back to 3.
    size_t in_flight, in_flight_after;
    std::vector<Action> result;
  };
  for (const Case& c : std::vector<Case>{
           {"an outcome lands before the next start",
            {DragStart{"A"}, DragStart{"B"}}, {{"A", DragOutcome::Copied}}, 0, 1,
            {DragStart{"A"}, DragEnd{"A", DragOutcome::Copied}, DragStart{"B"}}},
           {"outcomes without a start go at the end",
            {Press{"x"}}, {{"A", DragOutcome::Moved}, {"B", DragOutcome::Linked}}, 2, 0,
            {Press{"x"}, DragEnd{"A", DragOutcome::Moved}, DragEnd{"B", DragOutcome::Linked}}},
           {"a queued end with nothing in flight stays at zero", {DragEnd{"A"}}, {}, 0, 0, {DragEnd{"A"}}},
           {"too few outcomes: the rest stay in flight",
            {DragStart{"C"}}, {{"A", DragOutcome::Copied}}, 3, 3,
            {DragEnd{"A", DragOutcome::Copied}, DragStart{"C"}}}}) {
    SCOPED_TRACE(c.name);
    std::vector<Queued> taken;
    // Every queued action gets a stamp, so an entry without one in the output must have been
    // inserted by order_drag_ends.
    for (const Action& a : c.queued) taken.push_back({a, input::time::Instant{} + 1s});
    // A mutable copy, because order_drag_ends updates the count in place and the case is const.
    size_t in_flight = c.in_flight;
    const std::vector<Queued> out = order_drag_ends(std::move(taken), c.reported, in_flight);
    std::vector<Action> got;
    for (const Queued& q : out) {
      got.push_back(q.action);
      // Leaves out an end that was itself queued, as in the third case, since it keeps the stamp
      // given above.
      if (q.action.index() == kDragEnd && !c.queued.empty() && q.action != c.queued.front()) {
        EXPECT_EQ(q.at, std::nullopt) << "inserted ends carry no stamp";
      }
    }
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(in_flight, c.in_flight_after);
  }
}

}  // namespace
}  // namespace vorn::runtime::action
