// org.a11y.atspi.Action: the named actions a node offers, and doing one.
#include "sys/atspi/methods.h"

namespace sys::atspi {
namespace action {
namespace {

// The action index a call names, when it is one of the node's.
std::optional<size_t> action_index(const Call& c, size_t count) {
  int32_t k = 0;
  sd_bus_message_read(c.message, "i", &k);
  return k >= 0 && size_t(k) < count ? std::optional(size_t(k)) : std::nullopt;
}

int get_name(Call& c) {
  const auto named = named_actions(c.node);
  const auto k = action_index(c, named.size());
  return sd_bus_reply_method_return(c.message, "s", k ? named[*k].second : "");
}

// No action carries a description or a key binding of its own.
int get_empty(Call& c) {
  return sd_bus_reply_method_return(c.message, "s", "");
}

int get_actions(Call& c) {
  sd_bus_message* reply = c.new_reply();
  sd_bus_message_open_container(reply, 'a', "(sss)");
  for (const auto& [a, name] : named_actions(c.node)) sd_bus_message_append(reply, "(sss)", name, "", "");
  sd_bus_message_close_container(reply);
  return c.send(reply);
}

int do_action(Call& c) {
  const auto named = named_actions(c.node);
  const auto k = action_index(c, named.size());
  if (!k) return c.answer_bool(false);
  c.request({named[*k].first, c.id, {}});
  return c.answer_bool(true);
}

constexpr std::string_view kAction = "org.a11y.atspi.Action";
constexpr Method kMethods[] = {
    {kAction, "GetName", get_name},
    {kAction, "GetLocalizedName", get_name},
    {kAction, "GetDescription", get_empty},
    {kAction, "GetKeyBinding", get_empty},
    {kAction, "GetActions", get_actions},
    {kAction, "DoAction", do_action},
};

}  // namespace
}  // namespace action

std::span<const Method> action_methods() { return action::kMethods; }

}  // namespace sys::atspi
