// Drag and drop over a real X server, with a second client of the test's own as the other
// application: as a drag source speaking the drag protocol to a window of the X11 shell and
// serving the dragged data through the XdndSelection selection, and as the target of a drag out
// of ours, taking the dragged files.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <vector>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "sys/dnd/x11_drag_session.h"
#include "sys/window_shell/x11/shell.h"
#include "sys/window_shell/x11/xtest.h"
#include "vorn/src/platform/drop/x11_target.h"
#include "vorn/tests/window/x11_server.h"

namespace {

namespace shell = sys::window_shell;
namespace drop = vorn::platform::drop;
using shell::x11::Shell;

// Another application dragging: its own connection and window, owning XdndSelection.
class DragSource {
 public:
  // The window is never mapped; it exists to own the selection and to be the address the target
  // answers. It must be created before it can become the owner.
  explicit DragSource(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(conn_, window_, atom("XdndSelection"), XCB_CURRENT_TIME);
    xcb_flush(conn_);
  }
  ~DragSource() { xcb_disconnect(conn_); }
  xcb_window_t window() const { return window_; }

  // Creates the atom if the server does not know it, and waits for the reply. Atoms belong to the
  // server, not the connection, so the ids found here can be compared with those the shell's
  // connection sends. A failed request gives XCB_ATOM_NONE.
  xcb_atom_t atom(const std::string& name) {
    auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }

  void send(xcb_window_t target, const char* type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = target;
    m.type = atom(type);
    std::copy(data.begin(), data.end(), m.data.data32);
    // With an empty event mask the server delivers the message to the client that created the
    // target window, whatever events that client selected.
    xcb_send_event(conn_, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(conn_);
  }

  // Serves the data asked for and keeps the target's answers, until `done` or two seconds.
  template <class Done>
  bool serve(Shell& s, const Done& done) {
    // Both sides run on this one thread, so the loop alternates: up to 5 ms for the shell, then
    // everything waiting on this connection. Neither side may block for the other, or the exchange
    // would stall until the deadline.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<shell::ShellEvent> ignored;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      s.pump(ignored, shell::Clock::now() + std::chrono::milliseconds(5));
      // Polling does not block, and xcb hands each event over to the caller, who must free it.
      while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
        handle(ev);
        std::free(ev);
      }
    }
    return true;
  }

  std::map<std::string, std::string> data;  // what the drag carries, by type
  // The five data words as received. In a status, word 0 is the target window, the low bit of word
  // 1 says whether it accepts, and word 4 is the action; in a finish the action is in word 2.
  std::vector<std::array<uint32_t, 5>> statuses, finishes;
  // Every type requested, in order, including those that `data` does not hold.
  std::vector<std::string> asked;

 private:
  void handle(xcb_generic_event_t* ev) {
    // The top bit marks events made by another client with SendEvent, as the target's answers are;
    // without the mask they would match no type.
    const uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_CLIENT_MESSAGE) {
      auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
      std::array<uint32_t, 5> d;
      std::copy_n(m->data.data32, 5, d.begin());
      if (m->type == atom("XdndStatus")) statuses.push_back(d);
      if (m->type == atom("XdndFinished")) finishes.push_back(d);
    } else if (type == XCB_SELECTION_REQUEST) {
      auto* r = reinterpret_cast<xcb_selection_request_event_t*>(ev);
      auto* name = xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, r->target), nullptr);
      // The name in the reply is not zero-terminated, so it is copied by length, and before the
      // reply is freed.
      const std::string wanted(xcb_get_atom_name_name(name), size_t(xcb_get_atom_name_name_length(name)));
      std::free(name);
      asked.push_back(wanted);
      xcb_selection_notify_event_t n{};
      n.response_type = XCB_SELECTION_NOTIFY;
      n.time = r->time;
      n.requestor = r->requestor;
      n.selection = r->selection;
      n.target = r->target;
      // No property means the request is refused. It is filled in below only when `data` holds the
      // type asked for.
      n.property = XCB_NONE;
      if (const auto it = data.find(wanted); it != data.end()) {
        // The bytes go onto the requestor's window before the notify is sent, so they are there
        // when the requestor hears of them.
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r->requestor, r->property, r->target, 8,
                            uint32_t(it->second.size()), it->second.data());
        n.property = r->property;
      }
      xcb_send_event(conn_, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
      xcb_flush(conn_);
    }
  }

  xcb_connection_t* conn_;
  xcb_window_t window_;
};

