// The adapter's bus side: the connection to the accessibility bus, registration with its
// registry, one object per node under one fallback handler, and events. Every bus call runs on
// the adapter's own thread; the window's thread only swaps in updates under the mutex and wakes
// that thread, so no bus call ever waits for the runtime.
#include "sys/atspi/atspi.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>

#include "sys/atspi/tree.h"

namespace sys::atspi {

using vorn::a11y::Action;
using vorn::a11y::ActionRequest;
using vorn::a11y::Role;

namespace {

constexpr const char* kPrefix = "/org/a11y/atspi/accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr NodeId kApp = 0;  // the application object

std::string path_of(NodeId id) {
  if (id == kApp) return kRootPath;
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%s/%llu", kPrefix, static_cast<unsigned long long>(id));
  return std::string(buffer, size_t(std::max(n, 0)));
}

// The node a path names: the application, a node, or none for a path that is neither.
std::optional<NodeId> id_of(std::string_view path) {
  const std::string_view prefix = kPrefix;
  if (!path.starts_with(kPrefix) || path.size() <= prefix.size() + 1 || path[prefix.size()] != '/') return std::nullopt;
  const std::string_view rest = path.substr(prefix.size() + 1);
  if (rest == "root") return kApp;
  NodeId id = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9' || id > (std::numeric_limits<NodeId>::max() - 9) / 10) return std::nullopt;
    id = id * 10 + NodeId(c - '0');
  }
  return id == kApp ? std::nullopt : std::optional(id);
}

int32_t clamp_int(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

// Whole characters of UTF-8 text from byte `at`: the code point there (0 past the end).
uint32_t code_point(std::string_view t, size_t at) {
  if (at >= t.size()) return 0;
  const auto b = static_cast<unsigned char>(t[at]);
  const int n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
  uint32_t cp = n == 1 ? b : b & (0x7f >> n);
  for (int k = 1; k < n && at + k < t.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(t[at + k]) & 0x3f);
  return cp;
}

// The process's windows on the bus, by the unique names of their adapters in the order they were
// made. The first stands for the application (one application however many windows the
// process shows), and every window's frame is a child of its root.
struct Frames {
  std::mutex mutex;
  std::vector<std::string> names;
};
Frames& frames() {
  static Frames f;
  return f;
}

}  // namespace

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
  void request(ActionRequest r) { actions->do_action(std::move(r)); }

