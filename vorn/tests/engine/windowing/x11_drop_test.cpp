// Drag and drop over a real X server, with a second client of the test's own as the other
// application: as a drag source speaking the drag protocol to a window of the X11 shell and
// serving the dragged data through the XdndSelection selection (in chunks when large, or as a
// file it writes where the target says), and as the target of a drag out of ours, taking the
// dragged files.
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
#include "vorn/src/text/clipboard/file_url.h"
#include "vorn/src/view/drop/x11_target.h"
#include "vorn/tests/engine/windowing/x11_server.h"

namespace {

namespace shell = sys::window_shell;
namespace drop = vorn::platform::drop;
using shell::x11::Shell;

// Another application dragging: its own connection and window, owning XdndSelection.
class DragSource {
 public:
  // A connection of its own makes the server treat this as another client. The window is
  // input-only and stays unmapped: it serves as the owner of the selection and as the address for
  // the target's answers. The flush sends the requests, which xcb otherwise holds in its buffer.
  explicit DragSource(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(conn_, window_, atom("XdndSelection"), XCB_CURRENT_TIME);
    xcb_flush(conn_);
  }
  // Closing the connection makes the server destroy the window and give up its selection, so a
  // test can go on with a fresh source.
  ~DragSource() { xcb_disconnect(conn_); }
  xcb_window_t window() const { return window_; }

  // Creates the atom if the server does not know it yet. Each call is a round trip, and a failed
  // one gives XCB_ATOM_NONE. The reply belongs to the caller and is freed here.
  xcb_atom_t atom(const std::string& name) {
    auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }

  // XDND messages are client messages of five 32-bit words. With an empty event mask the server
  // delivers them to the client that created the target window, here the shell.
  void send(xcb_window_t target, const char* type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = target;
    m.type = atom(type);
    std::copy(data.begin(), data.end(), m.data.data32);
    xcb_send_event(conn_, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(conn_);
  }

  // Serves the data asked for and keeps the target's answers, until `done` or two seconds.
  template <class Done>
  bool serve(Shell& s, const Done& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<shell::ShellEvent> ignored;
    // Both ends of the drag run on this one thread. The shell is pumped for up to 5 ms so that the
    // target can act, then the source's queue is drained; pumping one side alone would leave it
    // waiting for the other. `done` is tried first, so a condition that already holds costs no
    // wait.
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      s.pump(ignored, shell::Clock::now() + std::chrono::milliseconds(5));
      // xcb_poll_for_event does not block, and the caller has to free the event it returns.
      while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
        handle(ev);
        std::free(ev);
      }
    }
    return true;
  }