class X11Drop : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests can rely on an open
    // shell and an installed target.
    if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
    display_ = vorn::test::choose_display(own_);
    if (display_.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
    auto opened = Shell::open(display_.c_str());
    // A server that was just started may not accept connections yet, so opening is retried for
    // about two seconds, 40 times 50 ms.
    for (int i = 0; i < 40 && !opened; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      opened = Shell::open(display_.c_str());
    }
    ASSERT_TRUE(opened) << opened.error();
    shell_ = std::move(*opened);
    auto id = shell_->create_window({.title = "drops", .physical_inner_size = std::array<uint32_t, 2>{400, 200},
                                     .position = std::array<int32_t, 2>{0, 0}});
    ASSERT_TRUE(id) << id.error();
    window_ = xcb_window_t(id->value);
    target_.emplace(shell_->connection());
    // The target sees X events only through this filter, so a drag makes progress only while the
    // shell is being pumped.
    shell_->add_event_filter([this](xcb_generic_event_t* e) { return target_->filter(e); });
    target_->install(window_, 2);  // two pixels a point
  }

  std::string display_;
  // Members are destroyed in reverse order, so the declaration order matters: the target goes
  // before the shell whose connection it was given, and our own server outlasts both.
  std::optional<vorn::test::OwnServer> own_;
  std::unique_ptr<Shell> shell_;
  xcb_window_t window_ = 0;
  std::optional<drop::x11::Target> target_;
};

TEST_F(X11Drop, TheWindowSaysItTakesDrags) {
  xcb_connection_t* c = shell_->connection();
  // The 9 is the length of the name.
  auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "XdndAware"), nullptr);
  auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, window_, a->atom, XCB_ATOM_ATOM, 0, 1), nullptr);
  ASSERT_TRUE(p);
  // The length is in bytes, so 4 means one 32-bit value. A missing property has length 0 and stops
  // the test before the value is read.
  ASSERT_EQ(xcb_get_property_value_length(p), 4);
  EXPECT_EQ(*static_cast<uint32_t*>(xcb_get_property_value(p)), drop::x11::kXdndVersion);
  std::free(p);
  std::free(a);
}

TEST_F(X11Drop, DraggedFilesHoverAndDropAsPaths) {
  DragSource src(display_);
  // Covers what the target must cope with in a list: a comment line, a percent escape, and a URI
  // with a host as well as one without.
  src.data["text/uri-list"] = "# from a file manager\r\nfile:///tmp/a%20b.txt\r\nfile://localhost/etc/hostname\r\n";
  // The protocol version sits in the top byte of the second word. The low bit is clear, which says
  // that all the types offered, at most three, are in the last three words.
  src.send(window_, "XdndEnter", {src.window(), 5u << 24, src.atom("text/uri-list"), src.atom("UTF8_STRING"), 0});
  // The position is in root pixels, x in the high half and y in the low. The window was asked for
  // at 0,0, so 40,20 is also the place inside it, and at two pixels a point it becomes 20,10.
  src.send(window_, "XdndPosition", {src.window(), 0, (40u << 16) | 20u, XCB_CURRENT_TIME, src.atom("XdndActionCopy")});
  // Refused until the file list is in, then taken as a copy.
  ASSERT_TRUE(src.serve(*shell_, [&] { return !src.statuses.empty() && (src.statuses.back()[1] & 1); }));
  EXPECT_EQ(src.statuses.back()[0], window_);
  EXPECT_EQ(src.statuses.back()[4], src.atom("XdndActionCopy"));
  // The plain text on offer is never requested, and the file list is requested just once.
  EXPECT_EQ(src.asked, std::vector<std::string>{"text/uri-list"});
  const std::vector<std::string> paths{"/tmp/a b.txt", "/etc/hostname"};
  // However many statuses went out, the window gets a single Enter. Taking the steps also removes
  // them: the next take starts at the Move.
  EXPECT_EQ(target_->take(window_), (std::vector<drop::Step>{drop::step::Enter{{20, 10}, paths}}));

  src.send(window_, "XdndPosition", {src.window(), 0, (80u << 16) | 60u, XCB_CURRENT_TIME, src.atom("XdndActionCopy")});
  // Sent without waiting for an answer to the position. Messages from one connection arrive in
  // order, so the Move still comes before the Drop.
  src.send(window_, "XdndDrop", {src.window(), 0, XCB_CURRENT_TIME, 0, 0});
  ASSERT_TRUE(src.serve(*shell_, [&] { return !src.finishes.empty(); }));
  EXPECT_EQ(src.finishes[0][0], window_);
  EXPECT_EQ(src.finishes[0][1], 1u) << "accepted";
  EXPECT_EQ(src.finishes[0][2], src.atom("XdndActionCopy"));
  // A drop message carries no position, so the Drop repeats the last one heard: 80,60 pixels,
  // which is 40,30 points.
  EXPECT_EQ(target_->take(window_),
            (std::vector<drop::Step>{drop::step::Move{{40, 30}}, drop::step::Drop{{40, 30}, paths}}));
}

