#pragma once
// Each window's pop-up presenter: takes the runtime's next queued pop-up menu, shows it through the
// desktop's pop-up, and hands the pick (or a dismissal) back to the runtime, which runs the
// request's callback. A pop-up tracks in a loop of its own, so it is never opened inside a frame:
// showing only schedules it, and the answer is collected when the host next drains its wake-ups.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vorn/src/view/el/tx_requests.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::popup_menu {

// Where a scheduled menu is.
struct Phase {
  enum class Kind : uint8_t { Scheduled, Open, Done, Taken };
  Kind kind = Kind::Scheduled;
  std::optional<std::string> picked;  // with Done; none: dismissed
};

// Shared by the presenter and the scheduled pop-up.
struct Session {
  Phase phase;
  // Closes the tracking pop-up at once; set only while it tracks.
  std::function<void()> close;

  // The answer once the pop-up closed (Done becomes Taken); none before, and none again after.
  std::optional<std::optional<std::string>> take_answer();
  // The pop-up closed with `picked`: recorded unless the presenter stopped meanwhile. Returns
  // whether it was recorded (then the waker should run).
  bool finish(std::optional<std::string> picked);
};

// The desktop's pop-up menu. `show` schedules the menu for after the current turn (false when it
// cannot); the scheduled pop-up moves the session to Open while it tracks, calls `finish` and then
// the waker.
class NativePopups {
 public:
  virtual ~NativePopups() = default;
  virtual bool show(const Show& show, std::shared_ptr<Session> session, std::function<void()> waker) = 0;
};

class Presenter {
 public:
  // Requests one `open` dismisses at most.
  static constexpr size_t kMaxDismissals = 64;

  Presenter(std::shared_ptr<NativePopups> native, std::function<void()> waker)
      : native_(std::move(native)), waker_(std::move(waker)) {}
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;
  ~Presenter() { stop(); }

  // Every pass of the host's shell step. `shown`: the window is shown (requests that arrive while
  // it is not are dismissed); `frames_running`: frames are not paused. True when the host should
  // draw (a frame first, so a keyed anchor's box is fresh; or a menu was taken).
  bool open(runtime::Runtime& runtime, bool shown, bool frames_running);
  // On every drain of the host's wake-ups: collects a closed menu's answer. True when one was.
  bool answer(runtime::Runtime& runtime);
  // The window goes away or hides: stops, then every queued request hears a dismissal.
  void cancel(runtime::Runtime& runtime);
  // Ends the current session; a pick not yet collected is discarded.
  void stop();

 private:
  std::shared_ptr<NativePopups> native_;
  std::function<void()> waker_;
  std::shared_ptr<Session> session_;
};

// The stand-in pop-up of runs without a desktop pop-up: each shown menu waits until `run_next`
// plays it, answering with the next scripted pick (none: dismissed); a menu reported picked
// without an item stands for a pop-up that lost its action.
class ScriptedPopups final : public NativePopups {
 public:
  struct Answer {
    std::optional<std::string> pick;
    bool lost_action = false;  // the pop-up says an item was chosen but names none
  };
  bool show(const Show& show, std::shared_ptr<Session> session, std::function<void()> waker) override;
  // Plays the oldest scheduled menu; `window_visible` false answers a dismissal without showing.
  // Returns false when nothing is scheduled.
  bool run_next(bool window_visible = true);
  // Opens the oldest scheduled menu and leaves it tracking (for cancel-while-open cases).
  bool open_next();

  std::vector<Answer> script;
  std::vector<Show> shown;  // every menu actually shown, in order
  bool refuse = false;

 private:
  struct Scheduled {
    Show show;
    std::shared_ptr<Session> session;
    std::function<void()> waker;
  };
  std::vector<Scheduled> queue_;
  std::optional<Scheduled> tracking_;
};

}  // namespace vorn::popup_menu
