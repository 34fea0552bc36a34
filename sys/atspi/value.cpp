// org.a11y.atspi.Value: setting a node's value (reading it goes through the properties).
#include "sys/atspi/methods.h"

namespace sys::atspi {
namespace value {
namespace {

int set_current_value(Call& c) {
  double v = 0;
  sd_bus_message_read(c.message, "d", &v);
  c.request({vorn::a11y::Action::SetValue, c.id, v});
  return sd_bus_reply_method_return(c.message, "");
}

constexpr Method kMethods[] = {
    {"org.a11y.atspi.Value", "SetCurrentValue", set_current_value},
};

}  // namespace
}  // namespace value

std::span<const Method> value_methods() { return value::kMethods; }

}  // namespace sys::atspi
