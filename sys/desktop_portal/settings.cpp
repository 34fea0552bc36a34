/*
 * Fetches the desktop's settings with one blocking ReadAll call and, on a separate thread, waits
 * for SettingChanged signals. The reply is walked namespace by namespace, and portal_setting
 * stores the values it recognises and steps over the others. A signal's value is not passed on:
 * the signal just runs the registered callback, and a receiver gets the new values by calling
 * read(). That method opens a connection of its own and touches no members, while changed_ is
 * shared with the listener under mutex_.
 */
#include "sys/desktop_portal/settings.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <string>
#include <string_view>

namespace sys::desktop_portal {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr std::string_view kAppearance = "org.freedesktop.appearance";
constexpr std::string_view kInterface = "org.gnome.desktop.interface";
constexpr std::string_view kWindowManager = "org.gnome.desktop.wm.preferences";

// Owns one bus connection (each thread uses its own: sd-bus connections are not shared).
struct PortalBus {
  sd_bus* bus = nullptr;
  PortalBus() {
    if (sd_bus_open_user(&bus) < 0) bus = nullptr;
  }
  ~PortalBus() {
    if (bus) sd_bus_flush_close_unref(bus);
  }
  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;
};

// Enters the variant at the cursor, and any variant nested in it; false when there is none.
bool portal_enter_variant(sd_bus_message* m, int& depth) {
  // Each pass goes one variant deeper, so a value wrapped twice, as v(v(u)), ends with depth 2 and
  // the cursor on the u. The caller starts at depth 0 and hands the final count to portal_exit.
  for (;;) {
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m, &type, &contents) <= 0 || type != SD_BUS_TYPE_VARIANT) return depth > 0;
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, contents) < 0) return false;
    ++depth;
  }
}

bool portal_exit(sd_bus_message* m, int depth) {
  for (; depth > 0; --depth) {
    if (sd_bus_message_exit_container(m) < 0) return false;
  }
  return true;
}

// The value at the cursor when its D-Bus type is `signature`; skipped otherwise.
template <class T>
std::optional<T> portal_basic(sd_bus_message* m, char signature) {
  char type = 0;
  const char* contents = nullptr;
  // A value of another type stays at the cursor; the skip loop in portal_setting moves past it.
  if (sd_bus_message_peek_type(m, &type, &contents) <= 0 || type != signature) return std::nullopt;
  T value{};
  if (sd_bus_message_read_basic(m, signature, &value) < 0) return std::nullopt;
  return value;
}

// Reads one setting's value (a variant) into `out` when the key is one the windows follow;
// every other value is skipped. Negative on a malformed message.
int portal_setting(sd_bus_message* m, std::string_view ns, std::string_view key, native_ui::DesktopSettings& out) {
  int depth = 0;
  if (!portal_enter_variant(m, depth)) return -1;
  if (ns == kAppearance && key == "color-scheme") {
    if (auto v = portal_basic<uint32_t>(m, SD_BUS_TYPE_UINT32)) out.color_scheme = *v;
  } else if (ns == kAppearance && key == "accent-color") {
    // Filled apart from out, so a value that is not three doubles leaves the accent as it was.
    std::array<double, 3> rgb{};
    if (sd_bus_message_read(m, "(ddd)", &rgb[0], &rgb[1], &rgb[2]) > 0) out.accent = rgb;
  } else if (ns == kInterface && key == "enable-animations") {
    // sd-bus reads a D-Bus boolean into an int, so the template argument is int and not bool.
    if (auto v = portal_basic<int>(m, SD_BUS_TYPE_BOOLEAN)) out.enable_animations = *v != 0;
  } else if (ns == kInterface && key == "overlay-scrolling") {
    if (auto v = portal_basic<int>(m, SD_BUS_TYPE_BOOLEAN)) out.overlay_scrolling = *v != 0;
  } else if (ns == kWindowManager && key == "action-double-click-titlebar") {
    // The pointer refers to memory inside the message, which read() releases, hence the copy.
    if (auto v = portal_basic<const char*>(m, SD_BUS_TYPE_STRING)) out.double_click_titlebar = std::string(*v);
  }
  // Whatever of the value was not read goes unread.
  while (sd_bus_message_at_end(m, false) == 0) {
    if (sd_bus_message_skip(m, nullptr) < 0) return -1;
  }
  return portal_exit(m, depth) ? 0 : -1;
}

