#pragma once
// The platform accessibility adapter on the Linux desktop's accessibility bus: a thread of its
// own serves one object per node of its copy of the window's tree, registers the application
// with the bus registry, raises events after each update and turns a client's calls into
// activation and action requests. The process is one application on the bus: its first window's
// adapter registers it, and every window's frame is one of its children. The bus library stays
// inside this folder's sources.
#include <array>
#include <memory>
#include <string>

#include "sys/a11y_model/model.h"

namespace sys::atspi {

class Adapter : public vorn::a11y::PlatformAdapter {
 public:
  // The adapter, or none when no accessibility bus can be reached (with one line on standard
  // error when `log` is on). `app_name` names the application on the bus when this is the
  // process's first window.
  static std::unique_ptr<Adapter> make(std::shared_ptr<vorn::a11y::ActivationHandler> activation,
                                       std::shared_ptr<vorn::a11y::ActionHandler> actions, std::string app_name,
                                       bool log);
  ~Adapter() override;
  void update_if_active(vorn::a11y::TreeUpdate update) override;
  void focus(bool focused) override;
  // The window's top left on the screen, in points, as the shell reports it; screen extents add it.
  void window_origin(std::array<int32_t, 2> origin) override;
  void shown(bool shown) override;
  // The adapter's unique name on the accessibility bus (tests address it by this name).
  std::string bus_name() const;

  struct Impl;

 private:
  explicit Adapter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sys::atspi
