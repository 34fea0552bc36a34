// The X11 board against a real server: a virtual display this test starts, and xclip as the
// other application. Skipped when Xvfb or xclip is not installed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "sys/pasteboard/x11_pasteboard.h"
#include "vorn/src/text/clipboard/native.h"

// POSIX leaves it to the program to declare this; it gives the spawned server the test's own
// environment.
extern char** environ;

namespace vorn::clipboard::native {
namespace {

namespace fs = std::filesystem;
namespace pb = sys::pasteboard;
using content::ClipboardContent;

// The shell's exit status is the answer, zero when the program is found. The name goes into the
// command unquoted, so pass plain program names.
bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A virtual display of the test's own, on the first free number.
class VirtualDisplay : public ::testing::Test {
 protected:
  // Starts one server for the whole suite. Every early way out leaves pid_ at 0, which SetUp turns
  // into a skip instead of a failure.
  static void SetUpTestSuite() {
    if (!installed("Xvfb") || !installed("xclip")) return;
    // The server picks a free display number itself and writes it to the pipe: tests started at
    // once never share one.
    int ends[2];
    // Close-on-exec keeps both pipe ends out of the server; the copy made at descriptor 3 below is
    // the one it gets.
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    // "-displayfd 3" has to match the descriptor set up by adddup2. An X server resets once its
    // last client leaves, and each test opens and closes its own connection, so "-noreset" keeps
    // it steady between tests.
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "64x64x24", "-nolisten", "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    pid_t pid = 0;
    // posix_spawnp returns its error code directly, and pid cannot be relied on after a failure,
    // so it is put back to 0 for the checks below.
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    std::string number;
    // Each byte may take up to ten seconds, which bounds the wait for a server that hangs. One
    // that dies ends the loop sooner: the parent has closed its own write end, so read reports the
    // end of the pipe.
    pollfd ready{ends[0], POLLIN, 0};
    char c;
    while (pid > 0 && ::poll(&ready, 1, 10000) > 0 && ::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ends[0]);
    // With "5\n" on the pipe, number is "5" and DISPLAY becomes ":5", which open_x11 and the xclip
    // children both pick up. Without a number the server is of no use, so it is stopped and reaped
    // here, and pid_ stays 0.
    if (pid > 0 && !number.empty()) {
      pid_ = pid;
      ::setenv("DISPLAY", (":" + number).c_str(), 1);
    } else if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  static void TearDownTestSuite() {
    // Without this check, kill(0, SIGTERM) would signal the test's whole process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // Gives each test a fresh connection. A skip or a failed assertion here keeps the test's body
  // from running, so the bodies use board_ without checking it.
  void SetUp() override {
    if (pid_ <= 0) GTEST_SKIP() << "Xvfb and xclip are needed";
    std::string error;
    board_ = pb::open_x11(&error);
    ASSERT_TRUE(board_) << error;
  }

  // Runs a shell command while the board keeps answering requests; its standard output.
  std::string run(const std::string& command) { return run_with(*board_, command); }
  // In X11 the owner of a selection has to answer each request for it. xclip would wait on this
  // thread if the command ran here directly, so the command runs on another thread while this one
  // serves the board. Pass the board that owns the selection being read.
  std::string run_with(pb::Pasteboard& board, const std::string& command) {
    auto out = std::async(std::launch::async, [command] {
      std::string text;
      // A command that cannot be started gives an empty string, which the comparisons in the tests
      // then show as missing text.
      if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
        ::pclose(p);
      }
      return text;
    });
    while (out.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      // The ten-millisecond limit lets the loop notice that the command has ended even when no X
      // traffic arrives.
      pollfd fd{board.wait_fd(), POLLIN, 0};
      ::poll(&fd, 1, 10);
      // Runs after a timeout as well, so events already taken off the socket do not sit unhandled.
      board.pump();
    }
    return out.get();
  }

  // xclip takes the clipboard with a file's bytes. It serves until the next copy takes the
  // clipboard from it: one that left by itself after its requests would hand the clipboard to no
  // one, and that change, seen late on a loaded machine, would pass for the next copy's.
  void xclip_copies(const std::string& bytes, const std::string& type) {
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's file.
    const fs::path file = fs::temp_directory_path() / ("vorn-x11-test-" + std::to_string(::getpid()));
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before xclip opens it.
    std::ofstream(file, std::ios::binary) << bytes;
    // Taken before xclip starts; taken later, it could already include the change being waited
    // for.
    const uint64_t before = board_->change_count();
    // The trailing "&" makes system return at once while xclip keeps serving in the background.
    // The type goes into the command unquoted.
    std::system(("xclip -quiet -selection clipboard -loops 100 -t " + type + " -i " +
                 file.string() + " >/dev/null 2>&1 &").c_str());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Nothing pumps the board here, so change_count has to notice the new owner by itself. After
    // five seconds the loop ends without an error, and the caller's checks on the count or content
    // show the failure.
    while (board_->change_count() == before && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Above 0 only while a server runs whose display number is known.
  static inline pid_t pid_ = 0;
  std::unique_ptr<pb::Pasteboard> board_;
};

TEST_F(VirtualDisplay, OtherClientsReadOurCopy) {
  PasteboardBoard view(*board_);
  const uint64_t before = board_->change_count();
  ASSERT_FALSE(view.write(ClipboardContent::of("h\xc3\xa9llo").with_html("<b>hi</b>"), false));
  // Taking ownership counts at once, before any event from the server has been pumped.
  EXPECT_EQ(board_->change_count(), before + 1);
  EXPECT_EQ(run("xclip -selection clipboard -o"), "h\xc3\xa9llo");
  EXPECT_EQ(run("xclip -selection clipboard -o -t text/html"), "<meta charset=\"utf-8\"><b>hi</b>");
  const std::string targets = run("xclip -selection clipboard -o -t TARGETS");
  // One text form is offered under several names, because clients differ in which one they ask
  // for.
  for (const char* t : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "text/html"})
    EXPECT_NE(targets.find(t), std::string::npos) << t;
  // The server reports our own change of ownership as well; pumping here handles that event, which
  // must not raise the count again.
  board_->pump();
  EXPECT_EQ(board_->change_count(), before + 1) << "our own change counts once";

  ASSERT_FALSE(view.write(ClipboardContent::of("secret"), true));
  const std::string concealed = run("xclip -selection clipboard -o -t TARGETS");
  EXPECT_NE(concealed.find("x-kde-passwordManagerHint"), std::string::npos);
  EXPECT_EQ(run("xclip -selection clipboard -o -t x-kde-passwordManagerHint"), "secret");

  // Large copies go out in chunks.
  std::string big(3 * 1024 * 1024, 'x');
  // Every 997th byte gets a letter that depends on its position, "a" at 0 and "j" at 997 (997 % 26
  // = 9). A chunk lost, repeated or out of order then breaks the comparison, which a run of equal
  // bytes could hide.
  for (size_t i = 0; i < big.size(); i += 997) big[i] = char('a' + i % 26);
  ASSERT_FALSE(view.write(ClipboardContent::of(big), false));
  EXPECT_EQ(run("xclip -selection clipboard -o"), big);

  const uint64_t owned = board_->change_count();
  board_->clear();
  // Giving up the clipboard is a change like any other, so a watcher of the count sees it.
  EXPECT_EQ(board_->change_count(), owned + 1);
  EXPECT_EQ(run("xclip -selection clipboard -o 2>/dev/null"), "");
}

// A clipboard saved from another owner and put back keeps that owner's form names: xclip's
// UTF8_STRING came back refused, so the user's copy read as gone.
TEST_F(VirtualDisplay, AForeignFormNameIsServedUnderItsOwnNameAndItsTwin) {
  pb::Item saved;
  saved.forms.emplace_back("UTF8_STRING", "the user's own");
  saved.forms.emplace_back("STRING", "latin");
  // Written straight to the board, without PasteboardBoard, so the foreign names arrive exactly as
  // given.
  ASSERT_FALSE(board_->write({saved}));
  EXPECT_EQ(run("xclip -selection clipboard -o"), "the user's own");
  // The doubled backslash reaches the shell as "\;"; a bare semicolon would end the command there.
  EXPECT_EQ(run("xclip -selection clipboard -o -t text/plain\\;charset=utf-8"), "the user's own");
  EXPECT_EQ(run("xclip -selection clipboard -o -t STRING"), "latin");
  // Reading by our own name for text also finds the copy stored under UTF8_STRING.
  EXPECT_EQ(board_->read(pb::kText, 100), "the user's own");
}

TEST_F(VirtualDisplay, ThePrimaryBoardOffersTheSelectedTextApartFromTheClipboard) {
  std::string error;
  // A second connection with its own selection; the two boards own and count independently.
  std::unique_ptr<pb::Pasteboard> primary = pb::open_x11(&error, pb::Selection::Primary);
  ASSERT_TRUE(primary) << error;
  ASSERT_FALSE(board_->write({pb::Item{{{std::string(pb::kText), "copied"}}}}));
  // The literal is split because a hex escape takes every hex digit after it, and the "c" of
  // "cted" would be read as part of \xa9.
  ASSERT_FALSE(primary->write({pb::Item{{{std::string(pb::kText), "sel\xc3\xa9" "cted words"}}}}));
  // The primary board has to be the one pumped here, since it owns the text that xclip asks for.
  EXPECT_EQ(run_with(*primary, "xclip -selection primary -o"), "sel\xc3\xa9" "cted words");
  EXPECT_EQ(run("xclip -selection clipboard -o"), "copied") << "the clipboard keeps its own copy";
  // Another client's selection takes PRIMARY over; ours is no longer offered.
  const uint64_t before = primary->change_count();
  // This xclip leaves after serving one request, so the wait below watches the count and the text
  // is fetched once, after it.
  std::system("printf other | xclip -quiet -selection primary -loops 1 -i >/dev/null 2>&1 &");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (primary->change_count() == before && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(primary->change_count(), before);
  EXPECT_EQ(primary->read(pb::kText, 1 << 20), std::optional<std::string>("other"));
}

TEST_F(VirtualDisplay, TheWorkerServesAWindowsSelectedTextAsPrimary) {
  // The first factory opens the clipboard and the second the primary selection, each called by the
  // worker when it needs that board.
  std::unique_ptr<Worker> worker = Worker::spawn([] { return pb::open_x11(); },
                                                 [] { return pb::open_x11(nullptr, pb::Selection::Primary); });
  ASSERT_TRUE(worker);
  worker->send(request::Select{"picked w\xc3\xb6rds"});
  // The worker's own thread answers xclip; the first answer may come before the offer lands.
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Select has no reply to wait for, so the test asks again until the text appears or five seconds
  // pass.
  while (got != "picked w\xc3\xb6rds" && std::chrono::steady_clock::now() < until) {
    got = run("xclip -selection primary -o 2>/dev/null");
    if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(got, "picked w\xc3\xb6rds");
  // Only a difference is checked, because the clipboard may be empty or still hold something from
  // elsewhere.
  EXPECT_NE(run("xclip -selection clipboard -o 2>/dev/null"), "picked w\xc3\xb6rds") << "the clipboard is not the selection";
  worker->shutdown();
}

TEST_F(VirtualDisplay, WeReadOtherClientsCopies) {
  PasteboardBoard view(*board_);
  const uint64_t before = board_->change_count();
  xclip_copies("from xclip", "UTF8_STRING");
  // Exactly one: xclip keeps serving, so its departure cannot add a second change.
  EXPECT_EQ(board_->change_count(), before + 1);
  std::optional<SecretBuffer> text = view.plain_text();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "from xclip");

  xclip_copies("<i>rich</i>", "text/html");
  const std::optional<ClipboardContent> html = view.read(PasteForms::Text);
  ASSERT_TRUE(html);
  // On the way in the HTML comes back as the other client gave it, with no charset tag added.
  EXPECT_EQ(html->html, SecretBuffer("<i>rich</i>"));

  std::string big(3 * 1024 * 1024, 'y');
  // A single odd byte at a known place shows whether pieces of the transfer were shifted or
  // swapped.
  big[12345] = 'z';
  xclip_copies(big, "UTF8_STRING");
  text = view.plain_text();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->view(), big);
  // Three copies were made; a lower bound leaves room for further changes while one xclip replaces
  // another.
  EXPECT_GE(board_->change_count(), before + 3);
}

// A clipboard manager of the test's own: it owns CLIPBOARD_MANAGER and, asked to save the
// targets, keeps the clipboard's text as managers keep a copy, then says it is done.
class ClipboardManager {
 public:
  // The thread starts last, once the window exists and the selection is owned, because run uses
  // both from its first pass.
  ClipboardManager() : conn_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    // A selection has to belong to a window. This one takes input only and is never mapped, so
    // nothing is drawn.
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(conn_, window_, atom("CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
    // The reply to any request proves that the server has handled those before it. Once the
    // constructor returns, hand_over will find a manager.
    xcb_get_input_focus_reply_t* synced = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
    std::free(synced);
    thread_ = std::thread([this] { run(); });
  }
  // The thread has to be joined before the disconnect, since it uses the connection until it sees
  // stop_, at most about one poll of 20 ms later when idle.
  ~ClipboardManager() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(conn_);
  }
  std::string kept() {
    // Returns a copy under the lock, because the manager's thread may be writing the text.
    std::lock_guard lock(mutex_);
    return kept_;
  }
  int asked() const { return asked_; }

 private:
  // The 0 asks the server to create the name if it is new. A failed reply gives XCB_ATOM_NONE, and
  // free accepts the null pointer.
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  // A save takes two steps. The request to save makes this client ask the clipboard's owner for
  // its text, and the notice that the text has arrived lets it store the text and answer the first
  // request.
  void run() {
    const xcb_atom_t manager = atom("CLIPBOARD_MANAGER"), save = atom("SAVE_TARGETS"), clipboard = atom("CLIPBOARD");
    const xcb_atom_t kept = atom("KEPT");
    // Holds a copy of the open request, since the event itself is freed at the end of its pass.
    // Empty means that no save is under way.
    std::optional<xcb_selection_request_event_t> saving;
    while (!stop_) {
      pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
      ::poll(&fd, 1, 20);
      // Drains the queue whatever poll said: waiting for a reply in atom can pull events off the
      // socket, where poll no longer sees them.
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        // The top bit marks events sent by another client. Answers to selection requests come that
        // way, so without the mask they would match no type.
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
          const auto* r = reinterpret_cast<const xcb_selection_request_event_t*>(e);
          if (r->selection == manager && r->target == save) {
            ++asked_;
            saving = *r;
            // The text is to arrive in the KEPT property of this window. The flush is needed
            // because xcb otherwise keeps the request in its buffer.
            xcb_convert_selection(conn_, window_, clipboard, atom("UTF8_STRING"), kept, r->time);
            xcb_flush(conn_);
          }
        } else if (type == XCB_SELECTION_NOTIFY && saving) {
          const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
          // No property means that the owner refused. Nothing is kept then, but the answer below
          // still goes out so that the asker does not wait for its deadline.
          if (n->property != XCB_NONE) {
            // The 1 deletes the property once it is read. The length counts 4-byte units, so 1 <<
            // 16 allows 256 KiB.
            auto* p = xcb_get_property_reply(
                conn_, xcb_get_property(conn_, 1, window_, kept, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
            // The text is stored before the answer goes out: the test reads kept() as soon as
            // hand_over returns.
            std::lock_guard lock(mutex_);
            if (p) kept_.assign(static_cast<const char*>(xcb_get_property_value(p)), size_t(xcb_get_property_value_length(p)));
            std::free(p);
          }
          // Saved: the owner may go.
          xcb_selection_notify_event_t done{};
          // The answer repeats the fields of the saved request, by which the asker recognises it
          // as its own.
          done.response_type = XCB_SELECTION_NOTIFY;
          done.time = saving->time;
          done.requestor = saving->requestor;
          done.selection = saving->selection;
          done.target = saving->target;
          done.property = saving->property;
          // An empty property is the whole result of SAVE_TARGETS. It is written before the event,
          // so it is in place when the asker hears of it.
          xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, saving->requestor, saving->property, XCB_ATOM_ATOM, 32, 0,
                              nullptr);
          xcb_send_event(conn_, 0, saving->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&done));
          xcb_flush(conn_);
          saving.reset();
        }
        std::free(e);
      }
    }
  }

