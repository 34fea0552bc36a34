// File drags over the window: aiming at the element that takes the files, enter and leave
// calls as the drag crosses elements, coalesced moves, and a drop's accepted and refused paths.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using test::DispatchWindow;
using Calls = std::vector<std::string>;

// Two drop zones side by side: "page/txt" takes .txt files, "page/any" takes everything; the
// page itself refuses visibly. Each zone records its calls.
struct Zones : DispatchWindow {
  size_t page, txt, any;
  Zones() {
    page = add("page", std::nullopt, {0, 0, 400, 300});
    txt = add("page/txt", page, {0, 0, 100, 100});
    any = add("page/any", page, {200, 0, 100, 100});
    spec(txt, ".txt");
    spec(any, "");
    el::drop::DropSpec refuse;
    refuse.on_drop_rejected_hover = flag("page rejected-hover");
    handlers(page).drop = el::Owned<el::drop::DropSpec>::make(std::move(refuse));
    rt->regions.hit_boxes = {{rt->tree.nodes[page].id, {0, 0, 400, 300}}, {rt->tree.nodes[txt].id, {0, 0, 100, 100}},
                     {rt->tree.nodes[any].id, {200, 0, 300, 100}}};
    rt->regions.drop_targets = {{{0, 0, 400, 300}, rt->tree.nodes[page].id, 0}, {{0, 0, 100, 100}, rt->tree.nodes[txt].id, 1},
                        {{200, 0, 300, 100}, rt->tree.nodes[any].id, 2}};
  }
  el::drop::DropFlagHandler flag(std::string name) {
    return el::make_callback<void(states::States&, bool, el::tx::Tx&)>([name](states::States& s, bool on, el::tx::Tx& tx) {
      s.get<test::DispatchModel>().calls.push_back(fmt::format("{} {}{}", name, on, tx.drop_point ? " at" : ""));
    });
  }
  el::drop::PathsHandler paths(std::string name) {
    return el::make_callback<void(states::States&, const std::vector<std::string>&, el::tx::Tx&)>(
        [name](states::States& s, const std::vector<std::string>& p, el::tx::Tx&) {
          s.get<test::DispatchModel>().calls.push_back(fmt::format("{} {}", name, fmt::join(p, ",")));
        });
  }
  void spec(size_t i, std::string suffix) {
    el::drop::DropSpec s;
    const std::string name = rt->tree.nodes[i].path;
    s.on_drop = paths(name + " drop");
    s.on_drop_rejected = paths(name + " rejected");
    s.on_drop_hover = flag(name + " hover");
    s.on_drop_move = el::make_callback<void(states::States&, std::array<float, 4>, el::tx::Tx&)>(
        [name](states::States& st, std::array<float, 4> p, el::tx::Tx&) {
          st.get<test::DispatchModel>().calls.push_back(fmt::format("{} move {} {}", name, p[0], p[2]));
        });
    if (!suffix.empty())
      s.accept = el::make_callback<bool(const std::string&)>([suffix](const std::string& p) { return p.ends_with(suffix); });
    handlers(i).drop = el::Owned<el::drop::DropSpec>::make(std::move(s));
  }
  // Runs every queued action, as the next frame would.
  void frame() {
    for (action::Queued& q : std::exchange(rt->frame_input.actions.entries, {})) run(std::move(q.action));
  }
};

TEST(FileDrop, DraggingAcrossTwoZonesLeavesTheFirstBeforeEnteringTheSecond) {
  Zones w;
  const std::vector<std::string> files{"a.txt", "b.png"};
  w.rt->drag_files(files, std::array<float, 2>{10, 10});
  w.frame();
  EXPECT_FALSE(w.rt->drag_files_to(std::array<float, 2>{10, 10})) << "nothing changed";
  EXPECT_TRUE(w.rt->drag_files_to(std::array<float, 2>{20, 10}));   // a move over the same zone
  EXPECT_FALSE(w.rt->drag_files_to(std::array<float, 2>{30, 10})) << "one move waits at a time";
  w.frame();
  EXPECT_TRUE(w.rt->drag_files_to(std::array<float, 2>{210, 10}));  // into the other zone
  w.frame();
  w.rt->drop_files(files, std::array<float, 2>{10, 10});
  w.frame();
  EXPECT_EQ(w.model().calls, (Calls{"page/txt hover true at", "page/txt move 10 10", "page/txt move 30 30",
                                    "page/txt hover false", "page/any hover true at", "page/any move 10 210",
                                    "page/any hover false", "page/txt drop a.txt", "page/txt rejected b.png"}));
  EXPECT_EQ(w.rt->tracing.log, (Calls{"drop-hover:true:page/txt", "drop-move:page/txt", "drop-move:page/txt",
                                    "drop-hover:false:page/txt", "drop-hover:true:page/any", "drop-move:page/any",
                                    "drop-hover:false:page/any", "drop-files:1:page/txt", "drop-rejected:1:page/txt"}));
}

TEST(FileDrop, AnElementRefusingEveryPathStillHearsTheDragWhenItSaysSo) {
  Zones w;
  w.rt->drag_files({"photo.png"}, std::array<float, 2>{350, 250});  // over the page only
  w.frame();
  w.rt->drag_files_leave();
  w.frame();
  w.rt->drag_files_leave();  // no drag: nothing queued
  EXPECT_TRUE(w.rt->frame_input.actions.empty());
  w.rt->drop_files({"photo.png"}, std::array<float, 2>{350, 250});
  w.frame();
  EXPECT_EQ(w.model().calls, (Calls{"page rejected-hover true at", "page rejected-hover false"}));
}

TEST(FileDrop, AZonePaintedAboveTheTopmostBoxWinsAndAModalKeepsDropsInside) {
  using Aim = std::optional<drop_dispatch::Aim>;
  const std::array<float, 2> at{10, 10};
  {
    Zones w;
    // A box painted above the txt zone: the box is the hit, and of its ancestors only the page
    // takes the files (refusing them, visibly).
    const size_t cover = w.add("page/cover", w.page, {0, 0, 50, 50});
    w.rt->regions.hit_boxes.push_back({w.rt->tree.nodes[cover].id, {0, 0, 50, 50}});
    EXPECT_EQ(w.rt->drop_aim({"a.txt"}, at), (Aim{{"page", false}}));
    // Painted after the box, the zone wins.
    w.rt->regions.drop_targets[1].hit_index = 4;
    EXPECT_EQ(w.rt->drop_aim({"a.txt"}, at), (Aim{{"page/txt", true}}));
    EXPECT_EQ(w.rt->drop_aim({"a.txt"}, std::array<float, 2>{-1, 10}), std::nullopt) << "outside the window";
  }
  {
    Zones w;
    w.rt->focus.modal = w.any;
    w.rt->focus.modal_reach = {0, 0, 1};
    EXPECT_EQ(w.rt->drop_aim({"a.txt"}, at), std::nullopt) << "outside the open modal";
    EXPECT_EQ(w.rt->drop_aim({"a.txt"}, std::nullopt), (Aim{{"page/any", true}})) << "no point: the modal's root";
  }
}

}  // namespace
}  // namespace vorn::runtime
