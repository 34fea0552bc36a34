// org.freedesktop.DBus.Introspectable: the interfaces an object offers, as the bus's XML.
#include <string>

#include "sys/atspi/methods.h"

namespace sys::atspi {
namespace introspectable {
namespace {

int introspect(Call& c) {
  std::string xml = "<node>";
  for (const char* i : c.adapter.interfaces(c.id, c.node)) xml += std::string("<interface name=\"") + i + "\"/>";
  return sd_bus_reply_method_return(c.message, "s", (xml + "</node>").c_str());
}

constexpr Method kMethods[] = {
    {"org.freedesktop.DBus.Introspectable", "Introspect", introspect},
};

}  // namespace
}  // namespace introspectable

std::span<const Method> introspectable_methods() { return introspectable::kMethods; }

}  // namespace sys::atspi