  // Suggests a name for the file it promises (XdndDirectSave0 on its window).
  void promise(const std::string& name) {
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("XdndDirectSave0"), atom("text/plain"), 8,
                        uint32_t(name.size()), name.data());
    xcb_flush(conn_);
  }

  std::map<std::string, std::string> data;  // what the drag carries, by type
  size_t chunk = 0;                         // forms larger than this go out in chunks of it
  std::string promised_bytes;               // written where the target asks
  // The reply to a request for XdndDirectSave0: "S" says that the file was written and is also
  // what makes answer() write it; any other letter leaves it unwritten.
  std::string promise_answer = "S";
  // The five words of each answer, in order of arrival. Word 0 is the target's window and bit 0 of
  // word 1 says accepted; the action is word 4 of a status and word 2 of a finish.
  std::vector<std::array<uint32_t, 5>> statuses, finishes;
  // Type names in the order requested, including those that were answered with nothing.
  std::vector<std::string> asked;
  std::string promise_address;  // where the target asked for the promised file

 private:
  // A transfer in chunks that is still going on, known by its requestor and property. `at` counts
  // the bytes already sent, and `bytes` is a copy, so the transfer does not depend on `data`.
  struct Outgoing {
    xcb_window_t requestor;
    xcb_atom_t property, type;
    std::string bytes;
    size_t at = 0;
  };

  // Serves one selection request: picks the bytes, stores them in the property the requestor
  // named, then notifies it. The notification goes out whether or not there are bytes, since the
  // requestor waits for it.
  void answer(const xcb_selection_request_event_t& r, const std::string& wanted) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    // XCB_NONE tells the requestor that the form was refused; it is replaced once something has
    // been stored.
    n.property = XCB_NONE;
    std::optional<std::string> bytes;
    if (wanted == "XdndDirectSave0") {
      // The target wrote the file's address over the suggested name.
      auto* p = xcb_get_property_reply(
          conn_, xcb_get_property(conn_, 0, window_, atom("XdndDirectSave0"), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
      if (p) promise_address.assign(static_cast<const char*>(xcb_get_property_value(p)), size_t(xcb_get_property_value_length(p)));
      std::free(p);
      // The file is written before the reply goes out, so the target finds it there when it hears
      // "S".
      if (const auto path = vorn::clipboard::file_path(promise_address); path && promise_answer == "S") {
        std::ofstream(*path, std::ios::binary) << promised_bytes;
      }
      bytes = promise_answer;
    } else if (const auto it = data.find(wanted); it != data.end()) {
      bytes = it->second;
    }
    // A chunk size of 0 turns chunking off, and a form that just fits in one chunk still goes out
    // whole.
    if (bytes && chunk > 0 && bytes->size() > chunk) {
      // Announced by size; each chunk follows the target's deletion of the one before.
      const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      // Event masks are kept per client, so this leaves the requestor's own choice alone. It must
      // come before the INCR property is stored, or the deletion that asks for the first chunk
      // could be missed.
      xcb_change_window_attributes(conn_, r.requestor, XCB_CW_EVENT_MASK, &events);
      const uint32_t size = uint32_t(bytes->size());
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, atom("INCR"), 32, 1, &size);
      // Nothing is sent yet: next_chunk() sends the first bytes once the target deletes the INCR
      // property.
      outgoing_.push_back({r.requestor, r.property, r.target, *bytes});
      n.property = r.property;
    } else if (bytes) {
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, r.target, 8, uint32_t(bytes->size()),
                          bytes->data());
      n.property = r.property;
    }
    // Sent after the property was stored. The server handles one connection's requests in order,
    // so the data is in place when the target hears of it.
    xcb_send_event(conn_, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(conn_);
  }

  // Sends the next part of a transfer each time the target deletes the one before. With 300000
  // bytes and chunks of 65536 that makes four full chunks, one of 37856 bytes and an empty one
  // that marks the end.
  void next_chunk(const xcb_property_notify_event_t& p) {
    // Storing a chunk raises a property event as well; only a deletion means that the target is
    // ready for more.
    if (p.state != XCB_PROPERTY_DELETE) return;
    for (Outgoing& o : outgoing_) {
      if (o.requestor != p.window || o.property != p.atom) continue;
      const size_t n = std::min(chunk, o.bytes.size() - o.at);
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, o.requestor, o.property, o.type, 8, uint32_t(n), o.bytes.data() + o.at);
      o.at += n;
      if (n == 0) o.requestor = XCB_NONE;  // the empty chunk went out: done
      xcb_flush(conn_);
    }
    // Finished transfers are marked in the loop and removed after it, because erasing from the
    // vector while it is being walked would invalidate the loop.
    std::erase_if(outgoing_, [](const Outgoing& o) { return o.requestor == XCB_NONE; });
  }

  void handle(xcb_generic_event_t* ev) {
    // The top bit marks events made by another client with SendEvent, as the target's messages
    // are, and has to be masked off before types are compared.
    const uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
      next_chunk(*reinterpret_cast<xcb_property_notify_event_t*>(ev));
    } else if (type == XCB_CLIENT_MESSAGE) {
      auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
      std::array<uint32_t, 5> d;
      std::copy_n(m->data.data32, 5, d.begin());
      // atom() waits for a reply here; events that arrive meanwhile stay in xcb's queue for the
      // next poll.
      if (m->type == atom("XdndStatus")) statuses.push_back(d);
      if (m->type == atom("XdndFinished")) finishes.push_back(d);
    } else if (type == XCB_SELECTION_REQUEST) {
      auto* r = reinterpret_cast<xcb_selection_request_event_t*>(ev);
      // The request names its type by atom, while `data` is keyed by name, so the name is fetched
      // back from the server.
      auto* name = xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, r->target), nullptr);
      const std::string wanted(xcb_get_atom_name_name(name), size_t(xcb_get_atom_name_name_length(name)));
      std::free(name);
      asked.push_back(wanted);
      answer(*r, wanted);
    }
  }

  xcb_connection_t* conn_;
  xcb_window_t window_;
  std::vector<Outgoing> outgoing_;
};

