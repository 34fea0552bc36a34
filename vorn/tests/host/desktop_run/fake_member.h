/*
 * Stands in for a real window so that a test can steer the desk and read back what it did. A test
 * sets the public fields, before or between the desk's calls, and the overrides return them. Focus
 * changes, input, leaves, menu picks and the reopen calls go to the log in the order they happen,
 * which lets one list check the order across windows. Drains are counted instead, and plain
 * queries leave no trace. Drawing, popups, dialogs and tracing do nothing or give empty answers.
 */
#pragma once
// A window member that answers from plain fields and writes every call the desk makes to a log
// shared by all windows of a test, as "key:call".
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vorn/src/host/desktop_run/member.h"

namespace vorn::desktop::testing {

using Log = std::shared_ptr<std::vector<std::string>>;

class FakeMember final : public window::Member {
 public:
  FakeMember(std::string key, window::Rect frame, Log log) : key_(std::move(key)), frame_(frame), log_(std::move(log)) {}

  std::string key_;
  window::Rect frame_;
  // The same list for each window of a scene, so entries from different windows keep their
  // relative order.
  Log log_;
  bool visible_ = true, click_through_ = false, on_top_ = false;
  std::optional<std::array<float, 2>> element_;  // what `find` answers for "el"
  std::optional<std::array<float, 2>> pointer_;
  // Answers both `menu` and `shortcut`, so setting it makes the window refuse either one.
  std::optional<std::string> menu_refusal_;      // none accepts
  std::deque<window::Raise> drains_;             // answers of the next drains
  int pending_drains_ = 0;                       // `pending` stays true for this many drains
  // Stays set after the first drain, so a window shown again is hidden by its next drain too.
  bool hide_on_drain_ = false;
  bool always_pending_ = false;
  int drain_count_ = 0;
  bool reopen_handled_ = false;
  platform::reopen::Candidate candidate_;

  void say(const std::string& what) const { log_->push_back(key_ + ":" + what); }

  std::string key() const override { return key_; }
  window::Rect frame() const override { return frame_; }
  bool visible() const override { return visible_; }
  bool click_through() const override { return click_through_; }
  bool on_top() const override { return on_top_; }
  float radius() const override { return 10; }
  bool shadow() const override { return true; }
  std::uint32_t features() const override { return 0; }
  void start(const displays::VirtualDesktop&) override {}
  void trace_on() override {}
  window::Raise drain(const displays::VirtualDesktop&, double) override {
    ++drain_count_;
    // Counted down before the desk can ask `pending` again: starting from 2, the window is still
    // pending after the first drain and no longer after the second.
    if (pending_drains_ > 0) --pending_drains_;
    if (hide_on_drain_) visible_ = false;
    // With no answers queued, a drain returns a default Raise; otherwise each drain uses up one
    // answer, oldest first.
    if (drains_.empty()) return {};
    window::Raise r = drains_.front();
    drains_.pop_front();
    return r;
  }
  bool pending() const override { return always_pending_ || pending_drains_ > 0; }
  bool stale() const override { return false; }
  bool advance(double) override { return false; }
  void focus(bool focused) override { say(focused ? "focus" : "blur"); }
  // Logs the place just as the desk hands it over, which is how tests see the conversion to window
  // coordinates. A kind without a name below, such as a resize, is logged as "input".
  void input(const tooling::Kind& kind, float x, float y) override {
    std::string name = "input";
    if (std::holds_alternative<tooling::kind::Move>(kind)) name = "move";
    if (std::holds_alternative<tooling::kind::PrimaryDown>(kind)) name = "down";
    if (std::holds_alternative<tooling::kind::PrimaryUp>(kind)) name = "up";
    if (std::holds_alternative<tooling::kind::Wheel>(kind)) name = "wheel";
    if (std::holds_alternative<tooling::kind::KeyDown>(kind)) name = "key";
    if (const auto* files = std::get_if<tooling::kind::Files>(&kind)) {
      // Indexed by the stage's numeric value, so the names have to follow the order of the
      // FileStage enumerators. Two paths held over a window at (10, 10) give
      // "files-over[2]@10,10".
      const char* stages[] = {"over", "drop", "leave"};
      name = fmt::format("files-{}[{}]", stages[int(files->stage)], files->paths.size());
    }
    say(fmt::format("{}@{},{}", name, x, y));
  }
  void leave() override { say("leave"); }
  std::optional<std::array<float, 2>> find(const std::string& key) override {
    // Knows only the key "el"; with `element_` unset even that is not found. Visibility plays no
    // part, so leaving out hidden windows is up to the desk.
    return key == "el" ? element_ : std::nullopt;
  }
  std::optional<std::array<float, 2>> pointer() override { return pointer_; }
  std::optional<std::string> shortcut(const shortcuts::parse::Shortcut&) override { return menu_refusal_; }
  platform::reopen::Candidate reopen_candidate() const override { return candidate_; }
  bool reopen_hook(bool visible_windows) override {
    // Logged before the answer is given, so a hook that declines shows up in the log as well.
    say(visible_windows ? "hook-visible" : "hook-none");
    return reopen_handled_;
  }
  window::Raise reopen() override {
    say("reopen");
    // Becomes visible before returning, so the desk can make it the key window straight away; the
    // answer asks both to raise the window and to activate.
    visible_ = true;
    return {true, true};
  }
  std::optional<std::string> menu(const std::string&) override {
    say("menu");
    return menu_refusal_;
  }
  bool popup_open() override { return false; }
  std::optional<std::string> resolve_popup(const std::optional<std::string>&) override { return std::nullopt; }
  bool file_dialog_open() override { return false; }
  std::optional<std::string> resolve_file_dialog(const std::optional<std::string>&) override { return std::nullopt; }
  void render(render::Gpu&, composite::Slot&, std::uint32_t, std::uint32_t, double, double) override {}
  window::Shade backdrop_dark() override { return window::Shade::Undecided; }
  nlohmann::ordered_json tree(double) override { return nlohmann::ordered_json::object(); }
  void trace(tooling::trace::Trace&, double, double) override {}
  std::optional<nlohmann::json> summary() override { return std::nullopt; }
};

}  // namespace vorn::desktop::testing