  xcb_connection_t* conn_;
  xcb_window_t window_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> asked_{0};
  std::mutex mutex_;
  // Guarded by mutex_, unlike asked_ and stop_, which are atomic.
  std::string kept_;
  std::thread thread_;
};

TEST_F(VirtualDisplay, AtExitOurCopyGoesToARunningClipboardManager) {
  ClipboardManager manager;
  ASSERT_FALSE(board_->write({pb::Item{{{std::string(pb::kText), "kept after we go"}}}}));
  // Blocks while the manager fetches the text. The test pumps nothing here, so hand_over itself
  // has to answer the manager's request.
  board_->hand_over(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(manager.asked(), 1);
  EXPECT_EQ(manager.kept(), "kept after we go") << "the manager read the copy while we waited";

  // A copy that is no longer ours is not handed over.
  std::unique_ptr<pb::Pasteboard> other = pb::open_x11();
  ASSERT_TRUE(other);
  const uint64_t before = board_->change_count();
  ASSERT_FALSE(other->write({pb::Item{{{std::string(pb::kText), "theirs"}}}}));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The board has to learn of the new owner first, or the second hand_over would still take the
  // copy for its own.
  while (board_->change_count() == before && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  board_->hand_over(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  // Still one: the second call asked the manager for nothing.
  EXPECT_EQ(manager.asked(), 1);
}

TEST_F(VirtualDisplay, AnOwnerThatNeverAnswersCostsAReadOneSecond) {
  // A second connection takes the clipboard and never answers.
  std::unique_ptr<pb::Pasteboard> silent = pb::open_x11();
  ASSERT_TRUE(silent);
  // This board is never pumped, so requests for its text go unanswered although it stays the
  // owner.
  ASSERT_FALSE(silent->write({pb::Item{{{std::string(pb::kText), "never served"}}}}));
  // Lets board_ handle the change of owner first, so that the time measured is the read's own.
  board_->pump();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(board_->read(pb::kText, 1 << 20));
  const auto took = std::chrono::steady_clock::now() - started;
  // The bound leaves slack over the one-second wait for a loaded machine, while a wait for each
  // name of the text form would add up past it.
  EXPECT_LT(took, std::chrono::seconds(3)) << "one wait, not one per form asked";
}

}  // namespace
}  // namespace vorn::clipboard::native
