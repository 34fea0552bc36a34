// org.a11y.atspi.Accessible: an object's place in the tree (children, parent, index), its role,
// states, attributes and interfaces.
#include <string>
#include <vector>

#include "sys/atspi/methods.h"

namespace sys::atspi {
namespace accessible {
namespace {

// The children the bus sees: the application's is the window's frame, a node's its own.
std::vector<NodeId> children(const Call& c) {
  // Node 1 is the window's frame, so the application object leads to it without being a node of
  // the tree.
  return c.id == kApp ? std::vector<NodeId>{1} : c.adapter.tree.children(c.id);
}
// The application's root holds every window of the process.
bool holds_all_frames(const Call& c) { return c.id == kApp && c.adapter.leads(); }

// Answers from one of two lists: the process's windows when the leading adapter is asked about the
// application, else this adapter's own children. An index outside the list gets a reference with
// the null path, not a bus error.
int get_child_at_index(Call& c) {
  int32_t k = 0;
  sd_bus_message_read(c.message, "i", &k);
  sd_bus_message* reply = c.new_reply();
  const bool all_frames = holds_all_frames(c);
  const std::vector<NodeId> kids = children(c);
  const std::vector<std::string> all = all_frames ? c.adapter.windows() : std::vector<std::string>{};
  // With two windows, index 1 gives the second window's bus name with the path of node 1, since
  // each window numbers its own frame 1. The sign is tested before the cast, which would turn -1
  // into a huge index.
  if (all_frames && k >= 0 && size_t(k) < all.size())
    sd_bus_message_append(reply, "(so)", all[size_t(k)].c_str(), path_of(1).c_str());
  else if (!all_frames && k >= 0 && size_t(k) < kids.size()) c.adapter.append_ref(reply, kids[size_t(k)]);
  else sd_bus_message_append(reply, "(so)", c.adapter.unique_name.c_str(), kNullPath);
  return c.send(reply);
}

// An object without children answers with an empty array.
int get_children(Call& c) {
  sd_bus_message* reply = c.new_reply();
  sd_bus_message_open_container(reply, 'a', "(so)");
  if (holds_all_frames(c)) c.adapter.append_frames(reply);
  else
    for (const NodeId child : children(c)) c.adapter.append_ref(reply, child);
  // The container must be closed before sending, as sd-bus does not seal a message with an open
  // one.
  sd_bus_message_close_container(reply);
  return c.send(reply);
}

// The application has no parent here and answers -1. A frame's index is its place in windows(),
// the same list get_child_at_index reads, so the two agree.
int get_index_in_parent(Call& c) {
  const int32_t index = c.id == kApp ? int32_t(-1)
                        : c.id == 1  ? c.adapter.frame_index()
                                     : int32_t(c.adapter.tree.index_in_parent(c.id));
  return sd_bus_reply_method_return(c.message, "i", index);
}

int get_relation_set(Call& c) {
  sd_bus_message* reply = c.new_reply();
  // No relations are reported, but the array is still opened and closed so that the reply carries
  // its type.
  sd_bus_message_open_container(reply, 'a', "(ua(so))");
  sd_bus_message_close_container(reply);
  return c.send(reply);
}

// The application object has no Role in the model, so its number is given here and its name in
// get_role_name.
int get_role(Call& c) { return sd_bus_reply_method_return(c.message, "u", c.id == kApp ? 75u : role_number(c.node.role)); }

int get_role_name(Call& c) {
  // The text is read within this same expression, so a temporary string from role_text lives long
  // enough.
  return sd_bus_reply_method_return(c.message, "s", c.id == kApp ? "application" : role_text(c.node.role).c_str());
}

int get_state(Call& c) {
  const Adapter::Impl& a = c.adapter;
  // The application reports no states. Focus on node 1 means the window itself rather than an
  // element in it, so the frame is not marked as focused.
  const auto words =
      c.id == kApp ? std::array<uint32_t, 2>{} : states(c.node, a.tree.focus() == c.id && c.id != 1, a.shown);
  sd_bus_message* reply = c.new_reply();
  // sd-bus takes an array as its element count followed by the elements, hence the 2.
  sd_bus_message_append(reply, "au", 2, words[0], words[1]);
  return c.send(reply);
}

// Absent facts are left out instead of being sent empty, so a reader can tell an unknown level
// from the first one. Values travel as strings, numbers included.
int get_attributes(Call& c) {
  const Node& n = c.node;
  sd_bus_message* reply = c.new_reply();
  sd_bus_message_open_container(reply, 'a', "{ss}");
  sd_bus_message_append(reply, "{ss}", "toolkit", "Vorn");
  if (n.key) sd_bus_message_append(reply, "{ss}", "id", n.key->c_str());
  // Levels and places in a set are counted from 1 on the bus.
  if (n.level) sd_bus_message_append(reply, "{ss}", "level", std::to_string(*n.level + 1).c_str());
  // A stored position of 2 goes out as "3".
  if (n.position_in_set)
    sd_bus_message_append(reply, "{ss}", "posinset", std::to_string(*n.position_in_set + 1).c_str());
  // The size is already a count, so nothing is added: the last of 5 items has stored position 4
  // and reads as 5 of 5.
  if (n.size_of_set) sd_bus_message_append(reply, "{ss}", "setsize", std::to_string(*n.size_of_set).c_str());
  sd_bus_message_close_container(reply);
  return c.send(reply);
}

int get_application(Call& c) {
  sd_bus_message* reply = c.new_reply();
  // The reference may name another window's connection, as the leading adapter serves the
  // application object.
  c.adapter.append_application(reply);
  return c.send(reply);
}

int get_interfaces(Call& c) {
  sd_bus_message* reply = c.new_reply();
  sd_bus_message_open_container(reply, 'a', "s");
  // Added here for the application alone; the other names come from the adapter's list for this
  // object.
  if (c.id == kApp) sd_bus_message_append(reply, "s", "org.a11y.atspi.Application");
  for (const char* i : c.adapter.interfaces(c.id, c.node)) sd_bus_message_append(reply, "s", i);
  sd_bus_message_close_container(reply);
  return c.send(reply);
}

constexpr std::string_view kAccessible = "org.a11y.atspi.Accessible";
// Ties each method name to its handler. GetLocalizedRoleName shares get_role_name, so both give
// the same untranslated text.
constexpr Method kMethods[] = {
    {kAccessible, "GetChildAtIndex", get_child_at_index},
    {kAccessible, "GetChildren", get_children},
    {kAccessible, "GetIndexInParent", get_index_in_parent},
    {kAccessible, "GetRelationSet", get_relation_set},
    {kAccessible, "GetRole", get_role},
    {kAccessible, "GetRoleName", get_role_name},
    {kAccessible, "GetLocalizedRoleName", get_role_name},
    {kAccessible, "GetState", get_state},
    {kAccessible, "GetAttributes", get_attributes},
    {kAccessible, "GetApplication", get_application},
    {kAccessible, "GetInterfaces", get_interfaces},
};

}  // namespace
}  // namespace accessible

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const Method> accessible_methods() { return accessible::kMethods; }

}  // namespace sys::atspi
