#include "vorn/src/tooling/headless/loop.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "vorn/src/app/desktop/displays.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/services/platform/ready_signal.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/src/tooling/script/headless_run.h"
#include "vorn/tests/render/renderer/png_read.h"

namespace {

namespace headless = vorn::tooling::headless;
using vorn::el::El;

struct Blank {};

// A runtime of a view with one 20 by 10 point red box keyed "box", and the loop's parts for a 40 by 20 run
// at scale 1 that writes no file.
struct Fixture {
  std::shared_ptr<std::array<std::uint8_t, 3>> style = std::make_shared<std::array<std::uint8_t, 3>>();
  std::unique_ptr<vorn::runtime::ModelRuntime<Blank>> runtime;
  headless::LoopParts parts;

  Fixture() {
    vorn::app::AppSpec<Blank> spec;
    spec.view = [seen = style](const Blank&, vorn::runtime::cx::Cx& cx) {
      *seen = cx.scroll_bar_style;
      El box = vorn::el::group().w(20).h(10).key("box");
      box.visual.fill = vorn::color::Color{1, 0, 0, 1};
      return vorn::el::group().w_full().h_full().child(std::move(box));
    };
    auto idle = std::make_shared<const std::function<void()>>([] {});
    runtime = vorn::tooling::runtime_for(spec, Blank{}, true, idle, 40, 20, 1);
    parts.args.scale = 1;
    parts.runtime = runtime.get();
    parts.scale = 1;
    parts.viewport = {40, 20};
    parts.pixel_width = 40;
    parts.pixel_height = 20;
    parts.writer = std::make_unique<vorn::tooling::record::Writer>(40, 20);
  }
};

// The loop copies a host's window settings into the runtime: the scroll-bar visibility reaches
// the view, the declared position becomes the window's origin on the virtual desktop, and a
// transparent window's frame keeps straight alpha, clear where nothing is drawn.
TEST(HeadlessLoop, WindowSettingsReachTheViewTheDesktopAndTheFrame) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vorn-loop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Fixture f;
  f.parts.args.snap = (dir / "t.png").string();
  f.parts.args.scroll_bars = vorn::tooling::args::ScrollBarMode::Always;
  f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
  f.parts.transparent = true;
  f.parts.position = std::array<std::int32_t, 2>{300, 200};
  const auto opened = vorn::tooling::desktop(f.parts.args, nullptr)
                          .open_at(vorn::desktop::displays::PixelPoint{300, 200}, 40, 20);
  headless::run_loop(std::move(f.parts));

  EXPECT_EQ((*f.style)[2], 2);
  EXPECT_NE(opened.x, 0);
  EXPECT_EQ(f.runtime->reports.window_origin, (std::array<float, 2>{opened.x, opened.y}));
  const auto picture = vorn::render::golden::read_png((dir / "t.png").string());
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 40u);
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &picture->pixels[(std::size_t(y) * 40 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(5, 5), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(30, 15)[3], 0);
  std::filesystem::remove_all(dir);
}

// Every frame steps the runtime through the window's frame clock on virtual time and is presented
// at that time: the declared frame-report callback hears of each drawn frame in order. Frame 1 is
// at rest and jumped over, so frames 0 and 2 (the snapshot's) are the drawn ones.
TEST(HeadlessLoop, FramesStepThroughTheFrameClockAndReachTheFrameReports) {
  Fixture f;
  f.parts.args.at = 2.0 / 60;
  f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
  std::vector<vorn::frame::encoded::FrameReport> reports;
  f.parts.frame_report = [&](const vorn::frame::encoded::FrameReport& r) { reports.push_back(r); };
  headless::run_loop(std::move(f.parts));

  const auto instant = [](double t) {
    return vorn::frame::Instant{} + std::chrono::duration_cast<vorn::frame::Instant::duration>(std::chrono::duration<double>(t));
  };
  const double drawn[] = {0, 2};
  ASSERT_EQ(reports.size(), std::size(drawn));
  for (std::size_t k = 0; k < reports.size(); ++k) {
    const auto& r = reports[k];
    EXPECT_EQ(r.kind, vorn::frame::encoded::ReportKind::Drawn);
    EXPECT_EQ(r.sequence, k);
    EXPECT_EQ(r.at, instant(drawn[k] / 60));
    EXPECT_EQ(r.target, r.at);
    EXPECT_EQ(r.refresh_rate, 60.0);
    ASSERT_TRUE(r.label);
    EXPECT_EQ(*r.label, "main");
    ASSERT_TRUE(r.build_ms);
    EXPECT_GE(*r.build_ms, 0.0);
  }
  EXPECT_DOUBLE_EQ(f.runtime->clock.now, 2.0 / 60) << "the runtime's clock stays on the timeline";
  EXPECT_EQ(f.runtime->turn.frame_instant, instant(2.0 / 60));
}

