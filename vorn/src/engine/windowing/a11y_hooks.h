#pragma once
// Where a window's accessibility adapter comes from: the event loop fills this with the desktop's
// accessibility bus when it runs on a display server; without it windows run without one.
#include <functional>
#include <memory>
#include <string>

#include "sys/a11y_model/model.h"

namespace vorn::window::host::a11y_hooks {

// The platform adapter for a window named `name`, or none; `log` turns on its one-line diagnostics.
inline std::function<std::unique_ptr<a11y::PlatformAdapter>(std::shared_ptr<a11y::ActivationHandler>,
                                                             std::shared_ptr<a11y::ActionHandler>,
                                                             const std::string& name, bool log)>
    platform;

}  // namespace vorn::window::host::a11y_hooks
