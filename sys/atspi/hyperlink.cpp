// org.a11y.atspi.Hyperlink: a link inside a text, which is its own anchor object.
#include "sys/atspi/methods.h"

namespace sys::atspi {
namespace hyperlink {
namespace {

int get_object(Call& c) {
  sd_bus_message* reply = c.new_reply();
  c.adapter.append_ref(reply, c.id);
  return c.send(reply);
}

int get_uri(Call& c) {
  return sd_bus_reply_method_return(c.message, "s", c.node.url.value_or(c.node.key.value_or("")).c_str());
}

int is_valid(Call& c) { return c.answer_bool(true); }

constexpr std::string_view kHyperlink = "org.a11y.atspi.Hyperlink";
constexpr Method kMethods[] = {
    {kHyperlink, "GetObject", get_object},
    {kHyperlink, "GetURI", get_uri},
    {kHyperlink, "IsValid", is_valid},
};

}  // namespace
}  // namespace hyperlink

std::span<const Method> hyperlink_methods() { return hyperlink::kMethods; }

}  // namespace sys::atspi
