// org.a11y.atspi.Application: the application object's own method (its properties are read
// through the properties interface).
#include "sys/atspi/methods.h"

namespace sys::atspi {
namespace application {
namespace {

int get_locale(Call& c) { return sd_bus_reply_method_return(c.message, "s", ""); }

constexpr Method kMethods[] = {
    {"org.a11y.atspi.Application", "GetLocale", get_locale},
};

}  // namespace
}  // namespace application

std::span<const Method> application_methods() { return application::kMethods; }

}  // namespace sys::atspi
