// The grab and the paste-back against a real X server: an editor client that owns PRIMARY and
// pastes CLIPBOARD on Control+V, and a user clipboard that must come back afterwards.
#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "sys/pasteboard/x11_pasteboard.h"
#include "vorn/tests/engine/windowing/x11_server.h"
#include "wrenly-app/src/grab.h"

namespace wrenly_app::grab {
namespace {

// Waits for the server's reply, so each call costs a round trip. The 0 asks the server to create
// the atom when it does not exist yet, which leaves a failed reply as the way to get XCB_NONE. The
// reply belongs to the caller and is freed here; free accepts null.
xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = r ? r->atom : XCB_NONE;
  std::free(r);
  return atom;
}

// A focused top-level window of class "Editor" that owns PRIMARY with `selected` and, on a
// Control key press, asks for CLIPBOARD as text and keeps what it got.
class Editor {
 public:
  // Sets up the window, the atoms and the PRIMARY ownership on the calling thread and starts the
  // event thread last, so the thread finds every field it reads already filled.
  Editor(const std::string& display, std::string selected) : selected_(std::move(selected)) {
    // A server whose last client just left resets and refuses connections for a moment (the
    // fixture's own probe connection can be that last client): try again for up to 2 s.
    for (int i = 0;; ++i) {
      c_ = xcb_connect(display.c_str(), nullptr);
      // xcb_connect returns an object even when it fails, so failure is read from its error state,
      // and a failed connection must still be disconnected to free it. Forty waits of 50 ms make
      // the 2 s.
      if (!xcb_connection_has_error(c_) || i == 40) break;
      xcb_disconnect(c_);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    // Without the key-press bit the server would not deliver the Control+V to this window.
    // Selection requests and notifications need no bit: they go straight to the owner or the
    // requestor.
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    // WM_CLASS holds two strings, instance then class, each ended by a zero byte. sizeof counts
    // both ends, 14 bytes here, and the second string is the name the test expects as the front
    // application.
    static constexpr char kClass[] = "editor\0Editor";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                        kClass);
    // A made-up process id: the test looks for it in the front application, which shows that the
    // id was read from the window's property.
    const uint32_t pid = 4242;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, intern(c_, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c_, window_);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // mapped before focus
    // The server refuses focus for a window that is not viewable, hence the round trip after the
    // map request.
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    primary_ = intern(c_, "PRIMARY");
    clipboard_ = intern(c_, "CLIPBOARD");
    utf8_ = intern(c_, "UTF8_STRING");
    targets_ = intern(c_, "TARGETS");
    paste_ = intern(c_, "EDITOR_PASTE");
    xcb_set_selection_owner(c_, window_, primary_, XCB_CURRENT_TIME);
    // Another round trip: once it returns, the server has handled the ownership request, so a
    // client that asks for PRIMARY after the constructor reaches this window.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    thread_ = std::thread([this] { run(); });
  }
  // The thread uses the connection until it is joined, so the order is stop, join, disconnect. The
  // 20 ms poll limit keeps the join short.
  ~Editor() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(c_);
  }
  uint32_t window() const { return window_; }
  // Returns a copy under the lock, since the event thread may be writing. It is empty until a
  // paste has arrived, which is what the test polls for.
  std::optional<std::string> pasted() {
    std::lock_guard lock(mutex_);
    return pasted_;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&fd, 1, 20);
      // One read may bring in several events, and those already in xcb's queue no longer make the
      // descriptor readable, so the queue is emptied before the next poll.
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        handle(e);
        std::free(e);
      }
      // The answers made in handle() sit in xcb's output buffer until this flush.
      xcb_flush(c_);
    }
  }
  void handle(const xcb_generic_event_t* e) {
    // The top bit marks an event another client sent. A selection's answer comes that way, as 31 +
    // 128 = 159, and the mask turns it back into 31, XCB_SELECTION_NOTIFY.
    switch (e->response_type & 0x7f) {
      case XCB_SELECTION_REQUEST: {
        const auto* r = reinterpret_cast<const xcb_selection_request_event_t*>(e);
        // The answer repeats the request's fields so that the requestor can match the two.
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = r->time;
        notify.requestor = r->requestor;
        notify.selection = r->selection;
        notify.target = r->target;
        notify.property = r->property;
        if (r->target == targets_) {
          const xcb_atom_t list[] = {targets_, utf8_};
          xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r->requestor, r->property, XCB_ATOM_ATOM, 32, 2, list);
        } else if (r->target == utf8_) {
          xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r->requestor, r->property, utf8_, 8,
                              uint32_t(selected_.size()), selected_.data());
        } else {
          // An answer without a property tells the requestor that this target is refused.
          notify.property = XCB_NONE;
        }
        // Sent after the property is written, because the requestor reads the property as soon as
        // this event reaches it.
        xcb_send_event(c_, 0, r->requestor, 0, reinterpret_cast<const char*>(&notify));
        break;
      }
      case XCB_KEY_PRESS: {
        const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(e);
        // Any key with Control held counts as a paste; the key itself is not looked at. The text
        // comes later, as a selection notification handled below.
        if (k->state & XCB_MOD_MASK_CONTROL) xcb_convert_selection(c_, window_, clipboard_, utf8_, paste_, k->time);
        break;
      }
      case XCB_SELECTION_NOTIFY: {
        const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
        if (n->property == XCB_NONE) break;
        // The 1 deletes the property once it is read, leaving it free for another paste. The
        // length is in units of four bytes, so 1 << 16 allows 256 KiB.
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c_, xcb_get_property(c_, 1, window_, paste_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                                   nullptr);
        if (p) {
          std::lock_guard lock(mutex_);
          pasted_ = std::string(static_cast<const char*>(xcb_get_property_value(p)),
                                size_t(xcb_get_property_value_length(p)));
        }
        std::free(p);
        break;
      }
      default: break;
    }
  }

  std::string selected_;
  xcb_connection_t* c_ = nullptr;
  uint32_t window_ = 0;
  xcb_atom_t primary_ = 0, clipboard_ = 0, utf8_ = 0, targets_ = 0, paste_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::optional<std::string> pasted_;
  std::thread thread_;
};

