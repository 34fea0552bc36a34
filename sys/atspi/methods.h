#pragma once
// A client's method call on one of the adapter's objects, and the tables that answer it: each
// interface the objects offer has a file of its own with one `{interface, member, handler}` row
// per method. `Adapter::Impl::handle` finds the node the call's path names and runs the row its
// interface and member name; a call no row names is an unknown method.
#include <mutex>
#include <span>
#include <string_view>

#include "sys/atspi/adapter_impl.h"

namespace sys::atspi {

// One call being answered: the message, the node its path names (a placeholder for the
// application, and for the window before its first tree) and the adapter's lock.
struct Call {
  Adapter::Impl& adapter;
  sd_bus_message* message;
  NodeId id;
  const Node& node;
  std::string_view member;
  std::unique_lock<std::mutex>& lock;

  // An empty method return to fill, and sending it (which lets it go).
  sd_bus_message* new_reply() const {
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(message, &reply);
    return reply;
  }
  int send(sd_bus_message* reply) const {
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r < 0 ? r : 1;
  }
  int answer_bool(bool v) const { return sd_bus_reply_method_return(message, "b", int(v)); }
  int unknown() const {
    return sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method %.*s",
                                      int(member.size()), member.data());
  }
  // Hands a request to the window with the adapter's lock let go, so that the window's thread
  // is never kept waiting by the bus's.
  void request(vorn::a11y::ActionRequest r) {
    if (lock.owns_lock()) lock.unlock();
    adapter.request(std::move(r));
  }
};

using Handler = int (*)(Call&);

struct Method {
  std::string_view interface;
  std::string_view member;
  Handler handler;
};

std::span<const Method> properties_methods();     // org.freedesktop.DBus.Properties
std::span<const Method> introspectable_methods(); // org.freedesktop.DBus.Introspectable
std::span<const Method> application_methods();    // org.a11y.atspi.Application
std::span<const Method> accessible_methods();     // org.a11y.atspi.Accessible
std::span<const Method> component_methods();      // org.a11y.atspi.Component
std::span<const Method> action_methods();         // org.a11y.atspi.Action
std::span<const Method> value_methods();          // org.a11y.atspi.Value
std::span<const Method> text_methods();           // org.a11y.atspi.Text and EditableText
std::span<const Method> hyperlink_methods();      // org.a11y.atspi.Hyperlink

}  // namespace sys::atspi
