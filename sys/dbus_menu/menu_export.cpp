/*
 * Serves an application's menu on the session bus for a desktop's global menu and tells the
 * registrar which windows it belongs to. publish and register_window only leave their data under a
 * mutex; a thread of its own owns the bus connection, picks the data up in run(), announces new
 * layouts and answers calls. Clients fetch the layout with its revision, and a click comes back
 * through event() to the receiver with the revision current at that time. Windows are remembered
 * so that they can be registered again when a registrar appears later.
 */
#include "sys/dbus_menu/menu_export.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <string_view>
#include <utility>

namespace sys::dbus_menu {

namespace {

constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kRegistrarName = "com.canonical.AppMenu.Registrar";
constexpr const char* kRegistrarPath = "/com/canonical/AppMenu/Registrar";

// Searches depth first and returns the first match, so with duplicate ids the earlier item wins.
// The pointer leads into the tree, so callers hold the mutex as long as they use it.
const Entry* menu_find(const Entry& e, int32_t id) {
  if (e.id == id) return &e;
  for (const Entry& c : e.children) {
    if (const Entry* found = menu_find(c, id)) return found;
  }
  return nullptr;
}

// In this protocol a single underscore marks the access key and a double one stands for itself, so
// "save_as" is sent as "save__as".
std::string menu_label(std::string_view label) {
  std::string out;
  for (char c : label) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// Writes one {sv} entry. Only basic types fit, as the value is appended by the first character of
// `type`. A string is passed as the pointer itself, a number or boolean as a pointer to it. After
// a failure the remaining steps are skipped and the first error is returned.
int menu_property(sd_bus_message* m, const char* key, const char* type, const void* value) {
  int r = sd_bus_message_open_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv");
  if (r >= 0) r = sd_bus_message_append_basic(m, SD_BUS_TYPE_STRING, key);
  if (r >= 0) r = sd_bus_message_open_container(m, SD_BUS_TYPE_VARIANT, type);
  if (r >= 0) r = sd_bus_message_append_basic(m, type[0], value);
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// The item's properties, a{sv}; defaults (visible, enabled, a standard item) are left out as the
// protocol allows, except "enabled", which global menus read.
int menu_properties(sd_bus_message* m, const Entry& e) {
  int r = sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return r;
  if (e.separator) {
    r = menu_property(m, "type", "s", "separator");
  } else if (e.id != 0) {
    // Must outlive the append below, which reads through its c_str().
    const std::string label = menu_label(e.label);
    // sd-bus reads a boolean through a pointer to int, so the address of the bool field itself
    // can't be passed.
    const int enabled = e.enabled;
    r = menu_property(m, "label", "s", label.c_str());
    if (r >= 0) r = menu_property(m, "enabled", "b", &enabled);
    // An item without the value gets no toggle keys at all, which differs from one that is
    // switched off.
    if (r >= 0 && e.toggle_state) {
      r = menu_property(m, "toggle-type", "s", "checkmark");
      if (r >= 0) r = menu_property(m, "toggle-state", "i", &*e.toggle_state);
    }
    if (r >= 0 && !e.shortcut.empty()) {
      // The value is an array of key lists, too nested for menu_property. One list is sent, with
      // the parts of the shortcut in order.
      r = sd_bus_message_open_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv");
      if (r >= 0) r = sd_bus_message_append_basic(m, SD_BUS_TYPE_STRING, "shortcut");
      if (r >= 0) r = sd_bus_message_open_container(m, SD_BUS_TYPE_VARIANT, "aas");
      if (r >= 0) r = sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "as");
      if (r >= 0) r = sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "s");
      for (const std::string& part : e.shortcut) {
        if (r >= 0) r = sd_bus_message_append_basic(m, SD_BUS_TYPE_STRING, part.c_str());
      }
      // Closes the four containers opened above: the inner array, the outer array, the variant and
      // the dict entry.
      for (int i = 0; i < 4 && r >= 0; ++i) r = sd_bus_message_close_container(m);
    }
  }
  if (r >= 0 && !e.children.empty()) r = menu_property(m, "children-display", "s", "submenu");
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// (ia{sv}av): the item, then its children to `depth` levels (-1: all).
int menu_layout(sd_bus_message* m, const Entry& e, int depth) {
  int r = sd_bus_message_open_container(m, SD_BUS_TYPE_STRUCT, "ia{sv}av");
  if (r >= 0) r = sd_bus_message_append_basic(m, SD_BUS_TYPE_INT32, &e.id);
  if (r >= 0) r = menu_properties(m, e);
  if (r >= 0) r = sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "v");
  if (depth != 0) {
    for (const Entry& c : e.children) {
      if (r >= 0) r = sd_bus_message_open_container(m, SD_BUS_TYPE_VARIANT, "(ia{sv}av)");
      if (r >= 0) r = menu_layout(m, c, depth < 0 ? depth : depth - 1);
      if (r >= 0) r = sd_bus_message_close_container(m);
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

}  // namespace

// What the bus callbacks work on; its address is handed to sd-bus as user data, so it must stay in
// place as long as the slots exist.
struct MenuExport::Served {
  sd_bus* bus = nullptr;
  sd_bus_slot* object = nullptr;
  sd_bus_slot* registrar_watch = nullptr;
  Clicked clicked;

  std::mutex mutex;  // guards what follows: the main thread publishes, the bus thread serves
  Entry root;
  uint32_t revision = 0;
  bool announce = false;
  std::deque<uint32_t> to_register;
  bool registrar_appeared = false;

  std::vector<uint32_t> windows;  // the bus thread's own: every window asked for

  // The slots are released before the connection they belong to. By then the bus thread must have
  // ended, which ~MenuExport sees to by joining it.
  ~Served() {
    sd_bus_slot_unref(registrar_watch);
    sd_bus_slot_unref(object);
    if (bus) sd_bus_flush_close_unref(bus);
  }

  // A blocking call made on the bus thread without the mutex, so a slow registrar holds up serving
  // but not publish().
  void register_now(uint32_t window) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(bus, kRegistrarName, kRegistrarPath, kRegistrarName, "RegisterWindow", &error, nullptr, "uo",
                       window, kMenuPath);
    sd_bus_error_free(&error);  // no registrar: the desktop shows no global menu
  }

  static Served& of(void* userdata) { return *static_cast<Served*>(userdata); }

  // Reads the parent id and depth; the list of wanted property names isn't read, so an item is
  // sent with all the properties it has.
  static int get_layout(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    Served& s = of(userdata);
    int32_t parent = 0, depth = -1;
    int r = sd_bus_message_read(call, "ii", &parent, &depth);
    if (r < 0) return r;
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(call, &reply);
    if (r < 0) return r;
    {
      // The revision and the layout are written under one lock, so the number always belongs to
      // the tree sent with it.
      std::lock_guard lock(s.mutex);
      const Entry* from = menu_find(s.root, parent);
      if (!from) {
        // This path leaves before the common release at the end, so the reply has to be dropped
        // here.
        sd_bus_message_unref(reply);
        return sd_bus_error_setf(error, "org.freedesktop.DBus.Error.InvalidArgs", "no menu item %d", parent);
      }
      r = sd_bus_message_append_basic(reply, SD_BUS_TYPE_UINT32, &s.revision);
      if (r >= 0) r = menu_layout(reply, *from, depth);
    }
    // With no bus given, the one the message belongs to is used.
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  }

  // Unknown ids are left out of the answer and not treated as an error, since an item may have
  // gone since the client last asked.
  static int get_group_properties(sd_bus_message* call, void* userdata, sd_bus_error*) {
    Served& s = of(userdata);
    std::vector<int32_t> ids;
    const void* data = nullptr;
    size_t size = 0;
    int r = sd_bus_message_read_array(call, SD_BUS_TYPE_INT32, &data, &size);
    if (r < 0) return r;
    ids.resize(size / sizeof(int32_t));
    // The array read points into the message, so the ids are copied out. The size is in bytes: 12
    // bytes are 3 ids. An empty array skips the copy.
    if (size) std::memcpy(ids.data(), data, size);
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(call, &reply);
    if (r < 0) return r;
    r = sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "(ia{sv})");
    {
      std::lock_guard lock(s.mutex);
      for (int32_t id : ids) {
        const Entry* e = menu_find(s.root, id);
        if (!e) continue;
        if (r >= 0) r = sd_bus_message_open_container(reply, SD_BUS_TYPE_STRUCT, "ia{sv}");
        if (r >= 0) r = sd_bus_message_append_basic(reply, SD_BUS_TYPE_INT32, &id);
        if (r >= 0) r = menu_properties(reply, *e);
        if (r >= 0) r = sd_bus_message_close_container(reply);
      }
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  }

  // A "clicked" event for an item the layout holds goes to the receiver; others change nothing.
  void event(int32_t id, std::string_view kind) {
    if (kind != "clicked") return;
    uint32_t seen = 0;
    {
      std::lock_guard lock(mutex);
      const Entry* e = menu_find(root, id);
      // The root, separators and items that open a submenu can't be activated.
      if (!e || id == 0 || !e->children.empty() || e->separator) return;
      seen = revision;
    }
    // Called on the bus thread after the lock is released, so the receiver may call publish()
    // without a deadlock. The revision tells it which layout the id was looked up in.
    if (clicked) clicked(id, seen);
  }

  static int event_one(sd_bus_message* call, void* userdata, sd_bus_error*) {
    int32_t id = 0;
    const char* kind = nullptr;
    const int r = sd_bus_message_read(call, "is", &id, &kind);
    if (r < 0) return r;
    const std::string k(kind);
    of(userdata).event(id, k);
    return sd_bus_reply_method_return(call, "");
  }

  static int event_group(sd_bus_message* call, void* userdata, sd_bus_error*) {
    int r = sd_bus_message_enter_container(call, SD_BUS_TYPE_ARRAY, "(isvu)");
    if (r < 0) return r;
    std::vector<std::pair<int32_t, std::string>> events;
    // Entering gives 1 for each entry and 0 at the end of the array, which ends the loop; a
    // negative value is an error and is returned below.
    while ((r = sd_bus_message_enter_container(call, SD_BUS_TYPE_STRUCT, "isvu")) > 0) {
      int32_t id = 0;
      const char* kind = nullptr;
      uint32_t at = 0;
      r = sd_bus_message_read(call, "is", &id, &kind);
      if (r >= 0) events.emplace_back(id, kind);
      // The data and the timestamp aren't used, but must be passed over before the struct can be
      // left.
      if (r >= 0) r = sd_bus_message_skip(call, "v");
      if (r >= 0) r = sd_bus_message_read(call, "u", &at);
      if (r >= 0) r = sd_bus_message_exit_container(call);
      if (r < 0) return r;
    }
    if (r < 0) return r;
    // Events are delivered only after the whole message has been read, so a malformed one delivers
    // none of its clicks.
    for (const auto& [id, kind] : events) of(userdata).event(id, kind);
    return sd_bus_reply_method_return(call, "ai", 0);
  }

  // Answers that no update is needed before showing: changes are announced when they are
  // published, not when a menu opens.
  static int about_to_show(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, "b", 0); }
  static int about_to_show_group(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "aiai", 0, 0);
  }

