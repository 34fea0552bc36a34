/*
 * Keeps one mutex over the listeners, the held links and the installed flag, and copies or moves
 * out what a callback needs before calling it unlocked. The expected order is prepare, listen per
 * window, then settle; a listen after settle installs the handler again if it had been removed.
 */
#include "vorn/src/services/open_url/incoming.h"

#include <algorithm>

namespace vorn::open_url::incoming {

Listening::~Listening() {
  if (inbox_) inbox_->forget(id_);
}

bool Inbox::install_locked() {
  if (installed_) return true;
  // The handler only forwards: the inbox outlives the events' registration (settle removes it).
  installed_ = events_ && events_->install([this](const std::string& url) { receive(url); });
  return installed_;
}

void Inbox::prepare() {
  std::lock_guard lock(mutex_);
  if (installed_ || !events_ || events_->has_handler()) return;
  // An engaged but empty pending_ means links are being held; without a value, receive drops a
  // link that finds no listener.
  if (install_locked()) pending_.emplace();
}

std::optional<Listening> Inbox::listen(std::optional<Listener> handler) {
  if (!handler) return std::nullopt;
  std::vector<std::string> held;
  uint64_t id;
  {
    std::lock_guard lock(mutex_);
    if (!install_locked()) return std::nullopt;
    id = next_id_++;
    listeners_.emplace_back(id, *handler);
    if (pending_) held = std::move(*pending_);
    pending_.reset();
  }
  for (const std::string& url : held) (*handler)(url);
  return Listening(*this, id);
}

void Inbox::settle() {
  std::lock_guard lock(mutex_);
  pending_.reset();
  if (installed_ && listeners_.empty()) {
    if (events_) events_->remove();
    installed_ = false;
  }
}

void Inbox::receive(const std::string& url) {
  Listener first;
  {
    std::lock_guard lock(mutex_);
    if (!listeners_.empty()) {
      // A copy, so a concurrent forget can erase the entry while the call runs.
      first = listeners_.front().second;
    } else {
      if (pending_) pending_->push_back(url);
      return;
    }
  }
  first(url);
}

bool Inbox::installed() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

void Inbox::forget(uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

sys::native_ui::RecordingLinkEvents& process_link_events() {
  static const auto events = std::make_shared<sys::native_ui::RecordingLinkEvents>();
  return *events;
}

Inbox& process_inbox() {
  // The empty owner makes this a non-owning pointer; the static events are built first and so
  // outlive the inbox.
  static Inbox inbox(std::shared_ptr<sys::native_ui::LinkEvents>(std::shared_ptr<void>(), &process_link_events()));
  return inbox;
}

}  // namespace vorn::open_url::incoming

