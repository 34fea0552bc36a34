// A declared window as a member of the virtual desktop: hides and their stamps, close with and
// without the keep flag, show, open and launcher requests, placement, and requests its own
// handlers leave behind.
#include "vorn/src/desktop/run/window.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vorn/src/el/el.h"
#include "vorn/src/el/tx.h"

namespace vorn::desktop::window {
namespace {

struct Note {
  int closes = 0;
};

struct Made {
  std::unique_ptr<Member> member;
  app::AppHandle<Note> handle;
  // The cast is unchecked. It holds because make() fills `member` from make_window<Note>; a Made
  // holding another model's window must not call this.
  Window<Note>& window() { return static_cast<Window<Note>&>(*member); }
};

// A window keyed `key` of 300 x 200 points; `tweak` adjusts its declaration first.
Made make(std::string key, std::function<void(app::App<Note>&)> tweak = {}, float scale = 2) {
  app::AppSpec<Note> spec;
  spec.init = [] { return Note{}; };
  spec.view = [](const Note&, runtime::cx::Cx&) { return el::group().w_full().h_full(); };
  spec.size = {300, 200};
  app::App<Note> a(std::move(spec));
  if (tweak) tweak(a);
  // The handle has to be taken before the app is moved into the window's spec on the next
  // statement. It is how a test later reaches the model from outside.
  app::AppHandle<Note> handle = a.handle();
  auto member = make_window<Note>(app::WindowSpec<Note>::from_app(key, std::move(a)),
                                  vorn::window::handle::WindowHandle(key), true, tooling::args::Args{}, true, scale);
  return {std::move(member), std::move(handle)};
}

// A fixed desktop of 1440 x 900 points, which the expected frames below are worked out from; only
// the scale varies.
displays::VirtualDesktop desk_of(double scale) {
  return *displays::VirtualDesktop::from_script_sized(nullptr, std::array<double, 2>{1440, 900}, scale);
}

TEST(DesktopWindow, LaterHidesTakeLargerStampsOneApart) {
  Made a = make("a"), b = make("b");
  Raise ignored;
  a.window().request(Request::Hide, ignored);
  b.window().request(Request::Hide, ignored);
  // Both stamps are optional, so they are checked here before the next line dereferences them.
  ASSERT_TRUE(a.window().hidden_stamp() && b.window().hidden_stamp());
  // The stamps of two separate windows follow directly on each other, so they can be compared to
  // tell which window was hidden last.
  EXPECT_EQ(*b.window().hidden_stamp(), *a.window().hidden_stamp() + 1);
  EXPECT_EQ(b.member->reopen_candidate().hidden_at, b.window().hidden_stamp());
}

TEST(DesktopWindow, AKeptWindowClosesIntoHidingAndShowsAgain) {
  Made m = make("kept", [](app::App<Note>& a) {
    a.hide_on_close = true;
    a.on_close = [](Note& n, el::tx::Tx&) { ++n.closes; };
  });
  Window<Note>& w = m.window();
  // Closing runs on_close and then only hides the window, because hide_on_close is set: it is not
  // visible, yet not closed either.
  w.close();
  EXPECT_FALSE(w.visible());
  EXPECT_FALSE(w.closed());
  EXPECT_EQ(w.runtime().model.closes, 1);
  w.close();  // hidden and kept: nothing
  EXPECT_EQ(w.runtime().model.closes, 1);
  Raise r;
  w.request(Request::Show, r);
  EXPECT_TRUE(w.visible());
  // The first flag raises the window and the second activates it, so a plain Show brings it
  // forward without activating it.
  EXPECT_EQ(r, (Raise{true, false}));
}

TEST(DesktopWindow, ShowRaisesAndALauncherOrAnOpenAlsoActivates) {
  struct Case {
    bool launcher;
    Request request;
    Raise expected;
  };
  // Show activates only for a launcher, while Open activates without that flag. The middle case
  // differs from the first in the flag alone, the last in the request alone.
  const Case cases[] = {
      {false, Request::Show, {true, false}},
      {true, Request::Show, {true, true}},
      {false, Request::Open, {true, true}},
  };
  for (const Case& c : cases) {
    // With open_at_start off the window begins hidden, so being visible at the end must come from
    // the request.
    Made m = make("w", [&](app::App<Note>& a) {
      a.launcher = c.launcher;
      a.open_at_start = false;
    });
    ASSERT_FALSE(m.member->visible());
    Raise r;
    m.window().request(c.request, r);
    EXPECT_EQ(r, c.expected) << "launcher " << c.launcher << ", request " << int(c.request);
    EXPECT_TRUE(m.member->visible());
  }
}

TEST(DesktopWindow, APlacementPrintsOneLineAndTheTreeCarriesIt) {
  Made m = make("quick", [](app::App<Note>& a) { a.spec.size = {540, 460}; }, 1);
  const auto desktop = desk_of(1);
  m.member->start(desktop);
  windows::PlaceRequest request;
  // Centring 540 points on a 1440-point display gives x = (1440 - 540) / 2 = 450, and 120 becomes
  // the y of the frame.
  request.frame = windows::Anchored{120, 0, windows::Align::Centre, false};
  ::testing::internal::CaptureStdout();
  // The last argument is the time, printed as `t`. The same frame must then show up in the printed
  // line, in frame() and in the tree.
  m.window().place(request, desktop, 0.5);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "vorn-placed {\"t\":0.5,\"window\":\"quick\",\"display\":1,\"frame\":[450.0,120.0,540.0,460.0]}\n");
  EXPECT_EQ(m.member->frame(), (Rect{450, 120, 540, 460}));
  EXPECT_EQ(m.member->tree(0.5)["placed"]["frame"][0], 450.0);
}

TEST(DesktopWindow, ADrainClosesAWindowAHandlerClosedAndDropsAQuit) {
  Made m = make("w");
  const auto desktop = desk_of(2);
  m.member->start(desktop);
  // A handler's request is only left on the window here; it stays pending until drain() takes it
  // up.
  m.handle.update([](Note&, el::tx::Tx& tx) { tx.quit(); });
  EXPECT_TRUE(m.member->pending());
  m.member->drain(desktop, 0);
  // The quit is consumed without effect: nothing is pending any more, and the window is still open
  // and visible.
  EXPECT_TRUE(m.member->visible());
  EXPECT_FALSE(m.window().closed());
  EXPECT_FALSE(m.member->pending());

  // Without hide_on_close, a close asked for by a handler is final once drained, so closed() turns
  // true as well as visible() false.
  m.handle.update([](Note&, el::tx::Tx& tx) { tx.close_window(); });
  m.member->drain(desktop, 0);
  EXPECT_FALSE(m.member->visible());
  EXPECT_TRUE(m.window().closed());
}

TEST(DesktopWindow, AClosedWindowIsNeverEligibleAndCannotOpenAgain) {
  Made m = make("w");
  // There is no keep flag here, so this close is final. Every way back then does nothing: the hook
  // returns false and reopen() yields a default Raise.
  m.window().close();
  EXPECT_FALSE(m.member->reopen_candidate().eligible);
  EXPECT_FALSE(m.member->reopen_hook(false));
  EXPECT_EQ(m.member->reopen(), Raise{});
  EXPECT_FALSE(m.member->visible());
}

TEST(DesktopWindow, ASizeInDevicePixelsOpensAtTheDisplaysScale) {
  Made m = make("w", [](app::App<Note>& a) { a.options.physical_size = std::array<std::uint32_t, 2>{800, 600}; });
  m.member->start(desk_of(2));
  const Rect f = m.member->frame();
  // 800 x 600 device pixels at scale 2 are 400 x 300 points, replacing the 300 x 200 that make()
  // declares. Centring gives x = (1440 - 400) / 2 = 520 and y = (900 - 300) / 2 = 300.
  EXPECT_EQ(f.width, 400);
  EXPECT_EQ(f.height, 300);
  EXPECT_EQ(f.x, 520);  // centred on the 1440-point display
  EXPECT_EQ(f.y, 300);
}

// A transparent window's empty places show the desktop behind it; an opaque one never does.
TEST(DesktopWindow, OnlyATransparentWindowClearsToNothing) {
  Made clear = make("clear", [](app::App<Note>& a) { a.options.transparent = true; });
  Made opaque = make("opaque");
  EXPECT_EQ(clear.window().runtime().clear_color(), (std::array<float, 4>{0, 0, 0, 0}));
  // Index 3 is alpha: an opaque window must clear to full alpha, whatever its colour.
  EXPECT_EQ(opaque.window().runtime().clear_color()[3], 1);
}

}  // namespace
}  // namespace vorn::desktop::window