  static int version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "u", 3u);
  }
  static int text_direction(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "ltr");
  }
  static int status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "normal");
  }
  static int icon_theme_path(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "as", 0);
  }

  // Hears of changes for any bus name, so it filters for the registrar. An empty new owner means
  // that the name was given up. It only sets a flag; run() registers the windows on its next
  // round, outside this callback.
  static int registrar_owner(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
    if (std::string_view(name) != kRegistrarName || !new_owner || !*new_owner) return 0;
    Served& s = of(userdata);
    std::lock_guard lock(s.mutex);
    s.registrar_appeared = true;
    return 0;
  }
};

namespace {

// The signatures are what clients are held to, and the handlers must read and append in the same
// order. The user data given at registration reaches each handler as its `userdata`.
const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", MenuExport::Served::get_layout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", MenuExport::Served::get_group_properties,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", MenuExport::Served::event_one, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", MenuExport::Served::event_group, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", MenuExport::Served::about_to_show, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", MenuExport::Served::about_to_show_group, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Version", "u", MenuExport::Served::version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", MenuExport::Served::text_direction, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", MenuExport::Served::status, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", MenuExport::Served::icon_theme_path, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Everything the thread uses is set up before it starts. On an early return no thread exists, and
// the destructors release whatever was opened.
std::expected<std::unique_ptr<MenuExport>, std::string> MenuExport::start(Clicked clicked) {
  std::unique_ptr<MenuExport> e(new MenuExport());
  e->served_ = std::make_unique<Served>();
  Served& s = *e->served_;
  s.clicked = std::move(clicked);
  if (sd_bus_open_user(&s.bus) < 0) {
    s.bus = nullptr;
    return std::unexpected("menu export: no session bus");
  }
  // The handlers get the address of Served, not of the MenuExport that owns it.
  int r = sd_bus_add_object_vtable(s.bus, &s.object, kMenuPath, kMenuInterface, kMenuVtable, &s);
  if (r >= 0) {
    r = sd_bus_match_signal(s.bus, &s.registrar_watch, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", Served::registrar_owner, &s);
  }
  const char* unique = nullptr;
  if (r >= 0) r = sd_bus_get_unique_name(s.bus, &unique);
  if (r < 0) return std::unexpected(std::string("menu export: ") + std::strerror(-r));
  e->name_ = unique;
  // The raw pointer stays valid because the destructor joins the thread before any member goes.
  e->thread_ = std::thread([raw = e.get()] { raw->run(); });
  return e;
}

// The loop sees the flag after at most one wait of 20 ms plus whatever call is under way.
MenuExport::~MenuExport() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

uint32_t MenuExport::publish(Entry root) {
  std::lock_guard lock(served_->mutex);
  // Id 0 is the root in this protocol: GetLayout asks for the whole menu with it, and menu_find
  // must reach it first.
  root.id = 0;
  served_->root = std::move(root);
  // Only a flag, so several calls between two rounds of the thread lead to one announcement, with
  // the latest revision.
  served_->announce = true;
  return ++served_->revision;
}

// Only queues the window; the bus thread makes the call, as the connection is used by that thread
// alone once it runs.
void MenuExport::register_window(uint32_t window) {
  std::lock_guard lock(served_->mutex);
  served_->to_register.push_back(window);
}

void MenuExport::run() {
  Served& s = *served_;
  while (!stop_) {
    std::optional<uint32_t> announce;
    std::deque<uint32_t> windows;
    bool again = false;
    {
      std::lock_guard lock(s.mutex);
      // Takes the pending work and clears it in one step under the lock. The bus calls follow
      // without it, because they may block and the handlers lock the same mutex.
      if (std::exchange(s.announce, false)) announce = s.revision;
      windows.swap(s.to_register);
      again = std::exchange(s.registrar_appeared, false);
    }
    // The 0 names the root as the changed parent, so clients fetch the whole layout again.
    if (announce) sd_bus_emit_signal(s.bus, kMenuPath, kMenuInterface, "LayoutUpdated", "ui", *announce, 0);
    if (again) {
      // Runs before the new windows join the list; the other way round they would be registered
      // twice in this round.
      for (uint32_t w : s.windows) s.register_now(w);
    }
    for (uint32_t w : windows) {
      s.windows.push_back(w);
      s.register_now(w);
    }
    const int r = sd_bus_process(s.bus, nullptr);
    if (r < 0) break;
    // Something was handled and more may be queued, so the next round starts without waiting. A
    // negative result ends the thread, and with it all serving.
    if (r > 0) continue;
    // A short wait: published layouts and windows to register are picked up within it.
    sd_bus_wait(s.bus, 20'000);
  }
}

}  // namespace sys::dbus_menu
