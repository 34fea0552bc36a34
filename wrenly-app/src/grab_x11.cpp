// The grab and paste-back on an X11 desktop: PRIMARY holds what the user selected, so nothing
// is copied on their behalf and CLIPBOARD is touched only by a paste-back.
#include <poll.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "sys/pasteboard/x11_pasteboard.h"
#include "sys/window_shell/x11/xtest.h"
#include "sys/x11_desktop/x11_desktop.h"
#include "wrenly-app/src/grab.h"

namespace wrenly_app::grab {

namespace {

using sys::pasteboard::Item;
using sys::pasteboard::Pasteboard;

class X11Session : public Session {
 public:
  explicit X11Session(std::unique_ptr<sys::x11_desktop::Desktop> desk) : desk_(std::move(desk)) {}
  // An X11 selection lives only as long as its owner: a clipboard we still hold (the user's
  // content put back, or the natural version left for them) is served on until someone else
  // takes the clipboard.
  ~X11Session() override {
    if (!clipboard_ || !written_ || clipboard_->change_count() != *written_) return;
    try {
      std::thread([board = std::move(clipboard_), written = *written_] {
        while (board->change_count() == written) {
          pollfd fd{board->wait_fd(), POLLIN, 0};
          ::poll(&fd, 1, 500);
          board->pump();
        }
      }).detach();
    } catch (const std::system_error&) {
      // No thread to serve it: the clipboard empties with this session, as when its owner quits.
    }
  }

  std::optional<FrontApp> active() override {
    std::optional<sys::x11_desktop::TopLevel> front = desk_->active();
    if (!front) return std::nullopt;
    return FrontApp{front->app, front->pid, front->window};
  }
  std::optional<uint32_t> primary_owner() override { return desk_->selection_owner("PRIMARY"); }
  bool same_client(uint32_t a, uint32_t b) override { return desk_->same_client(a, b); }
  std::vector<std::string> primary_targets() override {
    Pasteboard* board = primary();
    return board ? board->types() : std::vector<std::string>{};
  }
  std::optional<std::string> read_primary(size_t max_bytes) override {
    Pasteboard* board = primary();
    if (!board) return std::nullopt;
    return board->read(sys::pasteboard::kText, max_bytes);
  }

  std::optional<std::vector<Item>> snapshot(size_t max_bytes) override {
    Pasteboard* board = clipboard();
    if (!board) return std::nullopt;
    std::vector<Item> items;
    const std::vector<std::string> types = board->types();
    Item item;
    size_t total = 0;
    for (const std::string& type : types) {
      // The selection's own bookkeeping targets are not content.
      if (type == "TARGETS" || type == "TIMESTAMP" || type == "MULTIPLE" || type == "SAVE_TARGETS" ||
          type == "DELETE" || type == "INSERT_SELECTION" || type == "INSERT_PROPERTY") {
        continue;
      }
      std::optional<std::string> bytes = board->read(type, max_bytes - total);
      // A form that cannot be read whole means the clipboard cannot come back whole.
      if (!bytes) return std::nullopt;
      total += bytes->size();
      item.forms.emplace_back(type, std::move(*bytes));
    }
    if (!item.forms.empty()) items.push_back(std::move(item));
    return items;
  }

  bool write(std::vector<Item> items) override {
    Pasteboard* board = clipboard();
    if (!board) return false;
    if (items.empty()) {
      board->clear();
      return true;
    }
    if (board->write(std::move(items))) return false;
    written_ = board->change_count();
    return true;
  }
  uint64_t served() override {
    Pasteboard* board = clipboard();
    return board ? board->text_served() : 0;
  }
  bool ours() override {
    Pasteboard* board = clipboard();
    return board && written_ && board->change_count() == *written_;
  }
  bool activate(uint32_t window) override { return window != 0 && desk_->activate(window); }
  void post_paste() override {
    auto typist = sys::window_shell::x11::Typist::open();
    if (!typist) return;
    typist->key("ControlLeft", true);
    typist->key("KeyV", true);
    typist->key("KeyV", false);
    typist->key("ControlLeft", false);
    typist->sync();
  }
  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  // Waits while serving our clipboard: the target fetches the paste during these waits.
  void sleep(double seconds) override {
    const double until = now() + seconds;
    Pasteboard* board = clipboard_.get();
    for (double left = seconds; left > 0; left = until - now()) {
      if (!board) {
        ::poll(nullptr, 0, int(left * 1000) + 1);
        continue;
      }
      pollfd fd{board->wait_fd(), POLLIN, 0};
      ::poll(&fd, 1, int(left * 1000) + 1);
      board->pump();
    }
  }

 private:
  Pasteboard* clipboard() {
    if (!clipboard_) clipboard_ = sys::pasteboard::open_x11(nullptr, sys::pasteboard::Selection::Clipboard);
    return clipboard_.get();
  }
  Pasteboard* primary() {
    // A grab waits at most half a second for the front application to hand its selection over.
    if (!primary_) {
      primary_ = sys::pasteboard::open_x11(nullptr, sys::pasteboard::Selection::Primary, std::chrono::milliseconds(500));
    }
    return primary_.get();
  }

  std::unique_ptr<sys::x11_desktop::Desktop> desk_;
  std::unique_ptr<Pasteboard> clipboard_;
  std::unique_ptr<Pasteboard> primary_;
  std::optional<uint64_t> written_;
};

}  // namespace

std::unique_ptr<Session> open_x11_session() {
  std::unique_ptr<sys::x11_desktop::Desktop> desk = sys::x11_desktop::Desktop::open();
  if (!desk) return nullptr;
  return std::make_unique<X11Session>(std::move(desk));
}

std::shared_ptr<Desktop> x11() { return std::make_shared<SessionDesktop>(open_x11_session); }

}  // namespace wrenly_app::grab