// The window's first frame leaves the ready marker in VORN_READY_DIR (the folder is made when
// missing); a later run in the same process writes none, and the exit path removes it.
TEST(HeadlessLoop, TheFirstFrameWritesTheReadyMarkerOnce) {
  namespace ready = vorn::platform::ready_signal;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vorn-ready-" + std::to_string(::getpid())) / "inner";
  std::filesystem::remove_all(dir.parent_path());
  ready::reset_for_tests();
  ::setenv("VORN_READY_DIR", dir.c_str(), 1);
  const std::filesystem::path marker = dir / ready::marker_name(ready::bundle_id(), ::getpid());
  for (int run = 0; run < 2; ++run) {
    Fixture f;
    f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
    headless::run_loop(std::move(f.parts));
    EXPECT_EQ(std::filesystem::exists(marker), run == 0) << "run " << run;
    if (run == 0) {
      std::ifstream in(marker);
      std::string line;
      std::getline(in, line);
      EXPECT_TRUE(line.starts_with("{\"pid\":" + std::to_string(::getpid()) + ",")) << line;
      ready::clear();  // what the exit handler does
    }
  }
  ::unsetenv("VORN_READY_DIR");
  std::filesystem::remove_all(dir.parent_path());
}

// Each placement the application asks for prints one "vorn-placed " line of the frame's time,
// display and placed frame, and moves the window's origin there.
TEST(HeadlessLoop, PlacementsPrintALineAndMoveTheOrigin) {
  Fixture f;
  f.parts.args.at = 2.0 / 60;  // frames 0, 1 and 2
  f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
  const auto desktop = vorn::tooling::desktop(f.parts.args, nullptr);
  auto request = [](float x) {
    return vorn::windows::PlaceRequest::make(vorn::windows::PrimaryScreen{},
                                             vorn::windows::ExplicitFrame{x, 50, 40, 20});
  };
  int asked = 0;
  f.parts.take_place = [&]() -> std::optional<vorn::windows::PlaceRequest> {
    return asked++ < 2 ? std::optional(request(100.0f + 10.0f * float(asked - 1))) : std::nullopt;
  };
  testing::internal::CaptureStdout();
  headless::run_loop(std::move(f.parts));
  std::istringstream out(testing::internal::GetCapturedStdout());

  std::string line;
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(std::getline(out, line));
    ASSERT_TRUE(line.starts_with("vorn-placed ")) << line;
    const auto record = nlohmann::ordered_json::parse(line.substr(12));
    const auto placed = desktop.place(request(100.0f + 10.0f * float(k)), 40, 20);
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"t", "display", "frame"}));
    EXPECT_DOUBLE_EQ(record["t"].get<double>(), k / 60.0);
    EXPECT_EQ(record["display"], placed.display);
    EXPECT_EQ(record["frame"], nlohmann::json::array({placed.x, placed.y, placed.width, placed.height}));
    if (k == 1) {
      EXPECT_EQ(f.runtime->reports.window_origin, (std::array<float, 2>{placed.x, placed.y}));
    }
  }
  EXPECT_FALSE(std::getline(out, line)) << line;
}