class X11Drop : public testing::Test {
 protected:
  // Opens a shell with one window and wires a drop target into it. A skip or a failed assertion
  // returns from this function early and leaves the later members unset.
  void SetUp() override {
    if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
    display_ = vorn::test::choose_display(own_);
    if (display_.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
    auto opened = Shell::open(display_.c_str());
    // A server that has just started may not take connections yet, so opening is tried again for
    // about two seconds.
    for (int i = 0; i < 40 && !opened; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      opened = Shell::open(display_.c_str());
    }
    ASSERT_TRUE(opened) << opened.error();
    shell_ = std::move(*opened);
    // XDND positions are measured from the screen's corner. With the window placed there, they are
    // also positions within the window.
    auto id = shell_->create_window({.title = "drops", .physical_inner_size = std::array<uint32_t, 2>{400, 200},
                                     .position = std::array<int32_t, 2>{0, 0}});
    ASSERT_TRUE(id) << id.error();
    window_ = xcb_window_t(id->value);
    target_.emplace(shell_->connection());
    // The target sees raw X events through this filter, so it makes progress only while the shell
    // is pumped.
    shell_->add_event_filter([this](xcb_generic_event_t* e) { return target_->filter(e); });
    target_->install(window_, 2);  // two pixels a point
  }

  std::string display_;
  // Members are destroyed in reverse order: the target goes before the shell whose connection it
  // uses, and both go before the server held here.
  std::optional<vorn::test::OwnServer> own_;
  std::unique_ptr<Shell> shell_;
  xcb_window_t window_ = 0;
  std::optional<drop::x11::Target> target_;
};

TEST_F(X11Drop, TheWindowSaysItTakesDrags) {
  xcb_connection_t* c = shell_->connection();
  // The 9 is the length of the name; xcb takes it separately.
  auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "XdndAware"), nullptr);
  // The length is counted in 32-bit units, so 1 asks for the single version number, which is the 4
  // bytes checked below.
  auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, window_, a->atom, XCB_ATOM_ATOM, 0, 1), nullptr);
  ASSERT_TRUE(p);
  ASSERT_EQ(xcb_get_property_value_length(p), 4);
  EXPECT_EQ(*static_cast<uint32_t*>(xcb_get_property_value(p)), drop::x11::kXdndVersion);
  std::free(p);
  std::free(a);
}

TEST_F(X11Drop, DraggedFilesHoverAndDropAsPaths) {
  DragSource src(display_);
  // The line starting with # is a comment in a URI list and yields no path. Of the other two, %20
  // is decoded to a space and the localhost host is dropped.
  src.data["text/uri-list"] = "# from a file manager\r\nfile:///tmp/a%20b.txt\r\nfile://localhost/etc/hostname\r\n";
  // Word 1 holds the protocol version, 5, in its top byte; the three words after it name the types
  // on offer, padded with 0.
  src.send(window_, "XdndEnter", {src.window(), 5u << 24, src.atom("text/uri-list"), src.atom("UTF8_STRING"), 0});
  // The position is packed as x in the high half and y in the low half. (40, 20) pixels become
  // (20, 10) points at the scale of 2 given in SetUp.
  src.send(window_, "XdndPosition", {src.window(), 0, (40u << 16) | 20u, XCB_CURRENT_TIME, src.atom("XdndActionCopy")});
  // Refused until the file list is in, then taken as a copy.
  ASSERT_TRUE(src.serve(*shell_, [&] { return !src.statuses.empty() && (src.statuses.back()[1] & 1); }));
  EXPECT_EQ(src.statuses.back()[0], window_);
  EXPECT_EQ(src.statuses.back()[4], src.atom("XdndActionCopy"));
  // Once a file list is on offer, the text form beside it is not fetched.
  EXPECT_EQ(src.asked, std::vector<std::string>{"text/uri-list"});
  const std::vector<std::string> paths{"/tmp/a b.txt", "/etc/hostname"};
  // take() hands over the steps gathered so far and forgets them, so the later call returns only
  // the move and the drop.
  EXPECT_EQ(target_->take(window_), (std::vector<drop::Step>{drop::step::Enter{{20, 10}, paths}}));

  // Position and drop go out back to back without waiting for a status; the target still has to
  // report the move to (40, 30) before the drop.
  src.send(window_, "XdndPosition", {src.window(), 0, (80u << 16) | 60u, XCB_CURRENT_TIME, src.atom("XdndActionCopy")});
  src.send(window_, "XdndDrop", {src.window(), 0, XCB_CURRENT_TIME, 0, 0});
  ASSERT_TRUE(src.serve(*shell_, [&] { return !src.finishes.empty(); }));
  EXPECT_EQ(src.finishes[0][0], window_);
  EXPECT_EQ(src.finishes[0][1], 1u) << "accepted";
  EXPECT_EQ(src.finishes[0][2], src.atom("XdndActionCopy"));
  EXPECT_EQ(target_->take(window_),
            (std::vector<drop::Step>{drop::step::Move{{40, 30}}, drop::step::Drop{{40, 30}, paths}}));
}

