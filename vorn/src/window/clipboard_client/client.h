#pragma once
// A window's clipboard client, owned by the window host. It never touches the board: once per
// frame it sends the runtime's pending copy, clear and reads to a back end (the worker, or the
// runtime's memory clipboard), and turns replies into the runtime's input actions.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "vorn/src/text/clipboard/native.h"
#include "vorn/src/text/clipboard/request.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::clipboard {

class Client {
 public:
  // Which worker the client sends to, and whether one runs yet; the process's own by default.
  struct Workers {
    std::function<native::Worker*()> get = native::worker;
    std::function<native::Worker*()> running = native::running_worker;
  };

  Client();
  explicit Client(Workers workers);

  // Installs the waker of the window's event loop.
  void connect(std::function<void()> wake);
  // After every run of the runtime: the latched clear, copy, paste and reads go out, and a
  // finished text selection is offered to other applications' middle-button paste.
  void flush(runtime::Runtime& rt);
  // The paste key's immediate read.
  void read(runtime::Runtime& rt);
  void read_for(ReadPurpose purpose);
  // Replies waiting are pushed as actions; true when any came or a copy reported back.
  bool receive(runtime::Runtime& rt);

 private:
  std::shared_ptr<Channel<Reply>> replies_ = std::make_shared<Channel<Reply>>();
  Waker wake_ = std::make_shared<std::function<void()>>([] {});
  std::shared_ptr<std::atomic<bool>> notified_ = std::make_shared<std::atomic<bool>>(false);
  Workers workers_;
  // The selection last offered, held so that its identity stays unique while compared.
  std::shared_ptr<const void> offered_;
  std::string offered_text_;
  double offered_press_ = -1;

  void offer_selection(runtime::Runtime& rt);
};

}  // namespace vorn::clipboard
