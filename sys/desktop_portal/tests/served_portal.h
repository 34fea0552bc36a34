#pragma once
// The desktop portal's Settings interface, served by a test on the session bus it runs on (a
// private one, under dbus-run-session): ReadAll answers the values the test sets, and the test
// signals SettingChanged.
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace sys::desktop_portal::test {

// What the served portal answers; `accent` out of range stands for "no accent" as the portal
// writes it, and `nested` wraps each value in a second variant as older portals did.
struct PortalValues {
  uint32_t color_scheme = 2;
  double accent[3] = {0.2, 0.4, 0.6};
  bool animations = false, overlay = true, nested = false;
  const char* double_click = "minimize";
};

// One key and its value, wrapped in a second variant when the portal nests them.
inline void append_setting(sd_bus_message* m, const PortalValues& v, const char* key, const char* type, auto... value) {
  sd_bus_message_open_container(m, 'e', "sv");
  sd_bus_message_append(m, "s", key);
  if (v.nested) {
    sd_bus_message_open_container(m, 'v', "v");
    sd_bus_message_append(m, "v", type, value...);
    sd_bus_message_close_container(m);
  } else {
    sd_bus_message_append(m, "v", type, value...);
  }
  sd_bus_message_close_container(m);
}

// A namespace's entry of ReadAll's answer, its settings appended by `settings`.
template <class F>
inline void append_namespace(sd_bus_message* m, const char* ns, F settings) {
  sd_bus_message_open_container(m, 'e', "sa{sv}");
  sd_bus_message_append(m, "s", ns);
  sd_bus_message_open_container(m, 'a', "{sv}");
  settings();
  sd_bus_message_close_container(m);
  sd_bus_message_close_container(m);
}

class ServedPortal;
PortalValues served_values(const ServedPortal& portal);

inline int portal_test_read_all(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const PortalValues v = served_values(*static_cast<const ServedPortal*>(userdata));
  sd_bus_message* reply = nullptr;
  sd_bus_message_new_method_return(call, &reply);
  sd_bus_message_open_container(reply, 'a', "{sa{sv}}");
  append_namespace(reply, "org.freedesktop.appearance", [&] {
    append_setting(reply, v, "color-scheme", "u", v.color_scheme);
    append_setting(reply, v, "accent-color", "(ddd)", v.accent[0], v.accent[1], v.accent[2]);
    append_setting(reply, v, "contrast", "as", 2, "x", "y");  // a setting nobody follows: skipped
  });
  append_namespace(reply, "org.gnome.desktop.interface", [&] {
    append_setting(reply, v, "enable-animations", "b", int(v.animations));
    append_setting(reply, v, "overlay-scrolling", "b", int(v.overlay));
  });
  append_namespace(reply, "org.gnome.desktop.wm.preferences",
                   [&] { append_setting(reply, v, "action-double-click-titlebar", "s", v.double_click); });
  sd_bus_message_close_container(reply);
  const int r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

inline const sd_bus_vtable kPortalTestVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ReadAll", "as", "a{sa{sv}}", portal_test_read_all, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("SettingChanged", "ssv", 0),
    SD_BUS_VTABLE_END,
};

// The portal, served from a thread of the test on its own connection.
class ServedPortal {
 public:
  explicit ServedPortal(PortalValues values) : values_(values) {
    if (sd_bus_open_user(&bus_) < 0) {
      bus_ = nullptr;
      return;
    }
    sd_bus_add_object_vtable(bus_, &slot_, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                             kPortalTestVtable, this);
    if (sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) < 0) return;
    serving_ = true;
    thread_ = std::thread([this] {
      while (!stop_) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) break;
        if (r == 0) sd_bus_wait(bus_, 20'000);
      }
    });
  }
  ~ServedPortal() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_slot_unref(slot_);
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  bool serving() const { return serving_; }
  // What ReadAll answers from now on (it is served from the portal's thread).
  void set(PortalValues values) {
    std::lock_guard lock(mutex_);
    values_ = values;
  }
  PortalValues values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  // Emitted from the test's thread over a connection of its own (the serving one is busy).
  static void emit_changed(const char* ns) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return;
    sd_bus_emit_signal(bus, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
                       "ssv", ns, "color-scheme", "u", 1u);
    sd_bus_flush_close_unref(bus);
  }

 private:
  mutable std::mutex mutex_;
  PortalValues values_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool serving_ = false;
};

inline PortalValues served_values(const ServedPortal& portal) { return portal.values(); }

}  // namespace sys::desktop_portal::test
