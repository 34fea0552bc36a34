// org.freedesktop.DBus.Properties: the properties every interface of an object offers, read one
// at a time or all at once, and the two a client may set.
#include <string>

#include "sys/atspi/methods.h"

namespace sys::atspi {

using vorn::a11y::Action;

// Each interface's file keeps its handlers in a namespace of its own, so unity builds can join them.
namespace properties {
namespace {

// Appends the property `name` of interface `iface` as a variant; false when the object has no
// such property, and then nothing was appended.
bool append_property(const Call& c, sd_bus_message* r, std::string_view iface, std::string_view name) {
  const Adapter::Impl& a = c.adapter;
  const Node& n = c.node;
  const NodeId id = c.id;
  const auto variant = [&](const char* sig, auto&&... values) {
    // The signature describes both the variant's content and the C arguments, which pass through a
    // variadic call unchecked. Each value must therefore have the exact type its letter asks for,
    // hence the int32_t casts on sizes.
    sd_bus_message_open_container(r, 'v', sig);
    sd_bus_message_append(r, sig, values...);
    sd_bus_message_close_container(r);
  };
  if (iface == "org.a11y.atspi.Accessible") {
    // The application has only a placeholder node, so its name comes from the adapter. Its
    // ChildCount is the number of registered windows when leads() holds and 1 otherwise; other
    // nodes count their children in the tree.
    if (name == "Name") variant("s", id == kApp ? a.app_name.c_str() : a.tree.name_of(n).c_str());
    else if (name == "Description") variant("s", n.description.value_or("").c_str());
    else if (name == "HelpText") variant("s", "");
    else if (name == "Locale") variant("s", "");
    else if (name == "AccessibleId") variant("s", n.key.value_or("").c_str());
    else if (name == "ChildCount")
      variant("i", id == kApp ? int32_t(a.leads() ? a.windows().size() : 1) : int32_t(a.tree.children(id).size()));
    else if (name == "Parent") {
      // The application's parent is what the registry answered in on_embedded, node 1's parent is
      // the application, and any other node falls back to the application if the tree gives it no
      // parent.
      sd_bus_message_open_container(r, 'v', "(so)");
      if (id == kApp) sd_bus_message_append(r, "(so)", a.parent_name.c_str(), a.parent_path.c_str());
      else if (id == 1) a.append_application(r);
      else a.append_ref(r, a.tree.parent(id).value_or(kApp));
      sd_bus_message_close_container(r);
    } else return false;
    return true;
  }
  if (iface == "org.a11y.atspi.Application") {
    if (name == "ToolkitName") variant("s", "Vorn");
    else if (name == "Version") variant("s", "0.0.1");
    else if (name == "AtspiVersion") variant("s", "2.1");
    else if (name == "Id") variant("i", a.app_id);
    else return false;
    return true;
  }
  if (iface == "org.a11y.atspi.Action" && name == "NActions") {
    variant("i", int32_t(named_actions(n).size()));
    return true;
  }
  if (iface == "org.a11y.atspi.Value") {
    // A missing number reads as 0, so the value alone does not tell whether the node has one;
    // interfaces() lists Value only when numeric_value is set.
    if (name == "CurrentValue") variant("d", n.numeric_value.value_or(0));
    else if (name == "MinimumValue") variant("d", n.min_numeric_value.value_or(0));
    else if (name == "MaximumValue") variant("d", n.max_numeric_value.value_or(0));
    else if (name == "MinimumIncrement") variant("d", n.numeric_value_step.value_or(0));
    else if (name == "Text") variant("s", n.value.value_or("").c_str());
    else return false;
    return true;
  }
  if (iface == "org.a11y.atspi.Text") {
    // Without a text the count is 0. The caret is the focus end of the selection turned into an
    // offset, and -1 when there is no text or no selection.
    const auto t = a.tree.text(id);
    if (name == "CharacterCount") variant("i", t ? int32_t(t->chars.size()) : 0);
    else if (name == "CaretOffset")
      variant("i", t && n.text_selection ? a.offset_of(*t, n.text_selection->focus) : int32_t(-1));
    else return false;
    return true;
  }
  if (iface == "org.a11y.atspi.Hyperlink") {
    if (name == "NAnchors") variant("n", int16_t(1));
    else if (name == "StartIndex") variant("i", int32_t(0));
    else if (name == "EndIndex") variant("i", int32_t(0));
    else return false;
    return true;
  }
  return false;
}

// Serves one property. A refused name has added nothing to the reply, so the reply is dropped
// unsent and an error is sent in its place.
int get(Call& c) {
  const char *iface = nullptr, *name = nullptr;
  if (sd_bus_message_read(c.message, "ss", &iface, &name) < 0) return c.unknown();
  sd_bus_message* reply = c.new_reply();
  if (!append_property(c, reply, iface, name)) {
    sd_bus_message_unref(reply);
    return sd_bus_reply_method_errorf(c.message, "org.freedesktop.DBus.Error.UnknownProperty", "Unknown property");
  }
  return c.send(reply);
}

// Tries each known name against the asked interface and keeps those that append_property accepts:
// for org.a11y.atspi.Action only NActions remains. An interface it does not know gives an empty
// dictionary, not an error.
int get_all(Call& c) {
  const char* iface = nullptr;
  if (sd_bus_message_read(c.message, "s", &iface) < 0) return c.unknown();
  // A property added to append_property must be listed here too, or Get will return it while
  // GetAll leaves it out.
  static constexpr std::string_view kAll[] = {"Name", "Description", "Parent", "ChildCount", "Locale",
                                              "AccessibleId", "HelpText", "ToolkitName", "Version",
                                              "AtspiVersion", "Id", "NActions", "CurrentValue", "MinimumValue",
                                              "MaximumValue", "MinimumIncrement", "Text", "CharacterCount",
                                              "CaretOffset", "NAnchors", "StartIndex", "EndIndex"};
  sd_bus_message* reply = c.new_reply();
  sd_bus_message_open_container(reply, 'a', "{sv}");
  for (const std::string_view name : kAll) {
    // Probe on a scratch message so that an unknown name leaves nothing behind.
    sd_bus_message* probe = c.new_reply();
    const bool has = append_property(c, probe, iface, name);
    sd_bus_message_unref(probe);
    if (!has) continue;
    // The entry and its key have to be written before the value, which is why the probe had to
    // settle first whether there is a value at all.
    sd_bus_message_open_container(reply, 'e', "sv");
    sd_bus_message_append(reply, "s", std::string(name).c_str());
    append_property(c, reply, iface, name);
    sd_bus_message_close_container(reply);
  }
  sd_bus_message_close_container(reply);
  return c.send(reply);
}

int set(Call& c) {
  const char *iface_c = nullptr, *name_c = nullptr;
  if (sd_bus_message_read(c.message, "ss", &iface_c, &name_c) < 0) return c.unknown();
  const std::string_view iface = iface_c, name = name_c;
  if (iface == "org.a11y.atspi.Application" && name == "Id") {
    int32_t v = 0;
    // Runs under the adapter's lock, like the read of the id in append_property.
    if (sd_bus_message_read(c.message, "v", "i", &v) >= 0) c.adapter.app_id = v;
    return sd_bus_reply_method_return(c.message, "");
  }
  if (iface == "org.a11y.atspi.Value" && name == "CurrentValue") {
    double v = 0;
    // Only asks the window for the change. The tree is not touched, so CurrentValue keeps reading
    // as before until an update brings the new number. The request releases the adapter's lock, so
    // nothing after it may use the node.
    if (sd_bus_message_read(c.message, "v", "d", &v) >= 0) c.request({Action::SetValue, c.id, v});
    return sd_bus_reply_method_return(c.message, "");
  }
  return sd_bus_reply_method_errorf(c.message, "org.freedesktop.DBus.Error.PropertyReadOnly", "Read-only property");
}

constexpr std::string_view kProperties = "org.freedesktop.DBus.Properties";
constexpr Method kMethods[] = {
    {kProperties, "Get", get},
    {kProperties, "GetAll", get_all},
    {kProperties, "Set", set},
};

}  // namespace
}  // namespace properties

// The table has static storage, so the span stays valid after the return.
std::span<const Method> properties_methods() { return properties::kMethods; }

}  // namespace sys::atspi