TEST_F(X11Drop, ADraggedImageIsSavedAtTheDropAndTextAloneIsRefused) {
  {
    DragSource src(display_);
    src.data["image/png"] = "not really a png";
    src.send(window_, "XdndEnter", {src.window(), 5u << 24, src.atom("image/png"), 0, 0});
    src.send(window_, "XdndPosition", {src.window(), 0, (10u << 16) | 10u, XCB_CURRENT_TIME, src.atom("XdndActionMove")});
    // Unlike a file list, an image is accepted in the first status, since nothing has to be
    // fetched before the decision.
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.statuses.empty(); }));
    EXPECT_EQ(src.statuses.back()[1] & 1, 1u);
    EXPECT_TRUE(src.asked.empty()) << "an image's bytes wait for the drop";
    src.send(window_, "XdndDrop", {src.window(), 0, XCB_CURRENT_TIME, 0, 0});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.finishes.empty(); }));
    EXPECT_EQ(src.finishes[0][1], 1u);
    const std::vector<drop::Step> steps = target_->take(window_);
    ASSERT_EQ(steps.size(), 2u);
    // No name was offered and no bytes have been read, so the hover shows a made-up name.
    EXPECT_EQ(steps[0], drop::Step(drop::step::Enter{{5, 5}, {"Image.png"}}));
    const auto* dropped = std::get_if<drop::step::Drop>(&steps[1]);
    ASSERT_TRUE(dropped);
    ASSERT_EQ(dropped->paths.size(), 1u);
    std::ifstream saved(dropped->paths[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "not really a png");
    // The image was saved in a folder of its own, which is removed along with it.
    std::filesystem::remove_all(std::filesystem::path(dropped->paths[0]).parent_path());
  }
  {
    DragSource src(display_);
    src.data["UTF8_STRING"] = "words";
    src.send(window_, "XdndEnter", {src.window(), 5u << 24, src.atom("UTF8_STRING"), 0, 0});
    src.send(window_, "XdndPosition", {src.window(), 0, (10u << 16) | 10u, XCB_CURRENT_TIME, src.atom("XdndActionCopy")});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.statuses.empty(); }));
    EXPECT_EQ(src.statuses.back()[1] & 1, 0u) << "no file or image: nothing to drop";
    // A drop after a refusal still gets its XdndFinished, marked as not accepted, so that the
    // source is not left waiting.
    src.send(window_, "XdndDrop", {src.window(), 0, XCB_CURRENT_TIME, 0, 0});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.finishes.empty(); }));
    EXPECT_EQ(src.finishes[0][1], 0u);
    // A refused drag leaves no trace: neither an enter nor a leave is reported.
    EXPECT_TRUE(target_->take(window_).empty());
  }
}