TEST_F(X11Drop, ADraggedImageIsSavedAtTheDropAndTextAloneIsRefused) {
  {
    // Each half has its own source in its own scope, so the first connection is closed before the
    // second source claims the selection.
    DragSource src(display_);
    src.data["image/png"] = "not really a png";
    src.send(window_, "XdndEnter", {src.window(), 5u << 24, src.atom("image/png"), 0, 0});
    src.send(window_, "XdndPosition", {src.window(), 0, (10u << 16) | 10u, XCB_CURRENT_TIME, src.atom("XdndActionMove")});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.statuses.empty(); }));
    EXPECT_EQ(src.statuses.back()[1] & 1, 1u);
    EXPECT_TRUE(src.asked.empty()) << "an image's bytes wait for the drop";
    src.send(window_, "XdndDrop", {src.window(), 0, XCB_CURRENT_TIME, 0, 0});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.finishes.empty(); }));
    EXPECT_EQ(src.finishes[0][1], 1u);
    const std::vector<drop::Step> steps = target_->take(window_);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], drop::Step(drop::step::Enter{{5, 5}, {"Image.png"}}));
    const auto* dropped = std::get_if<drop::step::Drop>(&steps[1]);
    ASSERT_TRUE(dropped);
    ASSERT_EQ(dropped->paths.size(), 1u);
    std::ifstream saved(dropped->paths[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "not really a png");
    std::filesystem::remove_all(std::filesystem::path(dropped->paths[0]).parent_path());
  }
  {
    DragSource src(display_);
    src.data["UTF8_STRING"] = "words";
    src.send(window_, "XdndEnter", {src.window(), 5u << 24, src.atom("UTF8_STRING"), 0, 0});
    src.send(window_, "XdndPosition", {src.window(), 0, (10u << 16) | 10u, XCB_CURRENT_TIME, src.atom("XdndActionCopy")});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.statuses.empty(); }));
    EXPECT_EQ(src.statuses.back()[1] & 1, 0u) << "no file or image: nothing to drop";
    // The source drops in spite of the refusal. The target must still answer, with the accepted
    // bit clear, and must leave no steps for the window.
    src.send(window_, "XdndDrop", {src.window(), 0, XCB_CURRENT_TIME, 0, 0});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.finishes.empty(); }));
    EXPECT_EQ(src.finishes[0][1], 0u);
    EXPECT_TRUE(target_->take(window_).empty());
  }
}

// Another application's window that takes drags: it accepts every drag as a copy and, at the
// drop, reads the file list and says it is done.
class DropWindow {
 public:
  explicit DropWindow(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // At 600,100 the window lies clear of the fixture's, which spans 400 by 200 from the origin,
    // so the pointer is never over both.
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 600, 100, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const uint32_t version = 5;
    // This property is how a drag source learns that a window takes drags, and which protocol
    // version it speaks.
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("XdndAware"), XCB_ATOM_ATOM, 32, 1, &version);
    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
  }
  ~DropWindow() { xcb_disconnect(conn_); }
  xcb_window_t window() const { return window_; }

  xcb_atom_t atom(const std::string& name) {
    auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }

  // Nothing is answered unless this is called, so a test must keep calling it while a drag is
  // under way.
  void poll() {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
      handle(ev);
      std::free(ev);
    }
  }

  // The drag messages in order, with a run of positions kept as one entry.
  std::vector<std::string> heard;
  std::string files;
  // Read from word 0 of each client message, and the address for every reply, so it has to be set
  // before `reply` is called.
  xcb_window_t source = 0;

 private:
  void reply(const char* type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = source;
    m.type = atom(type);
    std::copy(data.begin(), data.end(), m.data.data32);
    xcb_send_event(conn_, 0, source, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(conn_);
  }
  void handle(xcb_generic_event_t* ev) {
    const uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_CLIENT_MESSAGE) {
      auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
      source = m->data.data32[0];
      if (m->type == atom("XdndEnter")) {
        heard.push_back("enter");
      } else if (m->type == atom("XdndPosition")) {
        // The number of positions sent depends on timing, so repeats are folded to let the test
        // compare the whole list. Each one is still answered below.
        if (heard.empty() || heard.back() != "position") heard.push_back("position");
        // Bit 1 accepts the drag, and bit 2 asks for further positions even inside the rectangle,
        // which is left empty.
        reply("XdndStatus", {window_, 1 | 2, 0, 0, atom("XdndActionCopy")});
      } else if (m->type == atom("XdndLeave")) {
        heard.push_back("leave");
      } else if (m->type == atom("XdndDrop")) {
        heard.push_back("drop");
        // Only asks for the data: the owner writes it to the DROPPED property of this window, and
        // a selection notify follows. The time is the one given in the drop message.
        xcb_convert_selection(conn_, window_, atom("XdndSelection"), atom("text/uri-list"), atom("DROPPED"),
                              m->data.data32[2]);
        xcb_flush(conn_);
      }
    } else if (type == XCB_SELECTION_NOTIFY) {
      auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(ev);
      // No property means the owner refused, and `files` then stays as it was. The finish is sent
      // in either case, so the source is not left waiting.
      if (n->property != XCB_NONE) {
        // The first 1 deletes the property once it is read in full. The length counts 32-bit
        // units, so up to 4 MiB is read.
        auto* p = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 1, window_, n->property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (p) files.assign(static_cast<const char*>(xcb_get_property_value(p)), size_t(xcb_get_property_value_length(p)));
        std::free(p);
      }
      reply("XdndFinished", {window_, 1, atom("XdndActionCopy"), 0, 0});
    }
  }

  xcb_connection_t* conn_;
  xcb_window_t window_;
};

