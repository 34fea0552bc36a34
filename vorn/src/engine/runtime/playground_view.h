#pragma once
// The window's root element as the commit's view step builds it.
#include "vorn/src/view/el/el.h"
#include "vorn/src/core/handler_states/states.h"

namespace vorn::runtime {

class Runtime;
namespace cx { class Cx; }

// The playground's screen around the application's view when the window has a playground,
// else the application's view (an empty group without one).
el::El root_view(Runtime& rt, states::States& app, cx::Cx& cx);

}  // namespace vorn::runtime