  int handle(sd_bus_message* m);
  bool reply_property(sd_bus_message* reply, std::string_view iface, std::string_view name, NodeId id,
                      const Node& node);
  void append_ref(sd_bus_message* m, NodeId id) const {
    sd_bus_message_append(m, "(so)", unique_name.c_str(), path_of(id).c_str());
  }
  // The process's windows (their adapters' names), the first being the application's.
  static std::vector<std::string> windows() {
    std::lock_guard lock(frames().mutex);
    return frames().names;
  }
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

std::vector<const char*> Adapter::Impl::interfaces(NodeId id, const Node& n) const {
  std::vector<const char*> out{"org.a11y.atspi.Accessible", "org.a11y.atspi.Component"};
  if (!named_actions(n).empty()) out.push_back("org.a11y.atspi.Action");
  if (tree.text(id)) {
    out.push_back("org.a11y.atspi.Text");
    if (n.has(Action::ReplaceSelectedText)) out.push_back("org.a11y.atspi.EditableText");
  }
  if (n.numeric_value) out.push_back("org.a11y.atspi.Value");
  if (n.role == Role::Link && (id & 0xffff) >= 0x8000) out.push_back("org.a11y.atspi.Hyperlink");
  return out;
}

std::optional<vorn::a11y::TextPosition> Adapter::Impl::position_at(const Text& t, int32_t offset) const {
  if (t.chars.empty()) return std::nullopt;
  const size_t at = size_t(std::clamp<int64_t>(offset, 0, int64_t(t.chars.size())));
  if (at < t.chars.size()) return vorn::a11y::TextPosition{t.chars[at].run, t.chars[at].index};
  return vorn::a11y::TextPosition{t.chars.back().run, t.chars.back().index + 1};
}

std::optional<vorn::a11y::Rect> Adapter::Impl::character_box(const Text& t, size_t k) const {
  if (k >= t.chars.size()) return std::nullopt;
  const Text::Char& c = t.chars[k];
  const Node* run = tree.find(c.run);
  const auto box = tree.extents(c.run);
  if (!run || !box || c.index >= run->character_positions.size() || c.index >= run->character_widths.size())
    return std::nullopt;
  const double x0 = box->x0 + run->character_positions[c.index];
  return vorn::a11y::Rect{x0, box->y0, x0 + run->character_widths[c.index], box->y1};
}

std::optional<NodeId> Adapter::Impl::node_at(NodeId id, double x, double y) const {
  const auto holds = [&](NodeId n) {
    const auto box = tree.extents(n);
    return box && x >= box->x0 && y >= box->y0 && x < box->x1 && y < box->y1;
  };
  // Later children are drawn over earlier ones, so they are asked first.
  const std::vector<NodeId> kids = tree.children(id);
  for (auto child = kids.rbegin(); child != kids.rend(); ++child)
    if (const auto inner = node_at(*child, x, y)) return inner;
  if (id == 1 || holds(id)) return id;
  return std::nullopt;
}

int32_t Adapter::Impl::offset_of(const Text& t, const vorn::a11y::TextPosition& p) const {
  for (size_t k = 0; k < t.chars.size(); ++k) {
    if (t.chars[k].run != p.node) continue;
    if (t.chars[k].index == p.character_index) return int32_t(k);
    if (k + 1 == t.chars.size() || t.chars[k + 1].run != p.node) {
      if (p.character_index > t.chars[k].index) return int32_t(k + 1);
    }
  }
  return 0;
}

bool Adapter::Impl::reply_property(sd_bus_message* r, std::string_view iface, std::string_view name, NodeId id,
                                   const Node& n) {
  const auto variant = [&](const char* sig, auto&&... values) {
    sd_bus_message_open_container(r, 'v', sig);
    sd_bus_message_append(r, sig, values...);
    sd_bus_message_close_container(r);
  };
  if (iface == "org.a11y.atspi.Accessible") {
    if (name == "Name") variant("s", id == kApp ? app_name.c_str() : tree.name_of(n).c_str());
    else if (name == "Description") variant("s", n.description.value_or("").c_str());
    else if (name == "HelpText") variant("s", "");
    else if (name == "Locale") variant("s", "");
    else if (name == "AccessibleId") variant("s", n.key.value_or("").c_str());
    else if (name == "ChildCount")
      variant("i", id == kApp ? int32_t(leads() ? windows().size() : 1) : int32_t(tree.children(id).size()));
    else if (name == "Parent") {
      sd_bus_message_open_container(r, 'v', "(so)");
      if (id == kApp) sd_bus_message_append(r, "(so)", parent_name.c_str(), parent_path.c_str());
      else if (id == 1) append_application(r);
      else append_ref(r, tree.parent(id).value_or(kApp));
      sd_bus_message_close_container(r);
    } else return false;
    return true;
  }
  if (iface == "org.a11y.atspi.Application") {
    if (name == "ToolkitName") variant("s", "Vorn");
    else if (name == "Version") variant("s", "0.0.1");
    else if (name == "AtspiVersion") variant("s", "2.1");
    else if (name == "Id") variant("i", app_id);
    else return false;
    return true;
  }
  if (iface == "org.a11y.atspi.Action" && name == "NActions") {
    variant("i", int32_t(named_actions(n).size()));
    return true;
  }
  if (iface == "org.a11y.atspi.Value") {
    if (name == "CurrentValue") variant("d", n.numeric_value.value_or(0));
    else if (name == "MinimumValue") variant("d", n.min_numeric_value.value_or(0));
    else if (name == "MaximumValue") variant("d", n.max_numeric_value.value_or(0));
    else if (name == "MinimumIncrement") variant("d", n.numeric_value_step.value_or(0));
    else if (name == "Text") variant("s", n.value.value_or("").c_str());
    else return false;
    return true;
  }
  if (iface == "org.a11y.atspi.Text") {
    const auto t = tree.text(id);
    if (name == "CharacterCount") variant("i", t ? int32_t(t->chars.size()) : 0);
    else if (name == "CaretOffset")
      variant("i", t && n.text_selection ? offset_of(*t, n.text_selection->focus) : int32_t(-1));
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

int Adapter::Impl::handle(sd_bus_message* m) {
  const char* path_c = sd_bus_message_get_path(m);
  const char* iface_c = sd_bus_message_get_interface(m);
  const char* member_c = sd_bus_message_get_member(m);
  if (!path_c || !member_c) return 0;
  const std::optional<NodeId> target = id_of(path_c);
  if (!target) return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownObject", "No such object");
  const NodeId id = *target;
  const std::string_view iface = iface_c ? iface_c : "", member = member_c;
  std::unique_lock lock(mutex);
  // A client's first call below the application asks the window for its tree.
  if (id != kApp && !activated) {
    activated = true;
    lock.unlock();
    activation->request_initial_tree();
    lock.lock();
  }
  Node placeholder;  // the window before its first tree arrives, and the application
  placeholder.role = Role::Window;
  const Node* found = id == kApp ? &placeholder : tree.find(id);
  if (!found && id == 1 && tree.empty()) found = &placeholder;
  if (!found) return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownObject", "No such object");
  const Node& n = *found;
  sd_bus_message* reply = nullptr;
  const auto finish = [&]() {
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r < 0 ? r : 1;
  };
  const auto answer_bool = [&](bool v) { return sd_bus_reply_method_return(m, "b", int(v)); };
  const auto unknown = [&] {
    return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method %s", member_c);
  };

  if (iface == "org.freedesktop.DBus.Properties") {
    const char *want_iface = nullptr, *want_name = nullptr;
    if (member == "Get") {
      if (sd_bus_message_read(m, "ss", &want_iface, &want_name) < 0) return unknown();
      sd_bus_message_new_method_return(m, &reply);
      if (!reply_property(reply, want_iface, want_name, id, n)) {
        sd_bus_message_unref(reply);
        return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownProperty", "Unknown property");
      }
      return finish();
    }
    if (member == "GetAll") {
      if (sd_bus_message_read(m, "s", &want_iface) < 0) return unknown();
      static constexpr std::string_view kAll[] = {"Name", "Description", "Parent", "ChildCount", "Locale",
                                                  "AccessibleId", "HelpText", "ToolkitName", "Version",
                                                  "AtspiVersion", "Id", "NActions", "CurrentValue", "MinimumValue",
                                                  "MaximumValue", "MinimumIncrement", "Text", "CharacterCount",
                                                  "CaretOffset", "NAnchors", "StartIndex", "EndIndex"};
      sd_bus_message_new_method_return(m, &reply);
      sd_bus_message_open_container(reply, 'a', "{sv}");
      for (const std::string_view name : kAll) {
        // Probe on a scratch message so that an unknown name leaves nothing behind.
        sd_bus_message* probe = nullptr;
        sd_bus_message_new_method_return(m, &probe);
        const bool has = reply_property(probe, want_iface, name, id, n);
        sd_bus_message_unref(probe);
        if (!has) continue;
        sd_bus_message_open_container(reply, 'e', "sv");
        sd_bus_message_append(reply, "s", std::string(name).c_str());
        reply_property(reply, want_iface, name, id, n);
        sd_bus_message_close_container(reply);
      }
      sd_bus_message_close_container(reply);
      return finish();
    }
    if (member == "Set") {
      if (sd_bus_message_read(m, "ss", &want_iface, &want_name) < 0) return unknown();
      const std::string_view si = want_iface, sn = want_name;
      if (si == "org.a11y.atspi.Application" && sn == "Id") {
        int32_t v = 0;
        if (sd_bus_message_read(m, "v", "i", &v) >= 0) app_id = v;
        return sd_bus_reply_method_return(m, "");
      }
      if (si == "org.a11y.atspi.Value" && sn == "CurrentValue") {
        double v = 0;
        if (sd_bus_message_read(m, "v", "d", &v) >= 0) {
          lock.unlock();
          request({Action::SetValue, id, v});
        }
        return sd_bus_reply_method_return(m, "");
      }
      return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.PropertyReadOnly", "Read-only property");
    }
    return unknown();
  }
  if (iface == "org.freedesktop.DBus.Introspectable" && member == "Introspect") {
    std::string xml = "<node>";
    for (const char* i : interfaces(id, n)) xml += std::string("<interface name=\"") + i + "\"/>";
    return sd_bus_reply_method_return(m, "s", (xml + "</node>").c_str());
  }
  if (iface == "org.a11y.atspi.Application" && member == "GetLocale") return sd_bus_reply_method_return(m, "s", "");
  if (iface == "org.a11y.atspi.Accessible") {
    const std::vector<NodeId> kids = id == kApp ? std::vector<NodeId>{1} : tree.children(id);
    // The application's root holds every window of the process.
    const bool all_frames = id == kApp && leads();
    if (member == "GetChildAtIndex") {
      int32_t k = 0;
      sd_bus_message_read(m, "i", &k);
      sd_bus_message_new_method_return(m, &reply);
      const std::vector<std::string> all = all_frames ? windows() : std::vector<std::string>{};
      if (all_frames && k >= 0 && size_t(k) < all.size())
        sd_bus_message_append(reply, "(so)", all[size_t(k)].c_str(), path_of(1).c_str());
      else if (!all_frames && k >= 0 && size_t(k) < kids.size()) append_ref(reply, kids[size_t(k)]);
      else sd_bus_message_append(reply, "(so)", unique_name.c_str(), kNullPath);
      return finish();
    }
    if (member == "GetChildren") {
      sd_bus_message_new_method_return(m, &reply);
      sd_bus_message_open_container(reply, 'a', "(so)");
      if (all_frames) append_frames(reply);
      else
        for (const NodeId c : kids) append_ref(reply, c);
      sd_bus_message_close_container(reply);
      return finish();
    }
    if (member == "GetIndexInParent")
      return sd_bus_reply_method_return(
          m, "i", id == kApp ? int32_t(-1) : id == 1 ? frame_index() : int32_t(tree.index_in_parent(id)));
    if (member == "GetRelationSet") {
      sd_bus_message_new_method_return(m, &reply);
      sd_bus_message_open_container(reply, 'a', "(ua(so))");
      sd_bus_message_close_container(reply);
      return finish();
    }
    if (member == "GetRole") return sd_bus_reply_method_return(m, "u", id == kApp ? 75u : role_number(n.role));
    if (member == "GetRoleName" || member == "GetLocalizedRoleName")
      return sd_bus_reply_method_return(m, "s", id == kApp ? "application" : role_text(n.role).c_str());
    if (member == "GetState") {
      const auto words = id == kApp ? std::array<uint32_t, 2>{} : states(n, tree.focus() == id && id != 1, shown);
      sd_bus_message_new_method_return(m, &reply);
      sd_bus_message_append(reply, "au", 2, words[0], words[1]);
      return finish();
    }
    if (member == "GetAttributes") {
      sd_bus_message_new_method_return(m, &reply);
      sd_bus_message_open_container(reply, 'a', "{ss}");
      sd_bus_message_append(reply, "{ss}", "toolkit", "Vorn");
      if (n.key) sd_bus_message_append(reply, "{ss}", "id", n.key->c_str());
      // Levels and places in a set are counted from 1 on the bus.
      if (n.level) sd_bus_message_append(reply, "{ss}", "level", std::to_string(*n.level + 1).c_str());
      if (n.position_in_set)
        sd_bus_message_append(reply, "{ss}", "posinset", std::to_string(*n.position_in_set + 1).c_str());
      if (n.size_of_set) sd_bus_message_append(reply, "{ss}", "setsize", std::to_string(*n.size_of_set).c_str());
      sd_bus_message_close_container(reply);
      return finish();
    }
    if (member == "GetApplication") {
      sd_bus_message_new_method_return(m, &reply);
      append_application(reply);
      return finish();
    }
    if (member == "GetInterfaces") {
      sd_bus_message_new_method_return(m, &reply);
      sd_bus_message_open_container(reply, 'a', "s");
      if (id == kApp) sd_bus_message_append(reply, "s", "org.a11y.atspi.Application");
      for (const char* i : interfaces(id, n)) sd_bus_message_append(reply, "s", i);
      sd_bus_message_close_container(reply);
      return finish();
    }
    return unknown();
  }
  if (iface == "org.a11y.atspi.Component") {
    const auto box = tree.extents(id);
    const auto to = [&](uint32_t coords) { return bus_box(box, coords); };
    if (member == "GetExtents") {
      uint32_t coords = 0;
      sd_bus_message_read(m, "u", &coords);
      const auto e = to(coords);
      return sd_bus_reply_method_return(m, "(iiii)", e[0], e[1], e[2], e[3]);
    }
    if (member == "GetPosition") {
      uint32_t coords = 0;
      sd_bus_message_read(m, "u", &coords);
      const auto e = to(coords);
      return sd_bus_reply_method_return(m, "ii", e[0], e[1]);
    }
    if (member == "GetSize") {
      const auto e = to(1);
      return sd_bus_reply_method_return(m, "ii", e[2], e[3]);
    }
    if (member == "Contains") {
      int32_t x = 0, y = 0;
      uint32_t coords = 0;
      sd_bus_message_read(m, "iiu", &x, &y, &coords);
      const auto e = to(coords);
      return answer_bool(x >= e[0] && y >= e[1] && x < e[0] + e[2] && y < e[1] + e[3]);
    }
    if (member == "GetAccessibleAtPoint") {
      int32_t x = 0, y = 0;
      uint32_t coords = 0;
      sd_bus_message_read(m, "iiu", &x, &y, &coords);
      const auto p = window_point(x, y, coords);
      const auto at = id == kApp ? std::nullopt : node_at(id, p[0], p[1]);
      sd_bus_message_new_method_return(m, &reply);
      if (at) append_ref(reply, *at);
      else sd_bus_message_append(reply, "(so)", unique_name.c_str(), kNullPath);
      return finish();
    }
    if (member == "GetLayer") return sd_bus_reply_method_return(m, "u", id == 1 ? 7u : 3u);
    if (member == "GetMDIZOrder") return sd_bus_reply_method_return(m, "n", int16_t(-1));
    if (member == "GetAlpha") return sd_bus_reply_method_return(m, "d", 1.0);
    if (member == "GrabFocus") {
      const bool can = n.has(Action::Focus);
      lock.unlock();
      if (can) request({Action::Focus, id, {}});
      return answer_bool(can);
    }
    if (member == "ScrollTo" || member == "ScrollToPoint") {
      lock.unlock();
      request({Action::ScrollIntoView, id, {}});
      return answer_bool(true);
    }
    return unknown();
  }
  if (iface == "org.a11y.atspi.Action") {
    const auto named = named_actions(n);
    int32_t k = 0;
    if (member != "GetActions") sd_bus_message_read(m, "i", &k);
    const bool valid = k >= 0 && size_t(k) < named.size();
    if (member == "GetName" || member == "GetLocalizedName" || member == "GetDescription")
      return sd_bus_reply_method_return(m, "s", valid && member != "GetDescription" ? named[size_t(k)].second : "");
    if (member == "GetKeyBinding") return sd_bus_reply_method_return(m, "s", "");
    if (member == "GetActions") {
      sd_bus_message_new_method_return(m, &reply);
      sd_bus_message_open_container(reply, 'a', "(sss)");
      for (const auto& [a, name] : named) sd_bus_message_append(reply, "(sss)", name, "", "");
      sd_bus_message_close_container(reply);
      return finish();
    }
    if (member == "DoAction") {
      if (!valid) return answer_bool(false);
      const Action a = named[size_t(k)].first;
      lock.unlock();
      request({a, id, {}});
      return answer_bool(true);
    }
    return unknown();
  }
  if (iface == "org.a11y.atspi.Value" && member == "SetCurrentValue") {
    double v = 0;
    sd_bus_message_read(m, "d", &v);
    lock.unlock();
    request({Action::SetValue, id, v});
    return sd_bus_reply_method_return(m, "");
  }
  if (iface == "org.a11y.atspi.Text" || iface == "org.a11y.atspi.EditableText") {
    const std::optional<Text> t = tree.text(id);
    if (!t) return unknown();
    const int32_t count = int32_t(t->chars.size());
    const auto clamp_offset = [&](int32_t o) { return std::clamp(o, int32_t(0), count); };
    // The bytes of characters [a, b).
    const auto slice = [&](int32_t a, int32_t b) {
      a = clamp_offset(a);
      b = clamp_offset(b);
      if (b <= a) return std::string();
      const uint32_t start = t->chars[size_t(a)].start;
      const uint32_t end = t->chars[size_t(b - 1)].start + t->chars[size_t(b - 1)].length;
      return t->text.substr(start, end - start);
    };
    const auto select = [&](int32_t a, int32_t b) {
      const auto pa = position_at(*t, clamp_offset(a)), pb = position_at(*t, clamp_offset(b));
      if (!pa || !pb) return false;
      lock.unlock();
      request({Action::SetTextSelection, id, vorn::a11y::TextSelection{*pa, *pb}});
      return true;
    };
    if (member == "GetText") {
      int32_t a = 0, b = 0;
      sd_bus_message_read(m, "ii", &a, &b);
      if (b < 0) b = count;
      return sd_bus_reply_method_return(m, "s", slice(a, b).c_str());
    }
    if (member == "GetCharacterAtOffset") {
      int32_t o = 0;
      sd_bus_message_read(m, "i", &o);
      const bool in = o >= 0 && o < count;
      return sd_bus_reply_method_return(m, "i", in ? int32_t(code_point(t->text, t->chars[size_t(o)].start)) : 0);
    }
    if (member == "GetStringAtOffset" || member == "GetTextAtOffset") {
      int32_t o = 0;
      uint32_t unit = 0;
      sd_bus_message_read(m, "iu", &o, &unit);
      o = std::clamp(o, int32_t(0), std::max(count - 1, int32_t(0)));
      // Characters, else the line (text run) holding the offset; words within the line.
      int32_t a = o, b = std::min(o + 1, count);
      const bool line = member == "GetStringAtOffset" ? unit >= 3 : unit >= 5;
      const bool word = !line && (member == "GetStringAtOffset" ? unit == 1 : unit == 1 || unit == 2);
      if ((line || word) && count > 0) {
        const NodeId run = t->chars[size_t(o)].run;
        a = o;
        while (a > 0 && t->chars[size_t(a - 1)].run == run) --a;
        b = o + 1;
        while (b < count && t->chars[size_t(b)].run == run) ++b;
        if (word) {
          const Node* r = tree.find(run);
          size_t lo = 0, hi = size_t(b - a);
          for (const uint8_t w : r ? r->word_starts : std::vector<uint8_t>{}) {
            if (w <= size_t(o - a)) lo = w;
            else if (w < hi) { hi = w; break; }
          }
          b = a + int32_t(hi);
          a = a + int32_t(lo);
        }
      }
      return sd_bus_reply_method_return(m, "sii", slice(a, b).c_str(), a, b);
    }
    if (member == "GetCharacterExtents") {
      int32_t o = 0;
      uint32_t coords = 0;
      sd_bus_message_read(m, "iu", &o, &coords);
      const auto box = o >= 0 ? character_box(*t, size_t(o)) : std::nullopt;
      const auto e = bus_box(box, coords);
      return sd_bus_reply_method_return(m, "iiii", e[0], e[1], e[2], e[3]);
    }
    if (member == "GetRangeExtents") {
      int32_t a = 0, b = 0;
      uint32_t coords = 0;
      sd_bus_message_read(m, "iiu", &a, &b, &coords);
      a = clamp_offset(a);
      b = clamp_offset(b);
      if (b < a) std::swap(a, b);
      std::optional<vorn::a11y::Rect> joined;
      for (int32_t k = a; k < b; ++k) {
        const auto box = character_box(*t, size_t(k));
        if (!box) continue;
        if (!joined) joined = box;
        joined->x0 = std::min(joined->x0, box->x0);
        joined->y0 = std::min(joined->y0, box->y0);
        joined->x1 = std::max(joined->x1, box->x1);
        joined->y1 = std::max(joined->y1, box->y1);
      }
      const auto e = bus_box(joined, coords);
      return sd_bus_reply_method_return(m, "(iiii)", e[0], e[1], e[2], e[3]);
    }
    if (member == "GetOffsetAtPoint") {
      int32_t x = 0, y = 0;
      uint32_t coords = 0;
      sd_bus_message_read(m, "iiu", &x, &y, &coords);
      const auto p = window_point(x, y, coords);
      int32_t found = -1;
      for (int32_t k = 0; k < count && found < 0; ++k) {
        const auto box = character_box(*t, size_t(k));
        if (box && p[0] >= box->x0 && p[0] < box->x1 && p[1] >= box->y0 && p[1] < box->y1) found = k;
      }
      return sd_bus_reply_method_return(m, "i", found);
    }
    // No run of the text carries attributes of its own: every offset answers the empty set over
    // the whole text.
    if (member == "GetAttributes" || member == "GetAttributeRun") {
      sd_bus_message_new_method_return(m, &reply);
      sd_bus_message_open_container(reply, 'a', "{ss}");
      sd_bus_message_close_container(reply);
      sd_bus_message_append(reply, "ii", int32_t(0), count);
      return finish();
    }
    if (member == "GetDefaultAttributes" || member == "GetDefaultAttributeSet") {
      sd_bus_message_new_method_return(m, &reply);
      sd_bus_message_open_container(reply, 'a', "{ss}");
      sd_bus_message_close_container(reply);
      return finish();
    }
    if (member == "GetAttributeValue") return sd_bus_reply_method_return(m, "s", "");
    if (member == "GetNSelections") {
      const bool some = n.text_selection && !(n.text_selection->anchor == n.text_selection->focus);
      return sd_bus_reply_method_return(m, "i", int32_t(some ? 1 : 0));
    }
    if (member == "GetSelection") {
      int32_t a = 0, b = 0;
      if (n.text_selection) {
        a = offset_of(*t, n.text_selection->anchor);
        b = offset_of(*t, n.text_selection->focus);
        if (a > b) std::swap(a, b);
      }
      return sd_bus_reply_method_return(m, "ii", a, b);
    }
    if (member == "SetCaretOffset") {
      int32_t o = 0;
      sd_bus_message_read(m, "i", &o);
      return answer_bool(select(o, o));
    }
    if (member == "SetSelection" || member == "AddSelection") {
      int32_t k = 0, a = 0, b = 0;
      if (member == "SetSelection") sd_bus_message_read(m, "iii", &k, &a, &b);
      else sd_bus_message_read(m, "ii", &a, &b);
      return answer_bool(select(a, b));
    }
    if (member == "RemoveSelection") {
      const int32_t caret = n.text_selection ? offset_of(*t, n.text_selection->focus) : 0;
      return answer_bool(select(caret, caret));
    }
    if (member == "SetTextContents") {
      const char* s = "";
      sd_bus_message_read(m, "s", &s);
      lock.unlock();
      request({Action::SetValue, id, std::string(s)});
      return answer_bool(true);
    }
    if (member == "InsertText" || member == "DeleteText") {
      int32_t a = 0, b = 0, length = 0;
      const char* s = "";
      if (member == "InsertText") sd_bus_message_read(m, "isi", &a, &s, &length);
      else sd_bus_message_read(m, "ii", &a, &b);
      if (member == "InsertText") b = a;
      const std::string inserted = s;
      if (!select(a, b)) return answer_bool(false);
      request({Action::ReplaceSelectedText, id, inserted});
      return answer_bool(true);
    }
    return unknown();
  }
  if (iface == "org.a11y.atspi.Hyperlink") {
    if (member == "GetObject") {
      sd_bus_message_new_method_return(m, &reply);
      append_ref(reply, id);
      return finish();
    }
    if (member == "GetURI") return sd_bus_reply_method_return(m, "s", n.url.value_or(n.key.value_or("")).c_str());
    if (member == "IsValid") return answer_bool(true);
    return unknown();
  }
  return unknown();
}

void Adapter::Impl::emit(const Event& e) {
  sd_bus_message* signal = nullptr;
  const std::string iface = std::string("org.a11y.atspi.Event.") + e.interface_name;
  const std::string path = path_of(e.source);
  if (sd_bus_message_new_signal(bus, &signal, path.c_str(), iface.c_str(), e.member) < 0) return;
  sd_bus_message_append(signal, "sii", e.detail.c_str(), e.detail1, e.detail2);
  if (e.child) {
    sd_bus_message_open_container(signal, 'v', "(so)");
    append_ref(signal, *e.child);
  } else if (e.text) {
    sd_bus_message_open_container(signal, 'v', "s");
    sd_bus_message_append(signal, "s", e.text->c_str());
  } else {
    sd_bus_message_open_container(signal, 'v', "i");
    sd_bus_message_append(signal, "i", int32_t(0));
  }
  sd_bus_message_close_container(signal);
  sd_bus_message_open_container(signal, 'a', "{sv}");
  sd_bus_message_close_container(signal);
  sd_bus_send(bus, signal, nullptr);
  sd_bus_message_unref(signal);
}

void Adapter::Impl::run() {
  while (!stop.load()) {
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    std::vector<Event> events;
    {
      std::lock_guard lock(mutex);
      events.swap(pending);
    }
    for (const Event& e : events) emit(e);
    if (!events.empty()) sd_bus_flush(bus);
    pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0}, {wake_fd, POLLIN, 0}};
    uint64_t until = 0;
    int timeout = -1;
    if (sd_bus_get_timeout(bus, &until) > 0 && until != UINT64_MAX) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const uint64_t now_us = uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
      timeout = until > now_us ? int(std::min<uint64_t>((until - now_us + 999) / 1000, 1000)) : 0;
    }
    if (fds[0].fd < 0) break;
    if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
      uint64_t drained = 0;
      if (read(wake_fd, &drained, sizeof drained) < 0) {
        // Nothing to drain: another wake took it.
      }
    }
  }
}