// A window that fits its content starts as tall as its content (10 points), raised to its
// minimum height and then cut to its maximum; a bound that is not a number does not act.
TEST(HeadlessLoop, ContentFittingWindowStartsAsTallAsItsContentWithinItsBounds) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    float min;
    std::optional<float> max;
    float height;
  };
  for (const Case& c : std::vector<Case>{{"content", 0, std::nullopt, 10},
                                         {"minimum", 25, std::nullopt, 25},
                                         {"maximum", 0, 6, 6},
                                         {"bounds that are not numbers", nan, nan, 10},
                                         {"maximum below minimum", 25, 6, 6}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
    f.parts.fit_height = true;
    f.parts.min_size = {0, c.min};
    if (c.max) f.parts.max_size = std::array<float, 2>{1000, *c.max};
    headless::run_loop(std::move(f.parts));
    EXPECT_EQ(f.runtime->window.viewport, (std::array<float, 2>{40, c.height}));
  }
}

// Sizing a content-fitting window from outside by more than half a point lets go of the height
// its content asked for, so the content asks again and the window moves back to it; a smaller
// change keeps it. A window that does not fit its content has no such height.
TEST(HeadlessLoop, ResizingAContentFittingWindowDropsItsContentHeightPastHalfAPoint) {
  struct Case {
    const char* name;
    bool fit;
    float dh;
    bool asks_again;
  };
  for (const Case& c : std::vector<Case>{{"0.4 taller", true, 0.4f, false},
                                         {"0.6 taller", true, 0.6f, true},
                                         {"0.6 shorter", true, -0.6f, true},
                                         {"not fitting", false, 5, false}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.parts.args.at = 30.0 / 60;  // past the window's motion back to its content
    const std::vector<vorn::tooling::Ev> events{
        {vorn::tooling::target::Offset{}, vorn::tooling::kind::Resize{0, c.dh}, 1.0 / 60}};
    f.parts.timeline = *headless::Timeline::of(f.parts.args, events);
    f.parts.events = events;
    f.parts.fit_height = c.fit;
    const float base = c.fit ? 10 : 20;
    headless::run_loop(std::move(f.parts));
    EXPECT_EQ(f.runtime->window.viewport[1], c.asks_again ? 10 : base + c.dh);
    EXPECT_EQ(f.runtime->commits.window_height.content_height, c.asks_again ? std::optional<float>(10) : std::nullopt);
    EXPECT_EQ(f.runtime->commits.window_height.request.kind, vorn::runtime::apply_snap::SizeRequest::kNone)
        << "a request made is the window's at once";
  }
}

using vorn::tooling::Ev;
namespace kind = vorn::tooling::kind;
namespace target = vorn::tooling::target;

// The pop-up menus the application asks for in its first drain, anchored to `anchor`; each
// callback appends its answer (or "(none)") to `answers`.
void ask_for_menus(Fixture& f, std::vector<std::vector<std::string>> menus, std::string anchor,
                   std::shared_ptr<std::vector<std::string>> answers) {
  f.parts.drain = [rt = f.runtime.get(), menus, anchor, answers, asked = false]() mutable {
    if (!std::exchange(asked, true)) {
      rt->update_if([&](Blank&, vorn::el::tx::Tx& tx) {
        for (const auto& values : menus) {
          vorn::popup_menu::PopupMenu menu;
          for (const auto& v : values) menu.items.push_back(vorn::popup_menu::Item{v, v});
          tx.popup_menu(menu, anchor,
                        vorn::el::make_callback<void(vorn::states::States&, const std::optional<std::string>&,
                                                     vorn::el::tx::Tx&)>(
                            [answers](vorn::states::States&, const std::optional<std::string>& pick,
                                      vorn::el::tx::Tx&) { answers->push_back(pick.value_or("(none)")); }));
        }
        return false;
      });
    }
    return headless::Drained{};
  };
}

// The script answers the open menu: a pick or a dismissal runs its callback once, and a menu
// asked for behind it opens only after it was answered. A menu that cannot be shown (its anchor
// is not on screen, or two entries share a value) is dismissed at once, with a line that says why.
TEST(HeadlessLoop, ScriptedPopupAnswersReachTheMenuCallbacks) {
  auto pick = [](std::optional<std::string> id, double t) { return Ev{target::Offset{}, kind::MenuPick{id}, t}; };
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> menus;
    std::string anchor;
    std::vector<Ev> events;
    std::vector<std::string> answers;
    std::string said;
  };
  for (const Case& c : std::vector<Case>{
           {"pick", {{"a", "b"}}, "box", {pick("b", 1.0 / 60)}, {"b"}, ""},
           {"dismiss", {{"a", "b"}}, "box", {pick(std::nullopt, 1.0 / 60)}, {"(none)"}, ""},
           {"one at a time", {{"a"}, {"b"}}, "box", {pick("a", 1.0 / 60), pick("b", 2.0 / 60)}, {"a", "b"}, ""},
           {"unanswered", {{"a"}}, "box", {}, {}, ""},
           {"anchor not on screen", {{"a"}}, "nope", {}, {"(none)"},
            "vorn: pop-up menu: no element keyed \"nope\" to anchor to\n"},
           {"values shared", {{"a", "a"}}, "box", {}, {"(none)"}, "vorn: pop-up menu: duplicate item id \"a\"\n"},
       }) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.parts.args.at = 2.0 / 60;
    f.parts.timeline = *headless::Timeline::of(f.parts.args, c.events);
    f.parts.events = c.events;
    auto answers = std::make_shared<std::vector<std::string>>();
    ask_for_menus(f, c.menus, c.anchor, answers);
    testing::internal::CaptureStderr();
    headless::run_loop(std::move(f.parts));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(*answers, c.answers);
    EXPECT_EQ(said.substr(0, said.find("vorn: 3 frames")), c.said);
  }
}