// Another application's board, served by a thread of its own until the test reads it back.
class Served {
 public:
  explicit Served(sys::pasteboard::Selection which) : board_(sys::pasteboard::open_x11(nullptr, which)) {}
  // Stops the thread even when a failed ASSERT leaves the test early; destroying a thread that is
  // still joinable would end the process.
  ~Served() { stop(); }
  sys::pasteboard::Pasteboard* board() { return board_.get(); }
  // From here until stop() the thread pumps the board, so a test writes to it before this call.
  void serve() {
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd fd{board_->wait_fd(), POLLIN, 0};
        ::poll(&fd, 1, 20);
        board_->pump();
      }
    });
  }
  // May be called twice, as when the test stops the board and the destructor follows. The flag is
  // not set back, so a stopped board cannot be served again.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::unique_ptr<sys::pasteboard::Pasteboard> board_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Finds or starts a server and names it in DISPLAY, since the boards and the session are opened
// without a display name.
class X11Grab : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
    display_ = vorn::test::choose_display(own_);
    if (display_.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
    ::setenv("DISPLAY", display_.c_str(), 1);
    // A server of our own may still be starting.
    for (int i = 0; i < 40; ++i) {
      xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
      const bool up = !xcb_connection_has_error(c);
      xcb_disconnect(c);
      if (up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // A server of our own ends with the test: the next test must not find its name.
  void TearDown() override {
    if (own_) ::unsetenv("DISPLAY");
  }
  std::string display_;
  // A member of the fixture, so a server started here outlives the editor and boards that are
  // local to a test.
  std::optional<vorn::test::OwnServer> own_;
};

TEST_F(X11Grab, TakesTheFrontClientsSelectionAndPastesBackRestoringTheClipboard) {
  Editor editor(display_, "  Hello there \n");
  Served user(sys::pasteboard::Selection::Clipboard);
  ASSERT_TRUE(user.board());
  sys::pasteboard::Item before;
  // Two forms, so the end of the test can tell a full restore from one that brings back the plain
  // text alone.
  before.forms = {{"text/plain;charset=utf-8", "what the user copied"}, {"text/html", "<i>what the user copied</i>"}};
  ASSERT_EQ(user.board()->write({before}), std::nullopt);
  user.serve();

  std::unique_ptr<Session> session = open_x11_session();
  ASSERT_TRUE(session);
  const std::optional<FrontApp> front = session->active();
  ASSERT_TRUE(front);
  EXPECT_EQ(*front, (FrontApp{"Editor", 4242, editor.window()}));
  const std::optional<Grab> grab = selection(*session, front, true);
  ASSERT_TRUE(grab);
  EXPECT_EQ(grab->text, "  Hello there \n");

  EXPECT_EQ(replace(*session, *grab, "Hi there", true), (Pasted{true, true}));
  // The editor reads the answer it asked for on its own thread.
  for (int i = 0; i < 200 && !editor.pasted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(editor.pasted(), "Hi there");
  session.reset();  // what it put back is served on after the session ends
  // Nothing pumps the user's own board any more, so the reads below must be answered from what the
  // session put back.
  user.stop();

  auto reader = sys::pasteboard::open_x11(nullptr, sys::pasteboard::Selection::Clipboard);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->read("text/plain;charset=utf-8", 1 << 16), "what the user copied");
  EXPECT_EQ(reader->read("text/html", 1 << 16), "<i>what the user copied</i>");
}

// The editor takes PRIMARY first and keeps the focus; the other board's write then takes PRIMARY
// over. The front window no longer owns the selection, so the grab must come back empty.
TEST_F(X11Grab, LeavesAnotherClientsSelectionAlone) {
  Editor editor(display_, "mine");
  Served other(sys::pasteboard::Selection::Primary);
  ASSERT_TRUE(other.board());
  sys::pasteboard::Item secret;
  secret.forms = {{"text/plain;charset=utf-8", "a password"}};
  ASSERT_EQ(other.board()->write({secret}), std::nullopt);
  other.serve();
  std::unique_ptr<Session> session = open_x11_session();
  ASSERT_TRUE(session);
  EXPECT_EQ(selection(*session, session->active(), true), std::nullopt);
}

}  // namespace
}  // namespace wrenly_app::grab