namespace {

int on_message(sd_bus_message* m, void* userdata, sd_bus_error*) {
  uint8_t type = 0;
  if (sd_bus_message_get_type(m, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
  return static_cast<Adapter::Impl*>(userdata)->handle(m);
}

int on_embedded(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* impl = static_cast<Adapter::Impl*>(userdata);
  if (sd_bus_message_is_method_error(m, nullptr)) {
    if (impl->log) std::fprintf(stderr, "vorn: a11y: the accessibility registry did not take the application\n");
    return 0;
  }
  const char *name = nullptr, *path = nullptr;
  if (sd_bus_message_read(m, "(so)", &name, &path) >= 0 && name && path) {
    std::lock_guard lock(impl->mutex);
    impl->parent_name = name;
    impl->parent_path = path;
  }
  return 0;
}

// The accessibility bus's address: the environment's, else the session bus's answer.
std::optional<std::string> bus_address(std::string& why) {
  if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) return std::string(env);
  sd_bus* session = nullptr;
  int r = sd_bus_open_user(&session);
  if (r < 0) {
    why = std::string("no session bus: ") + std::strerror(-r);
    return std::nullopt;
  }
  // The bus may be started on demand; a window never waits long for it.
  sd_bus_set_method_call_timeout(session, 2000000);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = sd_bus_call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", &error, &reply, "");
  std::optional<std::string> out;
  const char* address = nullptr;
  if (r >= 0 && sd_bus_message_read(reply, "s", &address) >= 0 && address && *address) out = address;
  else why = std::string("the session bus gives no accessibility bus: ") + (error.message ? error.message : std::strerror(-r));
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(session);
  return out;
}

}  // namespace

std::unique_ptr<Adapter> Adapter::make(std::shared_ptr<vorn::a11y::ActivationHandler> activation,
                                       std::shared_ptr<vorn::a11y::ActionHandler> actions, std::string app_name,
                                       bool log) {
  std::string why;
  const std::optional<std::string> address = bus_address(why);
  const auto refuse = [&](const std::string& reason) -> std::unique_ptr<Adapter> {
    if (log) std::fprintf(stderr, "vorn: a11y: no accessibility for this window (%s)\n", reason.c_str());
    return nullptr;
  };
  if (!address) return refuse(why);
  auto impl = std::make_unique<Impl>();
  impl->activation = std::move(activation);
  impl->actions = std::move(actions);
  impl->app_name = std::move(app_name);
  impl->log = log;
  int r = sd_bus_new(&impl->bus);
  if (r >= 0) r = sd_bus_set_address(impl->bus, address->c_str());
  if (r >= 0) r = sd_bus_set_bus_client(impl->bus, 1);
  if (r >= 0) r = sd_bus_start(impl->bus);
  const char* unique = nullptr;
  if (r >= 0) r = sd_bus_get_unique_name(impl->bus, &unique);
  if (r >= 0) r = sd_bus_add_fallback(impl->bus, nullptr, kPrefix, on_message, impl.get());
  // Only the process's first window registers the application; later windows join it as frames.
  bool first = false;
  if (r >= 0) {
    std::lock_guard lock(frames().mutex);
    first = frames().names.empty();
  }
  if (r >= 0 && first)
    r = sd_bus_call_method_async(impl->bus, nullptr, "org.a11y.atspi.Registry", kRootPath, "org.a11y.atspi.Socket",
                                 "Embed", on_embedded, impl.get(), "(so)", unique, kRootPath);
  if (r < 0) {
    if (impl->bus) sd_bus_flush_close_unref(impl->bus);
    return refuse(std::string("the accessibility bus refused: ") + std::strerror(-r));
  }
  impl->unique_name = unique;
  impl->parent_name = unique;
  {
    std::lock_guard lock(frames().mutex);
    frames().names.push_back(impl->unique_name);
  }
  impl->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<Adapter>(new Adapter(std::move(impl)));
}

Adapter::Adapter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Adapter::~Adapter() {
  {
    std::lock_guard lock(frames().mutex);
    std::erase(frames().names, impl_->unique_name);
  }
  impl_->stop.store(true);
  impl_->wake();
  if (impl_->thread.joinable()) impl_->thread.join();
  sd_bus_flush_close_unref(impl_->bus);
  close(impl_->wake_fd);
}

void Adapter::update_if_active(vorn::a11y::TreeUpdate update) {
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->activated) return;
    std::vector<Event> events = impl_->tree.apply(std::move(update));
    impl_->pending.insert(impl_->pending.end(), events.begin(), events.end());
  }
  impl_->wake();
}

void Adapter::focus(bool focused) {
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->activated) return;
    impl_->pending.push_back({"Window", focused ? "Activate" : "Deactivate", "", 0, 0, 1, {}, {}});
  }
  impl_->wake();
}

void Adapter::window_origin(std::array<int32_t, 2> origin) {
  std::lock_guard lock(impl_->mutex);
  impl_->origin = origin;
}

void Adapter::shown(bool shown) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->shown == shown) return;
    impl_->shown = shown;
    if (!impl_->activated) return;
    // The frame says so; a reader asks its descendants' states again when it walks them.
    impl_->pending.push_back({"Object", "StateChanged", "showing", shown ? 1 : 0, 0, 1, {}, {}});
  }
  impl_->wake();
}

std::string Adapter::bus_name() const { return impl_->unique_name; }

}  // namespace sys::atspi