// An answer the open menu cannot take ends the run with the refusal.
TEST(HeadlessLoop, ScriptedPopupAnswersTheMenuRefusesEndTheRun) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> menus;
    std::optional<std::string> id;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"no such item", {{"a"}}, "zz", "script pop-up menu: the pop-up menu has no item \"zz\""},
           {"no menu open", {}, std::nullopt, "script pop-up menu: no pop-up menu is open"}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.parts.args.at = 2.0 / 60;
    const std::vector<Ev> events{{target::Offset{}, kind::MenuPick{c.id}, 1.0 / 60}};
    f.parts.timeline = *headless::Timeline::of(f.parts.args, events);
    f.parts.events = events;
    ask_for_menus(f, c.menus, "box", std::make_shared<std::vector<std::string>>());
    EXPECT_EXIT(headless::run_loop(std::move(f.parts)), testing::ExitedWithCode(2), c.message);
  }
}

// Virtual time far ahead passes in a few frames: frames at rest are jumped over, but a wake the
// view asked for still gets its frame, at its time.
TEST(HeadlessLoop, FramesAtRestAreJumpedOverButWakesAreKept) {
  Fixture f;
  f.parts.args.at = 1e5;  // six million frames
  f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
  std::vector<double> polled;
  f.runtime->app.poll = [&](vorn::states::States&, vorn::el::tx::Tx& tx, double t) {
    polled.push_back(t);
    if (t < 0.5) tx.wake_after(std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil((0.5 - t) * 1e9))));
    return false;
  };
  headless::run_loop(std::move(f.parts));
  ASSERT_LT(polled.size(), 10u);
  EXPECT_NE(std::find_if(polled.begin(), polled.end(), [](double t) { return std::fabs(t - 0.5) < 1e-9; }), polled.end());
  EXPECT_NEAR(polled.back(), 1e5, 1e-6);
}

