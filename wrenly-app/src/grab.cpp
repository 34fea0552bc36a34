#include "wrenly-app/src/grab.h"

#include <unistd.h>

#include <mutex>
#include <utility>

#include "base/src/utf8.h"
#include "sys/accessibility/accessibility.h"
#include "wrenly-app/src/demo.h"

namespace wrenly_app::grab {

namespace {

constexpr double kActivationDelay = 0.120;  // lets the raised window take the keyboard
constexpr double kFetchWait = 1.0;          // the longest a target may take to fetch our text
constexpr double kPollGap = 0.015;

}  // namespace

bool Desktop::trusted() { return sys::accessibility::is_process_trusted(); }

std::optional<FrontApp> front_app(Session& session, int32_t own_pid) {
  std::optional<FrontApp> front = session.active();
  if (front && front->pid == own_pid) return std::nullopt;
  return front;
}

std::optional<Grab> selection(Session& session, const std::optional<FrontApp>& front, bool trusted) {
  if (!front || !trusted) return std::nullopt;
  // Only the application the user pressed the keys over may be read: another client's selection
  // (a password field behind it, a terminal elsewhere) is none of our business, and neither is
  // one its owner marks as secret or fleeting.
  const std::optional<uint32_t> owner = session.primary_owner();
  if (!owner || !session.same_client(*owner, front->window)) return std::nullopt;
  for (const std::string& target : session.primary_targets()) {
    if (target == sys::pasteboard::kConcealed || target == kTransient || target == sys::pasteboard::kPasswordHint) {
      return std::nullopt;
    }
  }
  std::optional<std::string> text = session.read_primary(kLargestSelection);
  if (!text || text->size() > kLargestSelection || vorn::utf8::trim_white_space(*text).empty()) return std::nullopt;
  return Grab{std::move(*text), front->name, front->pid, front->window};
}

Pasted replace(Session& session, const Grab& grab, std::string_view text, bool trusted) {
  if (!trusted) return {};
  // A clipboard that cannot be saved whole would be lost to the paste: then no paste at all.
  std::optional<std::vector<sys::pasteboard::Item>> saved = session.snapshot(kLargestClipboard);
  if (!saved) return {};
  sys::pasteboard::Item pasted;
  pasted.forms.emplace_back(std::string(sys::pasteboard::kText), std::string(text));
  pasted.forms.emplace_back(std::string(kTransient), std::string());
  if (!session.write({std::move(pasted)})) return {};

  // The paste key goes only to the window the text came from: if it is gone, whatever stands in
  // front now must not receive it, and the natural version stays on the clipboard for the user.
  if (!session.activate(grab.window)) return {};
  session.sleep(kActivationDelay);
  session.post_paste();

  // A slow target fetches the text late: restoring on a fixed timer would paste the old content.
  const double posted = session.now();
  while (session.served() == 0 && session.now() - posted < kFetchWait) session.sleep(kPollGap);
  // A copy the user made meanwhile is theirs to keep.
  if (!session.ours()) return {true, false};
  return {true, session.write(std::move(*saved))};
}

std::optional<FrontApp> SessionDesktop::front_app() {
  std::unique_ptr<Session> session = open_();
  if (!session) return std::nullopt;
  return grab::front_app(*session, static_cast<int32_t>(getpid()));
}

std::optional<Grab> SessionDesktop::selection(const std::optional<FrontApp>& front) {
  std::unique_ptr<Session> session = open_();
  if (!session) return std::nullopt;
  return grab::selection(*session, front, trusted());
}

Pasted SessionDesktop::replace(const Grab& grab, std::string_view text) {
  std::unique_ptr<Session> session = open_();
  if (!session) return {};
  return grab::replace(*session, grab, text, trusted());
}

namespace {

// The headless desktop: "Mail" in front holding the demonstration letter.
class StandIn : public Desktop {
 public:
  explicit StandIn(EventLine log) : log_(std::move(log)) {}
  std::optional<FrontApp> front_app() override { return FrontApp{"Mail", kMailPid, kMailWindow}; }
  bool trusted() override { return true; }
  std::optional<Grab> selection(const std::optional<FrontApp>& front) override {
    if (!front) return std::nullopt;
    return Grab{demo::letter(demo::Letter::Draft), front->name, front->pid, front->window};
  }
  bool answers_at_once() const override { return true; }
  Pasted replace(const Grab& grab, std::string_view text) override {
    if (log_) log_("quick paste-back to " + grab.app + ", " + std::to_string(text.size()) + " bytes");
    return {true, true};
  }

 private:
  EventLine log_;
  static constexpr int32_t kMailPid = 1;
  static constexpr uint32_t kMailWindow = 1;
};

std::mutex grab_desktop_mutex;
std::shared_ptr<Desktop>& installed() {
  static std::shared_ptr<Desktop> current;
  return current;
}

}  // namespace

std::shared_ptr<Desktop> stand_in(EventLine log) { return std::make_shared<StandIn>(std::move(log)); }

std::shared_ptr<Desktop> desktop() {
  std::lock_guard lock(grab_desktop_mutex);
  if (!installed()) installed() = stand_in(nullptr);
  return installed();
}

void install(std::shared_ptr<Desktop> desktop) {
  std::lock_guard lock(grab_desktop_mutex);
  installed() = std::move(desktop);
}

}  // namespace wrenly_app::grab
