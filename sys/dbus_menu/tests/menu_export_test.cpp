// The exported menu on a private session bus: the test plays the desktop, serving the menu
// registrar and reading the layout and sending clicks as a global menu does.
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/dbus_menu/menu_export.h"

namespace sys::dbus_menu {
namespace {

// The desktop's side: a connection of its own, serving the registrar from a thread.
class Desktop {
 public:
  Desktop() {
    if (sd_bus_open_user(&bus_) < 0) bus_ = nullptr;
  }
  ~Desktop() {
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
    if (sd_bus_add_object_vtable(bus_, &slot_, "/com/canonical/AppMenu/Registrar", "com.canonical.AppMenu.Registrar",
                                 vtable, this) < 0 ||
        sd_bus_request_name(bus_, "com.canonical.AppMenu.Registrar", 0) < 0) {
      return false;
    }
    thread_ = std::thread([this] {
      while (!stop_) {
        std::unique_lock lock(bus_mutex_);
        const int r = sd_bus_process(bus_, nullptr);
        lock.unlock();
        if (r < 0) break;
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    return true;
  }
  std::vector<std::string> registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }

  // GetLayout from the root, read back into entries (labels as the bus carries them).
  std::optional<std::pair<uint32_t, Entry>> layout(const std::string& name) {
    std::lock_guard bus_lock(bus_mutex_);
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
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
    }
    return sd_bus_reply_method_return(call, "");
  }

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
          for (char** p = parts; p && *p; ++p) {
            e.shortcut.push_back(*p);
            std::free(*p);
          }
          std::free(parts);
        }
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
      } else {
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
  std::vector<std::string> registered_;
};

Entry menu_item(int32_t id, std::string label, std::vector<std::string> shortcut = {}) {
  Entry e;
  e.id = id;
  e.label = std::move(label);
  e.shortcut = std::move(shortcut);
  return e;
}

// The application menu with Settings… and a File menu holding New Check, a separator, a checked
// item, a disabled one and one whose label holds an underscore.
Entry bar() {
  Entry app = menu_item(1, "Wrenly");
  app.children = {menu_item(2, "Settings…", {"Super", "comma"}), menu_item(3, "About Wrenly")};
  Entry file = menu_item(4, "File");
  Entry separator;
  separator.id = 6;
  separator.separator = true;
  Entry checked = menu_item(7, "Wrap Lines");
  checked.toggle_state = 1;
  Entry disabled = menu_item(8, "Export");
  disabled.enabled = false;
  file.children = {menu_item(5, "New Check", {"Super", "n"}), separator, checked, disabled, menu_item(9, "snake_case")};
  Entry root;
  root.children = {app, file};
  return root;
}

class MenuExportTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  }
  template <class F>
  static bool eventually(F done) {
    for (int i = 0; i < 200; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      if (done()) return true;
    }
    return false;
  }
};

TEST_F(MenuExportTest, TheRegistrarLearnsTheWindowAndTheLayoutReadsBack) {
  Desktop desktop;
  ASSERT_TRUE(desktop.serve_registrar());
  std::vector<int32_t> clicked;
  std::mutex clicked_mutex;
  auto exported = MenuExport::start([&](int32_t id, uint32_t) {
    std::lock_guard lock(clicked_mutex);
    clicked.push_back(id);
  });
  ASSERT_TRUE(exported) << exported.error();
  MenuExport& menu = **exported;
  menu.publish(bar());
  menu.register_window(0x2a00007);
  ASSERT_TRUE(eventually([&] { return !desktop.registered().empty(); }));
  EXPECT_EQ(desktop.registered(), std::vector<std::string>{std::to_string(0x2a00007) + " /MenuBar"});

  auto layout = desktop.layout(menu.bus_name());
  ASSERT_TRUE(layout);
  Entry want = bar();
  want.children[1].children[4].label = "snake__case";  // a single underscore would mark a mnemonic
  EXPECT_EQ(layout->second, want);
  const uint32_t first_revision = layout->first;
  menu.publish(bar());
  EXPECT_GT(desktop.layout(menu.bus_name())->first, first_revision);

  // Clicks on items run them; on a menu, the root or an id the layout lacks, nothing runs.
  for (int32_t id : {5, 4, 0, 77, 2}) desktop.click(menu.bus_name(), id);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(clicked_mutex);
    return clicked.size() >= 2;
  }));
  std::lock_guard lock(clicked_mutex);
  EXPECT_EQ(clicked, (std::vector<int32_t>{5, 2}));
}

TEST_F(MenuExportTest, AWindowIsRegisteredWhenTheRegistrarAppearsLater) {
  auto exported = MenuExport::start([](int32_t, uint32_t) {});
  ASSERT_TRUE(exported);
  (*exported)->register_window(7);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nobody answers yet
  Desktop desktop;
  ASSERT_TRUE(desktop.serve_registrar());
  ASSERT_TRUE(eventually([&] { return !desktop.registered().empty(); }));
  EXPECT_EQ(desktop.registered(), std::vector<std::string>{"7 /MenuBar"});
}

}  // namespace
}  // namespace sys::dbus_menu