// A move the application queued takes the window's origin to that device pixel on the virtual
// desktop, in points.
TEST(HeadlessLoop, QueuedWindowMovesTakeTheOriginThere) {
  Fixture f;
  f.parts.args.at = 2.0 / 60;
  f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
  const auto desktop = vorn::tooling::desktop(f.parts.args, nullptr);
  std::vector<std::optional<std::array<std::int32_t, 2>>> moves{std::nullopt, std::array<std::int32_t, 2>{301, 203},
                                                                 std::nullopt};
  std::vector<std::array<float, 2>> origins;
  f.parts.drain = [&, k = std::size_t(0)]() mutable {
    if (k > 0) origins.push_back(f.runtime->reports.window_origin);
    return headless::Drained{std::nullopt, k < moves.size() ? moves[k++] : std::nullopt};
  };
  headless::run_loop(std::move(f.parts));
  const auto moved = desktop.to_points(301, 203);
  // Frame 0 is at rest and nothing arrived, so the run jumps to frame 2, whose drain is the
  // second: the window is where the move took it from then on.
  ASSERT_EQ(origins.size(), 1u);
  EXPECT_NE(origins[0], moved);
  EXPECT_EQ(f.runtime->reports.window_origin, moved);
}

}  // namespace

namespace {

// A traced run writes the header and one line per frame, frames at rest included, at the frame's
// virtual time; a trace cut short by a failed write ends the run with status 2 after its outputs.
TEST(HeadlessLoop, ATracedRunWritesALineForEveryFrame) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vorn-trace-loop-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Fixture f;
  f.parts.args.frames = 5;
  f.parts.args.trace = (dir / "t.jsonl").string();
  f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
  headless::run_loop(std::move(f.parts));
  std::ifstream in(dir / "t.jsonl");
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0]["clock"], "virtual");
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_DOUBLE_EQ(lines[i]["t"].get<double>(), std::round(1e6 * double(i - 1) / 60) / 1000);
  ASSERT_TRUE(lines[1].contains("m"));
  EXPECT_EQ(lines[1]["m"][0]["nm"], "#0/box") << "only the keyed box is traced";

  // A file-size limit of that five-frame trace cuts a longer one short with EFBIG (the limit
  // binds the death test's captured standard error too, which stays well under it).
  const auto five_frames = std::filesystem::file_size(dir / "t.jsonl");
  const std::string cut = (dir / "cut.jsonl").string();
  EXPECT_EXIT(
      {
        Fixture g;
        g.parts.args.frames = 200;
        g.parts.args.trace = cut;
        g.parts.timeline = *headless::Timeline::of(g.parts.args, {});
        struct rlimit tight {};
        ::getrlimit(RLIMIT_FSIZE, &tight);
        tight.rlim_cur = five_frames;
        ::setrlimit(RLIMIT_FSIZE, &tight);
        headless::run_loop(std::move(g.parts));
      },
      testing::ExitedWithCode(2), "vorn: trace " + cut + ": ");
  EXPECT_FALSE(std::filesystem::exists(cut)) << "a trace cut short is never put in place";
  std::filesystem::remove_all(dir);
}

}  // namespace

// A render hook that draws nothing and keeps what the loop asked of it, in order.
struct HookLog final : vorn::app::RenderHook {
  std::vector<std::string> calls;
  std::vector<double> elapsed;
  std::vector<std::array<float, 2>> viewports;  // the window's size in points at each frame
  bool still_animating = false;
  std::uint32_t features() const override {
    const_cast<HookLog*>(this)->calls.push_back("features");
    return 0;
  }
  void render(const vorn::app::RenderFrame& frame) override {
    calls.push_back("render");
    elapsed.push_back(frame.elapsed);
    viewports.push_back(frame.runtime.window.viewport);
  }
  bool animating() const override { return still_animating; }
  std::optional<std::string> summary() override {
    calls.push_back("summary");
    return "hook: done";
  }
};

