#pragma once
// Links the desktop hands to the running application. This desktop sends no such events to a
// running program, so the only source is the recording one, whose `deliver` stands in for an
// arriving event in tests.
#include <functional>
#include <string>

namespace sys::native_ui {

class LinkEvents {
 public:
  using Receive = std::function<void(const std::string& url)>;
  virtual ~LinkEvents() = default;
  // Whether another handler already takes these events.
  virtual bool has_handler() const = 0;
  virtual bool install(Receive receive) = 0;
  virtual void remove() = 0;
};

class RecordingLinkEvents final : public LinkEvents {
 public:
  bool has_handler() const override { return other_handler || static_cast<bool>(receive_); }
  bool install(Receive receive) override {
    if (refuse_install) return false;
    receive_ = std::move(receive);
    ++installs;
    return true;
  }
  void remove() override {
    receive_ = nullptr;
    ++removals;
  }
  // An event arrives: reaches the installed handler, or nobody.
  void deliver(const std::string& url) {
    if (receive_) receive_(url);
  }
  bool installed() const { return static_cast<bool>(receive_); }

  bool other_handler = false;
  bool refuse_install = false;
  int installs = 0, removals = 0;

 private:
  Receive receive_;
};

}  // namespace sys::native_ui
