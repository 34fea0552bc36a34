#pragma once
// Links handed to the running application. A window with an incoming-link handler listens; each
// link goes to the earliest listener still present. Links that arrive while the event loop starts,
// before any window listens, are held and given to the first listener; once the windows have
// started (`settle`) nothing more is held.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/native_ui/link_events.h"

namespace vorn::open_url::incoming {

using Listener = std::function<void(const std::string& url)>;

class Inbox;

// A window's registration; dropping it removes the listener (the event handler stays).
class Listening {
 public:
  Listening(Inbox& inbox, uint64_t id) : inbox_(&inbox), id_(id) {}
  Listening(Listening&& other) noexcept : inbox_(std::exchange(other.inbox_, nullptr)), id_(other.id_) {}
  Listening& operator=(Listening&&) = delete;
  ~Listening();

 private:
  Inbox* inbox_;
  uint64_t id_;
};

class Inbox {
 public:
  explicit Inbox(std::shared_ptr<sys::native_ui::LinkEvents> events) : events_(std::move(events)) {}

  // Before the event loop runs: installs the handler when no other one takes the events, and
  // starts holding links.
  void prepare();
  // A window starts; without a handler it does not listen.
  std::optional<Listening> listen(std::optional<Listener> handler);
  // Once the windows have started: held links are dropped, and without listeners the handler goes.
  void settle();
  // A link arrives (from any thread); the lock is never held while a listener runs.
  void receive(const std::string& url);

  bool installed() const;

 private:
  friend class Listening;
  void forget(uint64_t id);
  bool install_locked();

  mutable std::mutex mutex_;
  std::shared_ptr<sys::native_ui::LinkEvents> events_;
  std::vector<std::pair<uint64_t, Listener>> listeners_;
  std::optional<std::vector<std::string>> pending_;
  bool installed_ = false;
  uint64_t next_id_ = 0;
};

// The process's inbox, which the event loop prepares and settles. This desktop hands a running
// program no links, so its events are the recording ones: nothing arrives unless a test delivers.
Inbox& process_inbox();
sys::native_ui::RecordingLinkEvents& process_link_events();

}  // namespace vorn::open_url::incoming