// A declared render hook names its GPU features before the GPU exists, draws every frame in
// place of the renderer (each with the virtual time since the one before), keeps a run drawing
// every frame while it animates, and has its summary printed as the run's last line.
TEST(HeadlessLoop, ARenderHookIsAskedItsFeaturesDrawsEveryFrameAndSumsUpLast) {
  for (const bool animating : {false, true}) {
    SCOPED_TRACE(animating);
    Fixture f;
    f.parts.args.at = 3.0 / 60;
    f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
    auto hook = std::make_shared<HookLog>();
    hook->still_animating = animating;
    f.parts.render_hook = hook;
    testing::internal::CaptureStderr();
    headless::run_loop(std::move(f.parts));
    const std::string said = testing::internal::GetCapturedStderr();

    // At rest, frames 1 and 2 are jumped over: the snapshot's frame 3 meets three frame durations.
    const std::vector<double> elapsed = animating ? std::vector<double>{0, 1.0 / 60, 1.0 / 60, 1.0 / 60}
                                                  : std::vector<double>{0, 1.0 / 60};
    ASSERT_EQ(hook->calls.size(), elapsed.size() + 2);
    EXPECT_EQ(hook->calls.front(), "features");
    EXPECT_EQ(hook->calls.back(), "summary");
    EXPECT_EQ(std::count(hook->calls.begin(), hook->calls.end(), "render"), std::ptrdiff_t(elapsed.size()));
    EXPECT_EQ(hook->elapsed, elapsed);
    EXPECT_TRUE(said.ends_with("\nhook: done\n")) << said;
    EXPECT_TRUE(f.runtime->output.custom_render);
  }
}

