/*
 * Keeps what a window sends in a Record that the adapter and the Remote share, with its mutex held
 * for each access made here. Updates are dropped until Remote::activate sets the active flag,
 * while focus changes and origins are kept from the start.
 */
#include "sys/a11y_model/recording.h"

namespace vorn::a11y {

RecordingAdapter::Remote::Remote(std::shared_ptr<Record> record, std::shared_ptr<ActivationHandler> activation,
                                 std::shared_ptr<ActionHandler> actions)
    : record_(std::move(record)), activation_(std::move(activation)), actions_(std::move(actions)) {}

void RecordingAdapter::Remote::activate() {
  {
    std::lock_guard lock(record_->mutex);
    record_->active = true;
  }
  // Called after the lock is released, because a handler that sends its update at once on this
  // thread would lock the same mutex again. The flag is already set, so that update is recorded.
  activation_->request_initial_tree();
}

void RecordingAdapter::Remote::act(ActionRequest request) { actions_->do_action(std::move(request)); }

// Returns a copy, which stays valid while the window keeps appending.
std::vector<TreeUpdate> RecordingAdapter::Remote::updates() {
  std::lock_guard lock(record_->mutex);
  return record_->updates;
}

void RecordingAdapter::update_if_active(TreeUpdate update) {
  std::lock_guard lock(record_->mutex);
  if (record_->active) record_->updates.push_back(std::move(update));
}

void RecordingAdapter::focus(bool focused) {
  std::lock_guard lock(record_->mutex);
  record_->focus.push_back(focused);
}

void RecordingAdapter::window_origin(std::array<int32_t, 2> origin) {
  std::lock_guard lock(record_->mutex);
  record_->origins.push_back(origin);
}

}  // namespace vorn::a11y