TEST_F(X11Drop, AFormSentInChunksIsTakenWhole) {
  DragSource src(display_);
  std::string image(300000, '\0');
  // The pattern repeats every 251 bytes, which does not divide the chunk size, so a chunk that is
  // lost, repeated or out of place shifts the pattern and fails the comparison.
  for (size_t i = 0; i < image.size(); ++i) image[i] = char(i * 7 % 251);
  src.data["image/png"] = image;
  // Far below the image's size, which forces the INCR route in answer() and next_chunk().
  src.chunk = 65536;
  src.send(window_, "XdndEnter", {src.window(), 5u << 24, src.atom("image/png"), 0, 0});
  src.send(window_, "XdndPosition", {src.window(), 0, (10u << 16) | 10u, XCB_CURRENT_TIME, src.atom("XdndActionCopy")});
  ASSERT_TRUE(src.serve(*shell_, [&] { return !src.statuses.empty(); }));
  src.send(window_, "XdndDrop", {src.window(), 0, XCB_CURRENT_TIME, 0, 0});
  ASSERT_TRUE(src.serve(*shell_, [&] { return !src.finishes.empty(); }));
  EXPECT_EQ(src.finishes[0][1], 1u);
  const std::vector<drop::Step> steps = target_->take(window_);
  ASSERT_EQ(steps.size(), 2u);
  const auto* dropped = std::get_if<drop::step::Drop>(&steps[1]);
  ASSERT_TRUE(dropped);
  ASSERT_EQ(dropped->paths.size(), 1u);
  std::ifstream saved(dropped->paths[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), image) << "every chunk, in order";
  std::filesystem::remove_all(std::filesystem::path(dropped->paths[0]).parent_path());
}

TEST_F(X11Drop, APromisedFileIsWrittenByTheSourceIntoTheDropsOwnFolder) {
  {
    DragSource src(display_);
    // The name tries to climb out of the folder; the target should keep just its last part.
    src.promise("../report.pdf");
    src.promised_bytes = "%PDF promised";
    src.send(window_, "XdndEnter", {src.window(), 5u << 24, src.atom("XdndDirectSave0"), src.atom("application/pdf"), 0});
    src.send(window_, "XdndPosition", {src.window(), 0, (10u << 16) | 10u, XCB_CURRENT_TIME, src.atom("XdndActionCopy")});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.statuses.empty(); }));
    EXPECT_EQ(src.statuses.back()[1] & 1, 1u);
    // While hovering, the name comes from the other type on offer, application/pdf, and not from
    // the suggested one. Taking the steps here leaves only the drop for the second take().
    EXPECT_EQ(target_->take(window_), (std::vector<drop::Step>{drop::step::Enter{{5, 5}, {"File.pdf"}}}));
    src.send(window_, "XdndDrop", {src.window(), 0, XCB_CURRENT_TIME, 0, 0});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.finishes.empty(); }));
    EXPECT_EQ(src.finishes[0][1], 1u) << "the file was written";
    // The PDF type served to name the file; its bytes are not requested, because the source writes
    // the file itself.
    EXPECT_EQ(src.asked, std::vector<std::string>{"XdndDirectSave0"});
    const std::vector<drop::Step> steps = target_->take(window_);
    ASSERT_EQ(steps.size(), 1u);
    const auto* dropped = std::get_if<drop::step::Drop>(&steps[0]);
    ASSERT_TRUE(dropped);
    ASSERT_EQ(dropped->paths.size(), 1u);
    const std::filesystem::path path = dropped->paths[0];
    EXPECT_EQ(path.filename(), "report.pdf") << "the suggested name, without its way out of the folder";
    // The address the target handed to the source and the path it reports for the drop must be the
    // same file.
    EXPECT_EQ(vorn::clipboard::file_path(src.promise_address), path.string());
    std::ifstream saved(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "%PDF promised");
    std::filesystem::remove_all(path.parent_path());
  }
  {
    DragSource src(display_);
    src.promise("lost.txt");
    // With this answer the source writes nothing, although it has already been told where the file
    // should go.
    src.promise_answer = "E";
    src.send(window_, "XdndEnter", {src.window(), 5u << 24, src.atom("XdndDirectSave0"), 0, 0});
    src.send(window_, "XdndPosition", {src.window(), 0, (10u << 16) | 10u, XCB_CURRENT_TIME, src.atom("XdndActionCopy")});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.statuses.empty(); }));
    src.send(window_, "XdndDrop", {src.window(), 0, XCB_CURRENT_TIME, 0, 0});
    ASSERT_TRUE(src.serve(*shell_, [&] { return !src.finishes.empty(); }));
    EXPECT_EQ(src.finishes[0][1], 0u) << "the source could not write it";
    // With no second type on offer the hover name has no extension. The enter was already
    // reported, so the failed drop has to be closed with a leave.
    EXPECT_EQ(target_->take(window_), (std::vector<drop::Step>{drop::step::Enter{{5, 5}, {"File"}}, drop::step::Leave{}}));
    // The folder may exist even though the file was not written, so it is found through the
    // address the source received.
    if (const auto path = vorn::clipboard::file_path(src.promise_address)) {
      std::filesystem::remove_all(std::filesystem::path(*path).parent_path());
    }
  }
}

