// org.a11y.atspi.Component: an object's box on the screen or in its window, hit tests, its
// layer, and the focus and scroll requests it passes to the window.
#include "sys/atspi/methods.h"

namespace sys::atspi {
namespace component {
namespace {

using vorn::a11y::Action;

// The object's box as the bus gives it, in the coordinates `coords` names.
std::array<int32_t, 4> box(const Call& c, uint32_t coords) {
  return c.adapter.bus_box(c.adapter.tree.extents(c.id), coords);
}

int get_extents(Call& c) {
  uint32_t coords = 0;
  sd_bus_message_read(c.message, "u", &coords);
  const auto e = box(c, coords);
  return sd_bus_reply_method_return(c.message, "(iiii)", e[0], e[1], e[2], e[3]);
}

int get_position(Call& c) {
  uint32_t coords = 0;
  sd_bus_message_read(c.message, "u", &coords);
  const auto e = box(c, coords);
  return sd_bus_reply_method_return(c.message, "ii", e[0], e[1]);
}

int get_size(Call& c) {
  const auto e = box(c, 1);
  return sd_bus_reply_method_return(c.message, "ii", e[2], e[3]);
}

int contains(Call& c) {
  int32_t x = 0, y = 0;
  uint32_t coords = 0;
  sd_bus_message_read(c.message, "iiu", &x, &y, &coords);
  const auto e = box(c, coords);
  return c.answer_bool(x >= e[0] && y >= e[1] && x < e[0] + e[2] && y < e[1] + e[3]);
}

int get_accessible_at_point(Call& c) {
  int32_t x = 0, y = 0;
  uint32_t coords = 0;
  sd_bus_message_read(c.message, "iiu", &x, &y, &coords);
  const auto p = c.adapter.window_point(x, y, coords);
  const auto at = c.id == kApp ? std::nullopt : c.adapter.node_at(c.id, p[0], p[1]);
  sd_bus_message* reply = c.new_reply();
  if (at) c.adapter.append_ref(reply, *at);
  else sd_bus_message_append(reply, "(so)", c.adapter.unique_name.c_str(), kNullPath);
  return c.send(reply);
}

// The window's frame is a window layer, everything in it a widget.
int get_layer(Call& c) { return sd_bus_reply_method_return(c.message, "u", c.id == 1 ? 7u : 3u); }
int get_mdi_z_order(Call& c) { return sd_bus_reply_method_return(c.message, "n", int16_t(-1)); }
int get_alpha(Call& c) { return sd_bus_reply_method_return(c.message, "d", 1.0); }

int grab_focus(Call& c) {
  const bool can = c.node.has(Action::Focus);
  if (can) c.request({Action::Focus, c.id, {}});
  return c.answer_bool(can);
}

int scroll_to(Call& c) {
  c.request({Action::ScrollIntoView, c.id, {}});
  return c.answer_bool(true);
}

constexpr std::string_view kComponent = "org.a11y.atspi.Component";
constexpr Method kMethods[] = {
    {kComponent, "GetExtents", get_extents},
    {kComponent, "GetPosition", get_position},
    {kComponent, "GetSize", get_size},
    {kComponent, "Contains", contains},
    {kComponent, "GetAccessibleAtPoint", get_accessible_at_point},
    {kComponent, "GetLayer", get_layer},
    {kComponent, "GetMDIZOrder", get_mdi_z_order},
    {kComponent, "GetAlpha", get_alpha},
    {kComponent, "GrabFocus", grab_focus},
    {kComponent, "ScrollTo", scroll_to},
    {kComponent, "ScrollToPoint", scroll_to},
};

}  // namespace
}  // namespace component

std::span<const Method> component_methods() { return component::kMethods; }

}  // namespace sys::atspi
