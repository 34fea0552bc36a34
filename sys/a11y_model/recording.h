#pragma once
// A platform adapter that records instead of serving a platform: tests and headless runs play the
// assistive technology through it (activation and requests from any thread) and read back the
// updates and focus changes the window sent once active.
#include <memory>
#include <mutex>
#include <vector>

#include "sys/a11y_model/model.h"

namespace vorn::a11y {

class RecordingAdapter : public PlatformAdapter {
 public:
  // What the adapter saw; shared with whoever plays the assistive technology.
  struct Record {
    std::mutex mutex;
    bool active = false;
    std::vector<TreeUpdate> updates;  // applied, in order
    std::vector<bool> focus;          // window focus changes, in order
    std::vector<std::array<int32_t, 2>> origins;  // window moves, in points
  };
  // The assistive technology's side, usable from any thread.
  class Remote {
   public:
    Remote(std::shared_ptr<Record> record, std::shared_ptr<ActivationHandler> activation,
           std::shared_ptr<ActionHandler> actions);
    // Asks for the tree, as a screen reader starting on the window does.
    void activate();
    void act(ActionRequest request);
    Record& record() { return *record_; }
    std::vector<TreeUpdate> updates();

   private:
    std::shared_ptr<Record> record_;
    std::shared_ptr<ActivationHandler> activation_;
    std::shared_ptr<ActionHandler> actions_;
  };

  explicit RecordingAdapter(std::shared_ptr<Record> record) : record_(std::move(record)) {}
  void update_if_active(TreeUpdate update) override;
  void focus(bool focused) override;
  void window_origin(std::array<int32_t, 2> origin) override;

 private:
  std::shared_ptr<Record> record_;
};

}  // namespace vorn::a11y