// Another application's window that takes drags: it accepts every drag as a copy and, at the
// drop, reads the file list and says it is done; a silent one never answers.
class DropWindow {
 public:
  // The window covers x from 600 to 799, clear of the fixture's 400 pixel wide window at the
  // corner, so a pointer position belongs to one of them at most.
  explicit DropWindow(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 600, 100, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // Announces XDND version 5. A drag source looks for this property before it sends a window any
    // drag messages, so it is set before the window is mapped.
    const uint32_t version = 5;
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

  // Handles what has arrived and returns without waiting; the fixture calls it in turn with the
  // shell's pump.
  void poll() {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
      handle(ev);
      std::free(ev);
    }
  }

  // The stages of the drag in the order heard, with a run of positions kept as one entry.
  std::vector<std::string> heard;
  std::string files;
  // The dragging window, taken from word 0 of each client message; reply() sends its answers
  // there.
  xcb_window_t source = 0;
  // Holds back the status after a position and nothing else: the window goes on recording what it
  // hears.
  bool silent = false;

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
        // How many positions arrive depends on timing; folding a run into one lets the tests
        // compare the whole list exactly.
        if (heard.empty() || heard.back() != "position") heard.push_back("position");
        // Bit 0 accepts the drop, and bit 1 asks for further positions even inside the rectangle,
        // which is left empty.
        if (!silent) reply("XdndStatus", {window_, 1 | 2, 0, 0, atom("XdndActionCopy")});
      } else if (m->type == atom("XdndLeave")) {
        heard.push_back("leave");
      } else if (m->type == atom("XdndDrop")) {
        heard.push_back("drop");
        // Asks for the list under the time given in the drop message. It is delivered into the
        // DROPPED property, and its arrival is handled as a selection event below.
        xcb_convert_selection(conn_, window_, atom("XdndSelection"), atom("text/uri-list"), atom("DROPPED"),
                              m->data.data32[2]);
        xcb_flush(conn_);
      }
    } else if (type == XCB_SELECTION_NOTIFY) {
      auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(ev);
      // No property means that the source refused the form; the finish is still sent, or the
      // source would wait for it.
      if (n->property != XCB_NONE) {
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

// A drag out of our window, with the test's other application beside it and XTEST as the user.
class X11DragOut : public X11Drop {
 protected:
  void SetUp() override {
    X11Drop::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone. Without this
    // check the lines below would use a shell that was not opened.
    if (IsSkipped() || HasFatalFailure()) return;
    other_.emplace(display_);
    auto typist = shell::x11::Typist::open(display_.c_str());
    ASSERT_TRUE(typist) << typist.error();
    typist_.emplace(std::move(*typist));
    // The predicate tells the session which windows belong to this side, so that it can pass over
    // them.
    session_.emplace(shell_->connection(), [this](xcb_window_t w) { return target_->takes(w); });
    shell_->add_event_filter([this](xcb_generic_event_t* e) { return session_->filter(e); });
    // Mapping takes effect some time after it is requested, and a window that is not yet shown
    // cannot receive the pointer.
    ASSERT_TRUE(pump_until([&] { return viewable(window_) && viewable(other_->window()); }));
    // The button is pressed here and stays down, as at the start of a real drag. (20, 20) is also
    // the point from which the picture's offset to the pointer is measured.
    typist_->move(window_, 20, 20);
    typist_->button(1, true);
    typist_->sync();
  }

  // Pumps both sides until `done`, at most `limit`.
  template <class Done>
  bool pump_until(const Done& done, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::vector<shell::ShellEvent> ignored;
    while (!done() && std::chrono::steady_clock::now() < until) {
      // Lets the server take in the simulated input before the shell looks for the events that
      // follow from it.
      typist_->sync();
      ignored.clear();
      shell_->pump(ignored, shell::Clock::now() + std::chrono::milliseconds(5));
      other_->poll();
    }
    // Asked once more, so a condition met in the very last round still counts.
    return done();
  }
  // Runs for the whole limit, for checks that something does not happen.
  void pump_for(std::chrono::milliseconds limit) { pump_until([] { return false; }, limit); }

  // Viewable means that the window and all its ancestors are mapped. A destroyed window gives no
  // reply and counts as not shown.
  bool viewable(xcb_window_t w) {
    xcb_connection_t* c = shell_->connection();
    auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return shown;
  }

  std::optional<DropWindow> other_;
  std::optional<shell::x11::Typist> typist_;
  std::optional<sys::dnd::X11DragSession> session_;
  // Empty while the drag runs; the callback given to begin() stores the final operation, with
  // kNone for a cancelled drag.
  std::optional<uint32_t> ended_;
};

// Two files, with a picture of 4 by 2 pixels (left half red, right half half-transparent
// blue) framed at (10, 10) points, 20 by 10 points.
sys::dnd::DragRequest two_files_with_a_picture() {
  sys::dnd::DragRequest request;
  // An item pairs its forms, as type and bytes, with its frame in points.
  request.items = {{{{"text/uri-list", "file:///tmp/one"}}, {10, 10, 20, 10}},
                   {{{"text/uri-list", "file:///tmp/two"}}, {13, 13, 20, 10}}};
  request.mask = sys::dnd::kCopy | sys::dnd::kMove;
  std::string rgba;
  // The length has to be given because the pixels contain zero bytes, at which a plain C string
  // would end. One row is 4 pixels of 4 bytes, 16 in all.
  for (int y = 0; y < 2; ++y) rgba += std::string("\xff\0\0\xff\xff\0\0\xff\0\0\xff\x80\0\0\xff\x80", 16);
  request.picture_pixels = sys::dnd::Pixels{4, 2, rgba};
  return request;
}

TEST_F(X11DragOut, PassesOverOurWindowsAndLandsInAnothersAsACopyThroughItsPicture) {
  // Names the window the drag leaves from and its scale, which turns the request's points into
  // pixels.
  session_->start_from(window_, 2);
  ASSERT_TRUE(session_->begin(two_files_with_a_picture(), [&](uint32_t op) { ended_ = op; }));
  typist_->move(window_, 60, 60);  // over our own window: nothing is offered to it
  // An event that should not come cannot be waited for, so the test gives it a fixed time to show
  // up.
  pump_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(other_->heard.empty());
  // The picture lies under the pointer and lets it through to the window beneath.
  typist_->move(other_->window(), 50, 50);
  ASSERT_TRUE(pump_until([&] { return other_->heard.size() >= 2; }));
  EXPECT_NE(session_->picture_window(), XCB_NONE);
  typist_->button(1, false);
  ASSERT_TRUE(pump_until([&] { return ended_.has_value(); }));
  // The request allowed both copy and move; the target's answer settles it as a copy.
  EXPECT_EQ(*ended_, sys::dnd::kCopy);
  EXPECT_EQ(other_->heard, (std::vector<std::string>{"enter", "position", "drop"}));
  // The two items' lists are joined into one, with a line end after each address.
  EXPECT_EQ(other_->files, "file:///tmp/one\r\nfile:///tmp/two\r\n");
  EXPECT_FALSE(session_->dragging());
  EXPECT_EQ(session_->picture_window(), XCB_NONE) << "the picture goes with the drag";
}

TEST_F(X11DragOut, ThePictureFollowsThePointerAndEscapeCancels) {
  session_->start_from(window_, 2);
  ASSERT_TRUE(session_->begin(two_files_with_a_picture(), [&](uint32_t op) { ended_ = op; }));
  const xcb_window_t picture = session_->picture_window();
  ASSERT_NE(picture, XCB_NONE);
  xcb_connection_t* c = shell_->connection();
  // Position, size and depth in one reading, or -1 throughout once the window is gone.
  const auto geometry = [&] {
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, picture), nullptr);
    std::array<int, 5> out{g ? g->x : -1, g ? g->y : -1, g ? g->width : -1, g ? g->height : -1, g ? g->depth : -1};
    std::free(g);
    return out;
  };
  ASSERT_TRUE(pump_until([&] { return viewable(picture); }));
  // The frame in the window's pixels (the window sits at the screen's corner), with an alpha channel.
  EXPECT_EQ(geometry(), (std::array<int, 5>{20, 20, 40, 20, 32}));
  auto* image = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, picture, 0, 0, 40, 20, ~0u), nullptr);
  ASSERT_TRUE(image);
  const auto* px = xcb_get_image_data(image);
  EXPECT_EQ((std::array<int, 4>{px[0], px[1], px[2], px[3]}), (std::array<int, 4>{0, 0, 255, 255})) << "red, blue first";
  // Row 5, column 30 of a picture 40 pixels wide lies in the right half, which starts at column
  // 20. At four bytes a pixel the offset is 920.
  const size_t right = (5 * 40 + 30) * 4;
  EXPECT_EQ((std::array<int, 4>{px[right], px[right + 1], px[right + 2], px[right + 3]}), (std::array<int, 4>{128, 0, 0, 128}))
      << "half-transparent blue, premultiplied";
  std::free(image);

  typist_->move(window_, 50, 60);
  // Waits for x alone; the next line then checks the rest. The pointer went from (20, 20) to (50,
  // 60), so a picture that started at (20, 20) moves by the same (30, 40).
  ASSERT_TRUE(pump_until([&] { return geometry()[0] == 50; }));
  EXPECT_EQ(geometry(), (std::array<int, 5>{50, 60, 40, 20, 32})) << "it keeps its place from the pointer";

  typist_->move(other_->window(), 50, 50);
  ASSERT_TRUE(pump_until([&] { return other_->heard.size() >= 2; }));
  // Pressed while the button is still held, so the drag ends by the key and not by a release.
  typist_->key("Escape", true);
  typist_->key("Escape", false);
  // The other application hears the leave a little after our drag ends.
  ASSERT_TRUE(pump_until([&] { return ended_.has_value() && other_->heard.size() >= 3; }));
  EXPECT_EQ(*ended_, sys::dnd::kNone);
  EXPECT_EQ(other_->heard, (std::vector<std::string>{"enter", "position", "leave"}));
  EXPECT_FALSE(viewable(picture));
  // The button is released at the end so that the server is not left with it held down.
  typist_->button(1, false);
}

