#pragma once
// The virtual desktop's window manager: the windows of one run, their stacking order (on-top
// windows above the rest, the latest raised first within a layer), the key window and whether
// the application is active, and the windows under the pointer, holding a press or under a file
// drag. It hit-tests points, applies the windows' own requests to come forward or become key,
// and routes every script event to the window it concerns.
//
// The desk works in output points: the composited image's points, whose top-left corner is
// `origin` on the desktop. A window's origin in the output is snapped to output pixels.
#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/host/desktop_run/member.h"
#include "vorn/src/tooling/script/headless_run.h"
#include "vorn/src/tooling/script/script.h"

namespace vorn::desktop {

// One window's state at one instant, for the element tree and the run record.
using WindowFrame = tooling::headless_run::WindowFrame;

// Requests that keep bouncing between windows are cut off after this many passes.
inline constexpr int kDrainPasses = 8;

class Desk {
 public:
  // Windows in index order; the topmost visible window that takes clicks becomes key and is
  // told so. `tool` is the window dialogs fall back to; an accessory application handles a
  // reopen itself.
  Desk(std::vector<std::shared_ptr<window::Member>> members, std::array<float, 2> origin, float scale,
       std::size_t tool = 0, bool accessory = false);

  std::optional<std::size_t> hit(float x, float y) const;
  void front(std::size_t index);
  void apply(std::size_t index, window::Raise raise);
  void drain(const displays::VirtualDesktop& desktop, double t);
  WindowFrame snapshot(std::size_t index, double t) const;
  // The output point of the element with this key, the key window searched first.
  std::optional<std::array<float, 2>> find(const std::string& key);
  std::vector<platform::reopen::Candidate> reopen_candidates() const;

  // Where an event acts, in output points; the error when its element is in no visible window.
  std::expected<std::array<float, 2>, std::string> target_point(const tooling::Ev& event);
  // Delivers one due event during the frame at virtual time `t`; the error stops the run.
  std::expected<void, std::string> route(const tooling::Ev& event, const displays::VirtualDesktop& desktop, double t);

  // The window's top-left corner in the output, snapped to output pixels.
  std::array<float, 2> snapped_origin(std::size_t index) const;
  bool focused(std::size_t index) const { return active_ && key_ == index; }

  std::size_t size() const { return members_.size(); }
  window::Member& member(std::size_t index) { return *members_[index]; }
  const std::vector<std::size_t>& order() const { return order_; }
  std::optional<std::size_t> key() const { return key_; }
  std::optional<std::size_t> hover() const { return hover_; }
  std::optional<std::size_t> capture() const { return capture_; }
  std::optional<std::size_t> drag() const { return drag_; }
  bool active() const { return active_; }

 private:
  void restack();
  bool takes_focus(std::size_t index) const;
  void repair_key();
  void make_key(std::size_t index);
  void pointer_event(const tooling::Ev& event, std::array<float, 2> p);
  void file_drag(const tooling::kind::Files& files, std::array<float, 2> p);
  void reopen(const displays::VirtualDesktop& desktop, double t);
  // The key window, then the rest from the top: the first that accepts `offer` ends the search;
  // otherwise the first refusal's text.
  template <class Offer>
  std::optional<std::string> offer_to_all(Offer&& offer);
  template <class IsOpen>
  std::size_t dialog_owner(IsOpen&& is_open);

  std::vector<std::shared_ptr<window::Member>> members_;
  std::vector<std::size_t> order_;  // bottom first
  std::array<float, 2> origin_{};
  float scale_ = 1;
  std::size_t tool_ = 0;
  bool accessory_ = false;
  std::optional<std::size_t> key_, hover_, capture_, drag_;
  bool active_ = true;
  std::array<float, 2> press_{0, 0};
  bool resize_missed_ = false;  // said once: a scripted resize that hit no window
};

}  // namespace vorn::desktop