// ReadAll's answer, a{sa{sv}}: namespaces with their keys and values.
bool portal_read_all(sd_bus_message* m, native_ui::DesktopSettings& out) {
  if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sa{sv}}") < 0) return false;
  for (;;) {
    const int entered = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}");
    if (entered < 0) return false;
    // Zero means the array is used up; a negative result gives up the whole reply.
    if (entered == 0) break;
    const char* ns = nullptr;
    if (sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &ns) < 0) return false;
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}") < 0) return false;
    for (;;) {
      const int pair = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv");
      if (pair < 0) return false;
      if (pair == 0) break;
      const char* key = nullptr;
      if (sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &key) < 0) return false;
      if (portal_setting(m, ns, key, out) < 0) return false;
      if (sd_bus_message_exit_container(m) < 0) return false;
    }
    // The first exit leaves the namespace's array of keys, the second its dict entry.
    if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0) return false;
  }
  return sd_bus_message_exit_container(m) >= 0;
}

int portal_setting_changed(sd_bus_message* m, void* userdata, sd_bus_error*) {
  const char* ns = nullptr;
  const char* key = nullptr;
  if (sd_bus_message_read(m, "ss", &ns, &key) < 0) return 0;
  const std::string_view n(ns);
  // The key is not checked, so a change to any key in these three namespaces is reported, even one
  // that portal_setting does not store.
  if (n != kAppearance && n != kInterface && n != kWindowManager) return 0;
  auto* self = static_cast<std::function<void()>*>(userdata);
  (*self)();
  return 0;
}

}  // namespace

PortalSettings::~PortalSettings() {
  // The listener looks at stop_ between waits of at most 0.1 s, so the join is short unless a
  // callback is still running.
  stop_ = true;
  if (listener_.joinable()) listener_.join();
}

std::optional<native_ui::DesktopSettings> PortalSettings::read() {
  PortalBus bus;
  if (!bus.bus) return std::nullopt;
  // data() works as a C string here because each view covers a whole string literal. The 3 in the
  // call is the length of the "as" array and has to match the names after it.
  static const char* const kNamespaces[] = {kAppearance.data(), kInterface.data(), kWindowManager.data()};
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_call_method(bus.bus, kPortalName, kPortalPath, kSettingsInterface, "ReadAll", &error, &reply, "as",
                                   3, kNamespaces[0], kNamespaces[1], kNamespaces[2]);
  sd_bus_error_free(&error);
  if (r < 0) return std::nullopt;  // no portal on this bus
  native_ui::DesktopSettings settings;
  const bool read = portal_read_all(reply, settings);
  sd_bus_message_unref(reply);
  // Some fields may be filled before a malformed part is met, so a partial result is dropped
  // whole.
  if (!read) return std::nullopt;
  return settings;
}

void PortalSettings::on_change(Changed changed) {
  std::lock_guard lock(mutex_);
  changed_ = std::move(changed);
  // The callback is already stored when the thread starts. A listener stays joinable until the
  // destructor joins it, so later calls start no second one.
  if (!listener_.joinable()) listener_ = std::thread([this] { listen(); });
}

void PortalSettings::listen() {
  PortalBus bus;
  if (!bus.bus) return;
  std::function<void()> report = [this] {
    Changed changed;
    {
      // Copied under the lock but run outside it, so a callback can itself call on_change()
      // without deadlock.
      std::lock_guard lock(mutex_);
      changed = changed_;
    }
    if (changed) changed();
  };
  sd_bus_slot* slot = nullptr;
  if (sd_bus_match_signal(bus.bus, &slot, nullptr, kPortalPath, kSettingsInterface, "SettingChanged",
                          portal_setting_changed, &report) < 0) {
    return;
  }
  // The wait is short so that the provider's end is never held up for long.
  while (!stop_) {
    const int r = sd_bus_process(bus.bus, nullptr);
    if (r < 0) break;
    // More messages may be queued, so they are all handled before the thread waits; the wait's
    // limit is in microseconds.
    if (r > 0) continue;
    if (sd_bus_wait(bus.bus, 100'000) < 0) break;
  }
  // The slot holds a pointer to report, a local of this method, so it is released while report
  // still exists.
  sd_bus_slot_unref(slot);
}

}  // namespace sys::desktop_portal