TEST_F(X11DragOut, ATargetThatNeverAnswersTheLastPositionEndsTheDragAsCancelled) {
  // Set before the pointer reaches the window, so that no position gets a status.
  other_->silent = true;
  sys::dnd::DragRequest request;
  request.items = {{{{"text/uri-list", "file:///tmp/one"}}, {0, 0, 64, 64}}};
  request.icon_for = "/tmp/one";
  request.mask = sys::dnd::kCopy;
  // At scale 1 the frame of 64 by 64 points is also 64 by 64 pixels, as checked below.
  session_->start_from(window_, 1);
  ASSERT_TRUE(session_->begin(request, [&](uint32_t op) { ended_ = op; }));
  // A file without a picture shows a page in the icon's frame.
  xcb_connection_t* c = shell_->connection();
  auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, session_->picture_window()), nullptr);
  ASSERT_TRUE(g);
  EXPECT_EQ((std::array<int, 2>{g->width, g->height}), (std::array<int, 2>{64, 64}));
  std::free(g);
  typist_->move(other_->window(), 50, 50);
  ASSERT_TRUE(pump_until([&] { return other_->heard.size() >= 2; }));
  // The last position has had no status at the release, so the session cannot tell whether a drop
  // would be taken and has to wait for an answer.
  typist_->button(1, false);
  // The limit is four times the session's own wait, which leaves room for that wait to run out and
  // for the leave to reach the other window.
  ASSERT_TRUE(pump_until([&] { return ended_.has_value() && other_->heard.size() >= 3; },
                         sys::dnd::X11DragSession::kStatusWait * 4));
  EXPECT_EQ(*ended_, sys::dnd::kNone);
  // The target gets a leave and no drop, since it did not accept the position.
  EXPECT_EQ(other_->heard, (std::vector<std::string>{"enter", "position", "leave"}));
}

}  // namespace