// An animated size request from 400 to 600 points tall springs there on whole device pixels,
// never shrinking on the way and exactly 600 at its end; a request past the window's maximum
// stops at the maximum, and one that is not animated leaves the window as it is.
TEST(HeadlessLoop, AnimatedSizeRequestsSpringWithinTheBoundsOnWholePixels) {
  struct Case {
    float asked;
    bool animate;
    std::optional<float> max_height;
    float ends_at;
  };
  const Case cases[] = {{600, true, std::nullopt, 600}, {900, true, 700.0f, 700}, {600, false, std::nullopt, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    Fixture f;
    f.parts.scale = 2;
    f.parts.args.scale = 2;
    vorn::tooling::headless::frame_seam::change_viewport(*f.runtime, 40, 400, 2);
    f.parts.viewport = {40, 400};
    f.parts.args.frames = 60;
    f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
    if (c.max_height) f.parts.max_size = std::array<float, 2>{1000, *c.max_height};
    auto hook = std::make_shared<HookLog>();
    f.parts.render_hook = hook;
    f.runtime->turn.latched.window_frame =
        vorn::runtime::frame::FrameRequest{std::array<float, 2>{40, c.asked},
                                           vorn_motion::spring::Spring::smooth(0.3f, 0.0f), c.animate, false};
    headless::run_loop(std::move(f.parts));

    ASSERT_EQ(hook->viewports.size(), 60u);
    float before = 400;
    std::size_t between = 0;
    for (const auto& size : hook->viewports) {
      EXPECT_EQ(size[0], 40);
      EXPECT_EQ(size[1] * 2, std::round(size[1] * 2)) << size[1];
      EXPECT_GE(size[1], before);
      if (size[1] > 400 && size[1] < c.ends_at) ++between;
      before = size[1];
    }
    EXPECT_EQ(hook->viewports.back()[1], c.ends_at);
    EXPECT_EQ(f.runtime->window.viewport[1], c.ends_at);
    if (c.animate) {
      EXPECT_GT(between, 5u);  // on its way, not a jump
    }
  }
}

// A size asked by a press handled in frame 5 starts its way at frame 5's own time, as one asked
// before frame 0 starts at 0: the window takes the same steps, five frames later, and the
// first of them shows on frame 6.
TEST(HeadlessLoop, ASizeAskedDuringAFrameStartsItsWayAtThatFrame) {
  const auto spring = vorn_motion::spring::Spring::smooth(0.3f, 0.0f);
  auto run = [&](bool pressed) {
    Fixture f;
    vorn::app::AppSpec<Blank> spec;
    spec.view = [spring](const Blank&, vorn::runtime::cx::Cx&) {
      return vorn::el::group().w_full().h_full().on_press_tx<Blank>([spring](Blank&, vorn::el::tx::Tx& tx) {
        tx.window_frame = vorn::el::tx::WindowFrameRequest{std::array<float, 2>{40, 600}, true, false};
        tx.spring = spring;
      });
    };
    auto idle = std::make_shared<const std::function<void()>>([] {});
    f.runtime = vorn::tooling::runtime_for(spec, Blank{}, true, idle, 40, 400, 2);
    f.parts.runtime = f.runtime.get();
    f.parts.scale = 2;
    f.parts.args.scale = 2;
    f.parts.viewport = {40, 400};
    f.parts.pixel_width = 80;
    f.parts.pixel_height = 800;
    f.parts.writer = std::make_unique<vorn::tooling::record::Writer>(80, 800);
    f.parts.args.frames = 40;
    if (pressed) {
      namespace kind = vorn::tooling::kind;
      const vorn::tooling::target::Point at{10, 10};
      f.parts.events = {vorn::tooling::Ev{at, kind::PrimaryDown{}, 5.0 / 60}, vorn::tooling::Ev{at, kind::PrimaryUp{}, 5.0 / 60}};
    } else {
      f.runtime->turn.latched.window_frame =
          vorn::runtime::frame::FrameRequest{std::array<float, 2>{40, 600}, spring, true, false};
    }
    f.parts.timeline = *headless::Timeline::of(f.parts.args, f.parts.events);
    auto hook = std::make_shared<HookLog>();
    f.parts.render_hook = hook;
    headless::run_loop(std::move(f.parts));
    std::vector<float> heights;
    for (const auto& size : hook->viewports) heights.push_back(size[1]);
    return heights;
  };
  const std::vector<float> asked_first = run(false), pressed = run(true);
  ASSERT_EQ(pressed.size(), 40u);
  EXPECT_EQ(pressed[5], 400);
  EXPECT_GT(pressed[6], 400);
  for (std::size_t k = 0; k + 5 < pressed.size(); ++k) EXPECT_EQ(pressed[k + 5], asked_first[k]) << k;
}

// The run is published before its first frame: the script's events in order with their times,
// the frame rate, the viewport, the range's start and the end in seconds, and the scale.
TEST(HeadlessLoop, TheRunRecordIsPublishedBeforeTheFirstFrame) {
  Fixture f;
  f.parts.args.fps = 10;
  f.parts.args.start = 1;
  f.parts.args.frames = 3;
  f.parts.args.script = "s.json";
  f.parts.events = {vorn::tooling::Ev{vorn::tooling::target::Point{1, 2}, vorn::tooling::kind::PrimaryDown{}, 0.25},
                    vorn::tooling::Ev{vorn::tooling::target::Point{1, 2}, vorn::tooling::kind::PrimaryUp{}, 0.5}};
  f.parts.timeline = *headless::Timeline::of(f.parts.args, f.parts.events);
  std::shared_ptr<const vorn::tooling::headless_run::HeadlessRun> seen;
  f.parts.at_snapshot = [&](vorn::runtime::Runtime&) { seen = vorn::tooling::headless_run::RUN; };
  headless::run_loop(std::move(f.parts));

  ASSERT_TRUE(seen);
  ASSERT_EQ(seen->events.size(), 2u);
  EXPECT_EQ(seen->events[1].t, 0.5);
  EXPECT_TRUE(std::holds_alternative<vorn::tooling::kind::PrimaryUp>(seen->events[1].kind));
  EXPECT_EQ(seen->script, std::optional<std::string>("s.json"));
  EXPECT_EQ(seen->fps, 10);
  EXPECT_EQ(seen->viewport, (std::array<float, 2>{40, 20}));
  EXPECT_DOUBLE_EQ(seen->start, 1.0);
  EXPECT_EQ(seen->frame_count, 3u);
  EXPECT_DOUBLE_EQ(seen->end, 1.2);
  EXPECT_EQ(seen->scale, 1);
  EXPECT_TRUE(seen->frames->frames().empty());
}
