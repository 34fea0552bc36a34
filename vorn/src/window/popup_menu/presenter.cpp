#include "vorn/src/window/popup_menu/presenter.h"

#include <cstdio>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::popup_menu {

std::optional<std::optional<std::string>> Session::take_answer() {
  if (phase.kind != Phase::Kind::Done) return std::nullopt;
  phase.kind = Phase::Kind::Taken;
  return std::exchange(phase.picked, std::nullopt);
}

bool Session::finish(std::optional<std::string> picked) {
  close = nullptr;
  if (phase.kind != Phase::Kind::Scheduled && phase.kind != Phase::Kind::Open) return false;
  phase = Phase{Phase::Kind::Done, std::move(picked)};
  return true;
}

bool Presenter::open(runtime::Runtime& rt, bool shown, bool frames_running) {
  bool took = false;
  // Dismissed requests whose callbacks keep asking again would hold the loop: past this many in
  // one call the rest wait for the next pass.
  for (size_t dismissed = 0; dismissed < kMaxDismissals; ++dismissed) {
    const auto& latched = rt.turn.latched;
    // A keyed anchor's box must be fresh: the host draws the waiting change first.
    if (shown && frames_running && !latched.popup_open && rt.app.dirty && !latched.popups.empty() &&
        latched.popups.front().anchor.key())
      return true;
    std::optional<std::optional<Show>> taken = rt.take_popup();
    if (!taken) return took;
    took = true;
    // Refused by the runtime (it said why), or no window to show it over: dismissed.
    if (!*taken || !shown) {
      (void)rt.resolve_popup(std::nullopt);
      continue;
    }
    auto session = std::make_shared<Session>();
    if (native_ && native_->show(**taken, session, waker_)) {
      stop();
      session_ = std::move(session);
      return true;
    }
    (void)rt.resolve_popup(std::nullopt);
  }
  return took;
}

bool Presenter::answer(runtime::Runtime& rt) {
  if (!session_) return false;
  std::optional<std::optional<std::string>> picked = session_->take_answer();
  if (!picked) return false;
  session_.reset();
  if (auto applied = rt.resolve_popup(*picked); !applied) {
    std::fprintf(stderr, "vorn: %s\n", applied.error().display().c_str());
    (void)rt.resolve_popup(std::nullopt);
  }
  return true;
}

void Presenter::cancel(runtime::Runtime& rt) {
  stop();
  rt.cancel_popups();
}

void Presenter::stop() {
  std::shared_ptr<Session> session = std::move(session_);
  if (!session) return;
  session->phase = Phase{Phase::Kind::Taken, std::nullopt};
  if (std::function<void()> close = std::exchange(session->close, nullptr)) close();
}

bool ScriptedPopups::show(const Show& show, std::shared_ptr<Session> session, std::function<void()> waker) {
  if (refuse) return false;
  queue_.push_back({show, std::move(session), std::move(waker)});
  return true;
}

bool ScriptedPopups::open_next() {
  if (queue_.empty()) return false;
  Scheduled next = std::move(queue_.front());
  queue_.erase(queue_.begin());
  if (next.session->phase.kind != Phase::Kind::Scheduled) return true;  // stopped before it ran
  next.session->phase.kind = Phase::Kind::Open;
  shown.push_back(next.show);
  std::shared_ptr<Session> session = next.session;
  // Closing it ends the tracking with no pick; a stopped session drops that answer.
  session->close = [session] { session->finish(std::nullopt); };
  tracking_ = std::move(next);
  return true;
}

bool ScriptedPopups::run_next(bool window_visible) {
  if (queue_.empty()) return false;
  if (!window_visible) {
    Scheduled next = std::move(queue_.front());
    queue_.erase(queue_.begin());
    if (next.session->phase.kind == Phase::Kind::Scheduled && next.session->finish(std::nullopt) && next.waker) next.waker();
    return true;
  }
  open_next();
  if (!tracking_) return true;
  Scheduled playing = std::move(*tracking_);
  tracking_.reset();
  Answer answer = script.empty() ? Answer{} : script.front();
  if (!script.empty()) script.erase(script.begin());
  if (answer.lost_action) {
    std::fprintf(stderr, "vorn: pop-up menu reported a pick without its action\n");
    answer.pick.reset();
  }
  if (playing.session->finish(std::move(answer.pick)) && playing.waker) playing.waker();
  return true;
}

}  // namespace vorn::popup_menu
