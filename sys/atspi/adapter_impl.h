#pragma once
// What an adapter holds on its bus thread: the connection, its copy of the window's tree, the
// events waiting to be raised, and the queries the interfaces' methods share. Inside this folder
// only: the bus library's types stay out of the adapter's public header.
#include <systemd/sd-bus.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sys/atspi/atspi.h"
#include "sys/atspi/tree.h"

namespace sys::atspi {

inline constexpr const char* kPrefix = "/org/a11y/atspi/accessible";
inline constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
inline constexpr const char* kNullPath = "/org/a11y/atspi/null";
inline constexpr NodeId kApp = 0;  // the application object

inline std::string path_of(NodeId id) {
  if (id == kApp) return kRootPath;
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%s/%llu", kPrefix, static_cast<unsigned long long>(id));
  return std::string(buffer, size_t(std::max(n, 0)));
}

inline int32_t clamp_int(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

struct Adapter::Impl {
  sd_bus* bus = nullptr;
  std::string unique_name;
  std::string app_name;
  bool log = false;
  std::shared_ptr<vorn::a11y::ActivationHandler> activation;
  std::shared_ptr<vorn::a11y::ActionHandler> actions;
  std::mutex mutex;  // guards everything below
  Tree tree;
  std::vector<Event> pending;
  bool activated = false;
  std::array<int32_t, 2> origin{};
  bool shown = true;  // the window is on the screen
  int32_t app_id = 0;
  std::string parent_name, parent_path = kNullPath;  // the registry's desktop object
  std::atomic<bool> stop{false};
  int wake_fd = -1;
  std::thread thread;

  void wake() {
    const uint64_t one = 1;
    if (write(wake_fd, &one, sizeof one) < 0) {
      // A full counter already means a wake is pending.
    }
  }
  void request(vorn::a11y::ActionRequest r) { actions->do_action(std::move(r)); }

  // Answers a method call on one of the objects (methods.h has the tables).
  int handle(sd_bus_message* m);
  void append_ref(sd_bus_message* m, NodeId id) const {
    sd_bus_message_append(m, "(so)", unique_name.c_str(), path_of(id).c_str());
  }
  // The process's windows (their adapters' names), the first being the application's.
  static std::vector<std::string> windows();
  // The adapter that stands for the application; this one when it is alone.
  std::string application() const {
    const std::vector<std::string> all = windows();
    return all.empty() ? unique_name : all.front();
  }
  bool leads() const { return application() == unique_name; }
  // The application object, which the leading adapter serves.
  void append_application(sd_bus_message* m) const {
    if (leads()) append_ref(m, kApp);
    else sd_bus_message_append(m, "(so)", application().c_str(), kRootPath);
  }
  // The application's children: every window's frame, each served by its own adapter.
  void append_frames(sd_bus_message* m) const {
    for (const std::string& name : windows()) sd_bus_message_append(m, "(so)", name.c_str(), path_of(1).c_str());
  }
  int32_t frame_index() const {
    const std::vector<std::string> all = windows();
    const auto at = std::find(all.begin(), all.end(), unique_name);
    return at == all.end() ? 0 : int32_t(at - all.begin());
  }
  void emit(const Event& e);
  void run();
  std::vector<const char*> interfaces(NodeId id, const Node& node) const;
  std::optional<vorn::a11y::TextPosition> position_at(const Text& t, int32_t offset) const;
  // Character k's box in window points, or none when its run has no bounds or positions.
  std::optional<vorn::a11y::Rect> character_box(const Text& t, size_t k) const;
  // The deepest node under `id` whose box holds the window point, `id` itself when no child
  // does, none when `id`'s box does not hold it either.
  std::optional<NodeId> node_at(NodeId id, double x, double y) const;
  // A point the bus gives in screen or window coordinates, in window points.
  std::array<double, 2> window_point(int32_t x, int32_t y, uint32_t coords) const {
    return coords == 0 ? std::array<double, 2>{double(x) - origin[0], double(y) - origin[1]}
                       : std::array<double, 2>{double(x), double(y)};
  }
  // A box in window points as the bus gives it: x, y, width, height in whole units, screen
  // coordinates adding the window's origin; zeros for no box.
  std::array<int32_t, 4> bus_box(const std::optional<vorn::a11y::Rect>& box, uint32_t coords) const {
    if (!box) return {};
    std::array<int32_t, 4> e{clamp_int(box->x0), clamp_int(box->y0), clamp_int(box->x1 - box->x0),
                             clamp_int(box->y1 - box->y0)};
    if (coords == 0) {
      e[0] += origin[0];
      e[1] += origin[1];
    }
    return e;
  }
  int32_t offset_of(const Text& t, const vorn::a11y::TextPosition& p) const;
};

}  // namespace sys::atspi
