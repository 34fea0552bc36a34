// Global shortcuts on a real X server: the service grabs its chords on the root window (with the
// lock variants), a press typed by another client reaches the handler through `dispatch`, a chord
// another client holds is a conflict, and dropping the guard lets the chord go.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sys/hotkeys/root_grabs.h"
#include "vorn/src/app/builder/app.h"
#include "vorn/src/view/shortcuts/x11.h"
#include "vorn/tests/engine/windowing/x11_server.h"

namespace vorn::x11_hotkeys_test {
namespace {

using shortcuts::ShortcutError;
using shortcuts::service::Guard;

// The test passes its own instance to the drain, so a count of 1 shows that the handler body ran
// and not just that an event matched.
struct Model {
  int pressed = 0;
};

// X keysyms for Latin-1 characters equal their character codes, so this one value serves both the
// keyboard map lookup and the rival grab.
constexpr uint32_t kK = 'k';

class X11Hotkeys : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
    display_ = test::choose_display(own_);
    if (display_.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
    ours_ = connect();
    ASSERT_NE(ours_, nullptr);
    // This must come before a guard is attached. Key events from a grab go to the client that made
    // it, and `pump_hits` polls this same connection.
    shortcuts::x11::use_connection(ours_);
  }
  void TearDown() override {
    // The back end lets go of the connection before it is closed. This also runs after a skipped
    // SetUp, when both pointers may still be null.
    shortcuts::x11::use_connection(nullptr);
    for (xcb_connection_t* c : {ours_, other_}) {
      if (c) xcb_disconnect(c);
    }
  }

  xcb_connection_t* connect() {
    // Up to 40 tries, 50 ms apart, give a server that is still starting about two seconds.
    // xcb_connect reports failure through an error state, not null, so a failed connection must be
    // disconnected too.
    for (int i = 0; i < 40; ++i) {
      xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
      if (!xcb_connection_has_error(c)) return c;
      xcb_disconnect(c);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  }
  xcb_connection_t* other() {
    if (!other_) other_ = connect();
    return other_;
  }

  // `application` ends with this call; the returned pointer keeps the shared state and its
  // declared shortcut alive.
  std::shared_ptr<app::Shared<Model>> declared() {
    app::App<Model> application{app::AppSpec<Model>{}};
    application.global_shortcut("alt+shift+k", [](Model& m, el::tx::Tx&) { ++m.pressed; });
    return application.shared;
  }

  // Another client's grab of alt+shift+k with `extra` modifiers; true when the server allowed it.
  bool other_grabs(uint16_t extra) {
    xcb_connection_t* c = other();
    sys::hotkeys::RootGrabs probe(c);
    // The server refuses a key and modifier pair that another client has grabbed, so the probe
    // needs the second connection. With `extra` 0 the mask is 8|1 = 9; with Lock it is 11.
    auto cookie = xcb_grab_key_checked(c, 1, probe.root(), uint16_t(XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | extra),
                                       keycode_of_k(), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    if (error) {
      std::free(error);
      return false;
    }
    // A successful probe is undone so that it cannot block later grabs; the flush sends the
    // buffered request.
    xcb_ungrab_key(c, keycode_of_k(), probe.root(), uint16_t(XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | extra));
    xcb_flush(c);
    return true;
  }

  // The keycode the server gives "k", learned from a grab that succeeds on a fresh connection.
  xcb_keycode_t keycode_of_k() {
    const xcb_setup_t* setup = xcb_get_setup(other());
    auto cookie = xcb_get_keyboard_mapping(other(), setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1));
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(other(), cookie, nullptr), &std::free);
    if (!reply) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int per = reply->keysyms_per_keycode;
    for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
      // The reply is a flat table with `per` keysyms for each keycode, the unshifted one first.
      // With a minimum of 8 and 7 per code, keycode 45 starts at index (45-8)*7 = 259.
      if (syms[(code - setup->min_keycode) * per] == kK) return xcb_keycode_t(code);
    }
    return 0;
  }

  // Pumps our connection for up to two seconds, handing each event to the back ends.
  int pump_hits() {
    int hits = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The outer loop stops after the first batch with a hit, but the inner one empties the queue,
    // so a doubled delivery within that batch would count as 2.
    while (std::chrono::steady_clock::now() < deadline && hits == 0) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(ours_)) {
        hits += shortcuts::x11::dispatch(event);
        std::free(event);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return hits;
  }

  bool type(const std::string& chord) {
    const std::string command = "DISPLAY=" + display_ + " xdotool key " + chord;
    return std::system(command.c_str()) == 0;
  }

  std::string display_;
  std::optional<test::OwnServer> own_;
  xcb_connection_t* ours_ = nullptr;
  xcb_connection_t* other_ = nullptr;
};

bool have_xdotool() { return std::filesystem::exists("/usr/bin/xdotool"); }

TEST_F(X11Hotkeys, TheChordIsGrabbedWithItsLockVariantsAndAPressRunsTheHandler) {
  auto shared = declared();
  {
    Guard guard = Guard::attach(shared, nullptr, false, 0);
    EXPECT_TRUE(shared->shortcuts.errors().errors().empty());
    for (uint16_t extra : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK)}) {
      EXPECT_FALSE(other_grabs(extra)) << "modifiers +" << extra << " are held by the service";
    }
    // Skipping here keeps the grab checks above useful without xdotool, but it leaves the test, so
    // the release check at the end does not run either.
    if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(type("alt+shift+k"));
    EXPECT_EQ(pump_hits(), 1);
    Model model;
    // Dispatch leaves the handler's work queued as an update; draining applies it to the model.
    shared->drain([&](app::Update<Model>& update) {
      el::tx::Tx tx;
      return update(model, tx);
    });
    EXPECT_EQ(model.pressed, 1);
  }
  EXPECT_TRUE(other_grabs(0)) << "dropping the guard releases the grab";
}

TEST_F(X11Hotkeys, AChordAnotherClientHoldsIsAConflict) {
  // The rival grab has to be in place before the service attaches, or the service would win the
  // chord.
  sys::hotkeys::RootGrabs theirs(other());
  ASSERT_TRUE(theirs.grab(1, kK, {.alt = true, .shift = true}));
  auto shared = declared();
  testing::internal::CaptureStderr();
  Guard guard = Guard::attach(shared, nullptr, false, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorn: shortcut is already registered\n");
  const auto errors = shared->shortcuts.errors().errors();
  // Stops the test before `errors[0]` is read from an empty list.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].kind, ShortcutError::Kind::Conflict);
}

TEST(X11HotkeysKeysyms, EveryTableKeyHasAKeysym) {
  for (std::string_view text : {"alt+a", "alt+z", "alt+0", "alt+9", "f1", "f24", "alt+escape", "alt+enter",
                                "alt+backquote", "alt+pagedown", "alt+quote"}) {
    EXPECT_NE(shortcuts::x11::keysym(*shortcuts::parse::Shortcut::from_str(text)), 0u) << text;
  }
  // Function key keysyms are consecutive from F1 at 0xffbe, so F24 is 0xffbe + 23 = 0xffd5.
  EXPECT_EQ(shortcuts::x11::keysym(*shortcuts::parse::Shortcut::from_str("f24")), 0xffd5u);
  EXPECT_EQ(shortcuts::x11::keysym(*shortcuts::parse::Shortcut::from_str("alt+k")), uint32_t('k'));
}

}  // namespace
}  // namespace vorn::x11_hotkeys_test