TEST_F(X11Drop, ADragOutPassesOverOurWindowsAndLandsInAnothersAsACopy) {
  DropWindow other(display_);
  auto typist = shell::x11::Typist::open(display_.c_str());
  ASSERT_TRUE(typist) << typist.error();
  // The callback tells the session which windows are ours, so that it does not offer them the
  // drag.
  sys::dnd::X11DragSession session(shell_->connection(), [this](xcb_window_t w) { return target_->takes(w); });
  // The filter refers to the local session, so the shell must not be pumped after this test's body
  // ends.
  shell_->add_event_filter([&](xcb_generic_event_t* e) { return session.filter(e); });
  std::vector<shell::ShellEvent> ignored;
  // Pumps both sides until `done`, at most `limit`.
  const auto pump_until = [&](const auto& done, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) {
      typist->sync();
      ignored.clear();
      shell_->pump(ignored, shell::Clock::now() + std::chrono::milliseconds(5));
      other.poll();
    }
    // Asked once more, so a condition met by the last round before the deadline still counts.
    return done();
  };
  // Makes `pump_until` run for its whole limit, for checking that something does not happen.
  const auto never = [] { return false; };
  const auto viewable = [&](xcb_window_t w) {
    xcb_connection_t* c = shell_->connection();
    auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return shown;
  };
  // Mapping takes effect in the server some time after it is asked for, and until then the pointer
  // cannot be over either window.
  ASSERT_TRUE(pump_until([&] { return viewable(window_) && viewable(other.window()); }));

  typist->move(window_, 20, 20);
  // The button goes down before the session begins, as a drag starts from a held button, and its
  // release further down is the drop.
  typist->button(1, true);
  typist->sync();
  // Stays empty until the session reports the end, which keeps a drag still running apart from one
  // that ended with any operation.
  std::optional<uint32_t> ended;
  sys::dnd::DragRequest request;
  request.items = {{{{"text/uri-list", "file:///tmp/one"}}, {}}, {{{"text/uri-list", "file:///tmp/two"}}, {}}};
  // Both operations are offered; the other window's status names copy, and that is what the
  // session must report.
  request.mask = sys::dnd::kCopy | sys::dnd::kMove;
  ASSERT_TRUE(session.begin(request, [&](uint32_t op) { ended = op; }));

  typist->move(window_, 60, 60);  // over our own window: nothing is offered to it
  pump_until(never, std::chrono::milliseconds(200));
  EXPECT_TRUE(other.heard.empty());
  typist->move(other.window(), 50, 50);
  // Enter and position must both have been heard before the button is released, or there would be
  // no target to drop on.
  ASSERT_TRUE(pump_until([&] { return other.heard.size() >= 2; }));
  typist->button(1, false);
  ASSERT_TRUE(pump_until([&] { return ended.has_value(); }));
  EXPECT_EQ(*ended, sys::dnd::kCopy);
  EXPECT_EQ(other.heard, (std::vector<std::string>{"enter", "position", "drop"}));
  // The two items arrive as one list, each URI ended by CRLF, the last one too.
  EXPECT_EQ(other.files, "file:///tmp/one\r\nfile:///tmp/two\r\n");
  EXPECT_FALSE(session.dragging());
}

}  // namespace
