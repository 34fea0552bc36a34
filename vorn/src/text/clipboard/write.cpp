/*
 * Keeps a copy's state and route behind one mutex, and settles a state still pending when the last
 * completion holder lets go.
 */
#include "vorn/src/text/clipboard/write.h"

#include "vorn/src/text/clipboard/slot.h"

#include <utility>

namespace vorn::clipboard {

void Slot::set(SecretState next) {
  std::lock_guard lock(mutex_);
  state_ = std::move(next);
}

SecretState Slot::state() const {
  std::lock_guard lock(mutex_);
  // Returned by value, so the caller's copy stays valid once the lock is released.
  return state_;
}

void Slot::set_route(Route route) {
  std::lock_guard lock(mutex_);
  if (!route_) route_ = std::move(route);
}

std::optional<Route> Slot::route() const {
  std::lock_guard lock(mutex_);
  return route_;
}

Unwritten::~Unwritten() {
  if (!slot_ || slot_->state().kind != SecretState::Kind::Pending) return;
  // A cancelled write ends as cleared, any other unwritten one as replaced.
  slot_->set({slot_->cancelled ? SecretState::Kind::Cleared : SecretState::Kind::Replaced, {}});
}

std::shared_ptr<Slot> ClipboardWrite::slot() const { return completion ? completion->slot() : nullptr; }

void ClipboardWrite::bind(Route route) {
  if (completion && completion->slot()) completion->slot()->set_route(std::move(route));
}

}  // namespace vorn::clipboard
