/*
 * Plays the desktop with one sd-bus connection that two threads take turns on: a worker that
 * handles incoming registrations and the test's own thread, which makes blocking calls to the
 * exported menu. bus_mutex_ guards the connection and mutex_ just the recorded registrations, so
 * polling those does not wait for bus traffic. The registrar's handler runs inside sd_bus_process
 * with bus_mutex_ held and then takes mutex_. Reading a layout and clicking need the connection
 * but not the registrar.
 */
#pragma once
// The desktop's side of a global menu, for tests: a session-bus connection of its own that serves
// the menu registrar (recording each window registered and who registered it), reads an exported
// layout back into entries and sends clicks, as a desktop's global menu does.
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sys/dbus_menu/menu_export.h"

namespace sys::dbus_menu::test {

// The desktop's side: a connection of its own, serving the registrar from a thread.
class Desktop {
 public:
  Desktop() {
    if (sd_bus_open_user(&bus_) < 0) bus_ = nullptr;
  }
  ~Desktop() {
    // The worker uses the connection and the slot's handler, so it has to end before either is
    // released.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_slot_unref(slot_);
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  bool serve_registrar() {
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterWindow", "uo", "", Desktop::register_window, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    // The object is added before the name is requested, so whoever sees the name appear finds the
    // object there. With flags 0 the request fails if another connection owns the name.
    if (sd_bus_add_object_vtable(bus_, &slot_, "/com/canonical/AppMenu/Registrar", "com.canonical.AppMenu.Registrar",
                                 vtable, this) < 0 ||
        sd_bus_request_name(bus_, "com.canonical.AppMenu.Registrar", 0) < 0) {
      return false;
    }
    thread_ = std::thread([this] {
      while (!stop_) {
        std::unique_lock lock(bus_mutex_);
        const int r = sd_bus_process(bus_, nullptr);
        // Released before the sleep so that layout() and click() can get the connection between
        // rounds.
        lock.unlock();
        if (r < 0) break;
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    return true;
  }
  // "window path" for each registration, in order.
  std::vector<std::string> registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }
  // The bus name each registration came from: where the window's menu is served.
  std::vector<std::string> senders() {
    std::lock_guard lock(mutex_);
    return senders_;
  }

  // GetLayout from the root, read back into entries (labels as the bus carries them).
  std::optional<std::pair<uint32_t, Entry>> layout(const std::string& name) {
    std::lock_guard bus_lock(bus_mutex_);
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Parent 0 is the root, depth -1 asks for every level below it, and the last 0 is the length
    // of an empty property list, which in dbusmenu means all properties.
    const int r = sd_bus_call_method(bus_, name.c_str(), kMenuPath, "com.canonical.dbusmenu", "GetLayout", &error, &reply,
                                     "iias", 0, -1, 0);
    sd_bus_error_free(&error);
    if (r < 0) return std::nullopt;
    uint32_t revision = 0;
    Entry root;
    const bool ok = sd_bus_message_read(reply, "u", &revision) >= 0 && read_entry(reply, root);
    sd_bus_message_unref(reply);
    if (!ok) return std::nullopt;
    return std::pair{revision, root};
  }
  void click(const std::string& name, int32_t id) {
    std::lock_guard bus_lock(bus_mutex_);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Sends the id, the event name, a variant holding the int 0 and a timestamp of 0. The call
    // waits for the answer, so successive clicks keep their order.
    sd_bus_call_method(bus_, name.c_str(), kMenuPath, "com.canonical.dbusmenu", "Event", &error, nullptr, "isvu", id,
                       "clicked", "i", 0, 0u);
    sd_bus_error_free(&error);
  }

 private:
  static int register_window(sd_bus_message* call, void* userdata, sd_bus_error*) {
    uint32_t window = 0;
    const char* path = nullptr;
    if (sd_bus_message_read(call, "uo", &window, &path) < 0) return -EINVAL;
    auto* self = static_cast<Desktop*>(userdata);
    {
      std::lock_guard lock(self->mutex_);
      self->registered_.push_back(std::to_string(window) + " " + path);
      const char* sender = sd_bus_message_get_sender(call);
      self->senders_.push_back(sender ? sender : "");
    }
    return sd_bus_reply_method_return(call, "");
  }

  // Reads one node: its id, its properties, then its children, each a variant wrapping another
  // such node and read by recursion. A property left out keeps Entry's default, so an absent
  // "enabled" reads as true.
  static bool read_entry(sd_bus_message* m, Entry& e) {
    if (sd_bus_message_enter_container(m, 'r', "ia{sv}av") <= 0) return false;
    if (sd_bus_message_read(m, "i", &e.id) < 0) return false;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key = nullptr;
      sd_bus_message_read(m, "s", &key);
      const std::string k(key);
      const char* text = nullptr;
      int flag = 0;
      int32_t number = 0;
      if (k == "label" && sd_bus_message_read(m, "v", "s", &text) >= 0) {
        e.label = text;
      } else if (k == "enabled" && sd_bus_message_read(m, "v", "b", &flag) >= 0) {
        e.enabled = flag;
      } else if (k == "type" && sd_bus_message_read(m, "v", "s", &text) >= 0) {
        e.separator = std::string(text) == "separator";
      } else if (k == "toggle-state" && sd_bus_message_read(m, "v", "i", &number) >= 0) {
        e.toggle_state = number;
      } else if (k == "shortcut") {
        sd_bus_message_enter_container(m, 'v', "aas");
        sd_bus_message_enter_container(m, 'a', "as");
        char** parts = nullptr;
        while (sd_bus_message_read_strv(m, &parts) > 0) {
          // sd_bus_message_read_strv allocates the array and its strings, so both are freed here.
          // Inner arrays are joined into one list: [["Control", "n"]] becomes {"Control", "n"}.
          for (char** p = parts; p && *p; ++p) {
            e.shortcut.push_back(*p);
            std::free(*p);
          }
          std::free(parts);
        }
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
      } else {
        // Unused values still have to be consumed, since sd-bus refuses to leave a container with
        // unread content.
        sd_bus_message_skip(m, "v");
      }
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    if (sd_bus_message_enter_container(m, 'a', "v") < 0) return false;
    while (sd_bus_message_enter_container(m, 'v', "(ia{sv}av)") > 0) {
      Entry child;
      if (!read_entry(m, child)) return false;
      e.children.push_back(std::move(child));
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    return sd_bus_message_exit_container(m) >= 0;
  }

  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex bus_mutex_, mutex_;
  std::vector<std::string> registered_, senders_;
};

}  // namespace sys::dbus_menu::test
