// The runtime's playground hooks: the keyboard region following focus and presses, the
// playground's stages of key routing, keys routed into the stage, handler states, and the focus
// and pointer cleanup around requests in a commit.
#include <gtest/gtest.h>

#include "vorn/src/view/playground/live.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

// A namespace of the file's own: its helpers' plain names (Host, shifted) are taken by other
// tests of the runtime that share a unity batch with it.
namespace vorn::runtime::playground_host_test {
namespace {

using edit::keys::KeyEvent;
using playground::Request;
using playground::live::Live;
using playground::live::Region;
using test::DispatchModel;
namespace key = edit::keys::key;
using RequestKind = decltype(Request::kind);

KeyEvent text_key(const char* text) { return KeyEvent{key::Text{SecretBuffer(text)}}; }
KeyEvent shifted(KeyEvent e) {
  e.shift = true;
  return e;
}

struct HostScene {
  std::string name;
  std::function<void(DispatchModel&)> apply;
};
struct HostSpec {
  std::string title = "Host";
  std::function<DispatchModel()> init = [] { return DispatchModel(); };
  std::vector<HostScene> scenes;
  std::function<bool(DispatchModel&, el::tx::Tx&, double)> poll;
};

// A window whose nodes stand for an open playground: the filter field, a list row, the stage
// with a focusable element, and the side column with two focusable elements and a slot. The
// playground has scenes "cards/plain" (staged; with a trigger 'x' whose step sends "q" to the
// stage) and "cards/shadow".
struct Host {
  test::DispatchWindow w;
  size_t filter, row, stage, on_stage, side, side_a, side_b, slot;
  Live<DispatchModel>* live = nullptr;

  Host() {
    const size_t root = w.add("playground");
    filter = w.add("playground/playground-filter", root);
    w.input(filter).edit_accessor = el::make_callback<edit::TextEdit&(states::States&)>(
        [](states::States& s) -> edit::TextEdit& { return s.get<playground::Controls>().filter; });
    row = w.add("playground/playground-item-0", root);
    w.focus(row).focusable = true;
    stage = w.add("playground/playground-stage-1", root);
    on_stage = w.add("playground/playground-stage-1/button", stage);
    w.focus(on_stage).focusable = true;
    side = w.add("playground/playground-side", root);
    slot = w.add("playground/playground-side/playground-slot-0", side);
    w.focus(slot).focusable = true;
    side_a = w.add("playground/playground-side/a", side);
    w.focus(side_a).focusable = true;
    side_b = w.add("playground/playground-side/b", side);
    w.focus(side_b).focusable = true;

    HostSpec spec;
    spec.scenes = {{"cards/plain", [](DispatchModel& m) { m.calls.push_back("staged"); }},
                   {"cards/shadow", [](DispatchModel&) {}}};
    playground::Playground<DispatchModel> declaration;
    declaration.trigger("cards/plain", U'x', "Send", [](DispatchModel&, playground::stage::Play<DispatchModel>& play) {
      play.key(text_key("q"));
    });
    auto made = Live<DispatchModel>::make(std::move(declaration), spec, true);
    live = made.get();
    w.rt->playground = std::move(made);
    w.rt->app.on_key = [](states::States& s, const KeyEvent& e, el::tx::Tx&) {
      const auto* typed = std::get_if<key::Text>(&e.key);
      s.get<DispatchModel>().calls.push_back("key fn " + std::string(typed ? typed->text.view() : "?"));
      return false;
    };
    request(Request::Open{});
  }

  void request(RequestKind kind) {
    w.rt->playground->requests.push_back({std::move(kind)});
    w.rt->leave_stage();
  }
  bool route(const KeyEvent& e, bool repeat = false) {
    el::tx::Tx tx = w.rt->transaction();
    const bool taken = w.rt->route_key(e, repeat, tx);
    queued = std::move(tx.playground_requests);
    return taken;
  }
  std::vector<Request> queued;
};

// While a playground is present the application's paste handler is the shown content's, at the
// node apply recorded; the window root's is not asked, and a recorded index past the list names
// no handler.
TEST(PlaygroundPaste, TheHandlerIsLookedUpWhereTheShownContentBegins) {
  Host h;
  Runtime& rt = *h.w.rt;
  const auto handler = [](uint8_t flags) {
    return el::PasteFn{el::make_callback<bool(states::States&, const clipboard::content::ClipboardContent&, el::tx::Tx&)>(
                           [](states::States&, const clipboard::content::ClipboardContent&, el::tx::Tx&) { return true; }),
                       flags};
  };
  h.w.handlers(0).paste = handler(0);
  h.w.handlers(h.on_stage).paste = handler(el::PasteFn::kAllForms);
  rt.focus.path.reset();
  h.live->stage_node = static_cast<uint32_t>(h.on_stage);
  EXPECT_EQ(rt.app_paste_handler(), &rt.tree.nodes[h.on_stage].handlers->paste->callback);
  EXPECT_EQ(rt.paste_forms(std::nullopt), Runtime::PasteForms::All);
  h.live->stage_node = static_cast<uint32_t>(h.row);
  EXPECT_EQ(rt.app_paste_handler(), nullptr);
  EXPECT_FALSE(rt.accepts_paste());
  h.live->stage_node = static_cast<uint32_t>(rt.tree.nodes.size());
  EXPECT_EQ(rt.app_paste_handler(), nullptr);
  EXPECT_EQ(rt.paste_forms(std::nullopt), Runtime::PasteForms::Plain);
}

TEST(PlaygroundRegion, FollowsFocusOnlyWhenFocusMoves) {
  Host h;
  Runtime& rt = *h.w.rt;
  const auto region_after_focus = [&](std::optional<std::string> path) {
    rt.focus.path = std::move(path);
    rt.sync_region();
    return h.live->region;
  };
  EXPECT_EQ(region_after_focus(rt.tree.nodes[h.side_b].path), Region::Side);
  EXPECT_EQ(region_after_focus(rt.tree.nodes[h.on_stage].path), Region::Stage);
  EXPECT_EQ(region_after_focus(rt.tree.nodes[h.row].path), Region::List);
  // A region given explicitly stays while focus does not move.
  rt.give_region(Region::Stage);
  rt.sync_region();
  EXPECT_EQ(h.live->region, Region::Stage);
  // Focus moved by hovering (a pop-up's items) leaves the region alone.
  rt.paint.hover_focus = true;
  EXPECT_EQ(region_after_focus(rt.tree.nodes[h.side_a].path), Region::Stage);
}

TEST(PlaygroundRegion, APressPicksTheColumnUnderIt) {
  Host h;
  // Window 400 wide: the columns fit at 150 and 180 (the default widths do not fit).
  const std::vector<std::pair<float, Region>> cases{
      {10, Region::List}, {150.5f, Region::List}, {151, Region::Stage}, {219, Region::Stage}, {220, Region::Side}};
  for (const auto& [x, want] : cases) {
    h.w.rt->pointer_down(x, 5);
    h.w.rt->pointer_up(x, 5);
    EXPECT_EQ(h.live->region, want) << x;
  }
  h.request(Request::Close{});
  h.w.rt->give_region(Region::Stage);
  h.w.rt->pointer_down(10, 5);
  EXPECT_EQ(h.live->region, Region::Stage) << "a closed playground keeps its region";
}

TEST(PlaygroundKeys, FilterFieldTakesDownReturnAndEscape) {
  Host h;
  Runtime& rt = *h.w.rt;
  const std::string filter = rt.tree.nodes[h.filter].path;
  rt.focus.path = filter;
  h.live->controls.filter.replace_text("shadow");
  EXPECT_TRUE(h.route(KeyEvent{key::Down{}}));
  ASSERT_EQ(h.queued.size(), 1u);
  EXPECT_EQ(h.queued[0], Request{Request::Select{1}}) << "the first shown item";
  EXPECT_FALSE(rt.focus.path);

  rt.focus.path = filter;
  EXPECT_TRUE(h.route(KeyEvent{key::Escape{}}));
  EXPECT_EQ(h.live->controls.filter.text(), "");
  EXPECT_EQ(rt.focus.path, filter) << "the first Escape only clears the text";
  EXPECT_TRUE(h.route(KeyEvent{key::Escape{}}));
  EXPECT_FALSE(rt.focus.path);

  // With shift held the key goes on to the text input as any key would: the text stays.
  h.live->controls.filter.replace_text("less");
  rt.focus.path = filter;
  h.route(shifted(KeyEvent{key::Escape{}}));
  EXPECT_EQ(h.live->controls.filter.text(), "less");
}

TEST(PlaygroundKeys, ListAndSideMovesActOnFocusAndRegion) {
  Host h;
  Runtime& rt = *h.w.rt;
  // Tab from the list focuses the side column's first focusable element.
  EXPECT_TRUE(h.route(KeyEvent{key::Tab{}}));
  EXPECT_EQ(rt.focus.path, rt.tree.nodes[h.slot].path);
  EXPECT_EQ(h.live->region, Region::Side);
  // From the slot, Tab goes back to the list.
  EXPECT_TRUE(h.route(KeyEvent{key::Tab{}}));
  EXPECT_FALSE(rt.focus.path);
  EXPECT_EQ(h.live->region, Region::List);
  // Up and Down step through the side column, wrapping.
  rt.focus.path = rt.tree.nodes[h.side_b].path;
  rt.give_region(Region::Side);
  EXPECT_TRUE(h.route(KeyEvent{key::Down{}}));
  EXPECT_EQ(rt.focus.path, rt.tree.nodes[h.slot].path);
  rt.focus.path = rt.tree.nodes[h.side_a].path;
  EXPECT_TRUE(h.route(KeyEvent{key::Up{}}));
  EXPECT_EQ(rt.focus.path, rt.tree.nodes[h.slot].path);
  // Shift+Tab in the list gives the keyboard to the stage; '/' focuses the filter.
  rt.to_list();
  EXPECT_TRUE(h.route(shifted(KeyEvent{key::Tab{}})));
  EXPECT_EQ(h.live->region, Region::Stage);
  rt.to_list();
  EXPECT_TRUE(h.route(text_key("/")));
  EXPECT_EQ(rt.focus.path, rt.tree.nodes[h.filter].path);
  // r replays; its auto-repeat is taken but queues nothing.
  rt.to_list();
  EXPECT_TRUE(h.route(text_key("r")));
  EXPECT_EQ(h.queued, std::vector<Request>{Request{Request::Replay{}}});
  EXPECT_TRUE(h.route(text_key("r"), true));
  EXPECT_TRUE(h.queued.empty());
}

TEST(PlaygroundKeys, EscapeLeavesTheStageThenClosesTheList) {
  Host h;
  Runtime& rt = *h.w.rt;
  rt.focus.path = rt.tree.nodes[h.on_stage].path;
  EXPECT_TRUE(h.route(KeyEvent{key::Escape{}}));
  EXPECT_EQ(h.live->region, Region::List);
  EXPECT_FALSE(rt.focus.path);
  EXPECT_TRUE(h.queued.empty());
  EXPECT_TRUE(h.route(KeyEvent{key::Escape{}}));
  EXPECT_EQ(h.queued, std::vector<Request>{Request{Request::Close{}}});
}

TEST(PlaygroundStage, AStepsKeyReachesTheStageAndTheListKeepsFocus) {
  Host h;
  Runtime& rt = *h.w.rt;
  const std::string row = rt.tree.nodes[h.row].path;
  rt.focus.path = row;
  rt.sync_region();
  ASSERT_EQ(h.live->region, Region::List);
  h.request(Request::Trigger{U'x'});
  el::tx::Tx frame = rt.transaction();
  rt.clock.now = 2;
  rt.stage_tick(frame);
  ASSERT_EQ(rt.frame_input.actions.entries.size(), 1u);
  action::Action queued = std::move(rt.frame_input.actions.entries[0].action);
  rt.frame_input.actions.entries.clear();
  ASSERT_TRUE(std::get<action::Key>(queued).stage);
  EXPECT_EQ(h.live->stage_key_count, 1u);

  el::tx::Tx tx = rt.transaction();
  rt.route_stage_key(std::get<action::Key>(queued).event, tx);
  // With focus taken off the list, the key function heard the key on the staged model.
  EXPECT_EQ(h.live->staged->model.calls.back(), "key fn q");
  EXPECT_TRUE(h.w.model().calls.empty());
  EXPECT_EQ(rt.focus.path, row);
  EXPECT_EQ(h.live->region, Region::List);
  EXPECT_FALSE(h.live->stage_key_routing);

  // With nothing focused the key still reaches the stage, and the list keeps the keyboard.
  rt.to_list();
  rt.route_stage_key(text_key("w"), tx);
  EXPECT_EQ(h.live->staged->model.calls.back(), "key fn w");
  EXPECT_EQ(h.live->region, Region::List);
}

TEST(PlaygroundStates, HandlersReachTheStagedModelWhileOpen) {
  Host h;
  Runtime& rt = *h.w.rt;
  EXPECT_EQ(&rt.handler_states().get<DispatchModel>(), &h.live->staged->model);
  EXPECT_EQ(&rt.handler_states().get<playground::Controls>(), &h.live->controls);
  h.request(Request::Close{});
  EXPECT_EQ(&rt.handler_states().get<DispatchModel>(), &h.w.model());
  EXPECT_EQ(&rt.handler_states().get<playground::Controls>(), &h.live->controls);
}

TEST(PlaygroundCommit, RequestsThatChangeTheStageClearFocusOutsideTheSide) {
  struct Case {
    const char* name;
    size_t Host::*focused;
    RequestKind kind;
    bool keeps_focus;
  };
  const std::vector<Case> cases{
      {"a selection clears focus in the side column", &Host::side_a, Request::Select{1}, false},
      {"a replay keeps focus in the side column", &Host::side_a, Request::Replay{}, true},
      {"a replay clears focus on the stage", &Host::on_stage, Request::Replay{}, false},
      {"a fold keeps focus anywhere", &Host::on_stage, Request::Fold{"cards", playground::FoldAction::Toggle}, true},
  };
  for (const Case& c : cases) {
    Host h;
    Runtime& rt = *h.w.rt;
    const std::string path = rt.tree.nodes[h.*c.focused].path;
    rt.focus.path = path;
    const uint32_t generation = h.live->stage_generation;
    h.request(c.kind);
    EXPECT_EQ(rt.focus.path == path, c.keeps_focus) << c.name;
    EXPECT_TRUE(h.live->requests.empty()) << c.name;
    if (!std::holds_alternative<Request::Fold>(c.kind)) {
      EXPECT_NE(h.live->stage_generation, generation) << c.name;
    }
  }
}

TEST(PlaygroundCommit, AStageWithWorkAsksForAFrameNow) {
  Host h;
  Runtime& rt = *h.w.rt;
  rt.clock.now = 3;
  rt.clock.timers.clear();
  h.request(Request::Trigger{U'x'});
  EXPECT_EQ(rt.clock.timers, std::vector<double>{3.0});
  h.request(Request::Trigger{U'x'});
  EXPECT_EQ(rt.clock.timers, std::vector<double>{3.0}) << "an equal due time is not added twice";
}

TEST(PlaygroundCommit, RequestsWithoutAPlaygroundAreDropped) {
  test::DispatchWindow w;
  el::tx::Tx tx = w.rt->transaction();
  tx.open_playground();
  w.rt->take_playground_requests(tx);
  EXPECT_TRUE(tx.playground_requests.empty());
  EXPECT_TRUE(tx.instant);
  w.rt->leave_stage();
  w.rt->sync_region();
  EXPECT_FALSE(w.rt->key_path());
}

}  // namespace
}  // namespace vorn::runtime::playground_host_test
