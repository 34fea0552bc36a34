// The exported menu on a private session bus: the test plays the desktop, serving the menu
// registrar and reading the layout and sending clicks as a global menu does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/dbus_menu/menu_export.h"
#include "sys/dbus_menu/tests/desktop.h"

namespace sys::dbus_menu {
namespace {

using test::Desktop;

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
  app.children = {menu_item(2, "Settings…", {"Control", "comma"}), menu_item(3, "About Wrenly")};
  Entry file = menu_item(4, "File");
  Entry separator;
  separator.id = 6;
  separator.separator = true;
  Entry checked = menu_item(7, "Wrap Lines");
  checked.toggle_state = 1;
  Entry disabled = menu_item(8, "Export");
  disabled.enabled = false;
  file.children = {menu_item(5, "New Check", {"Control", "n"}), separator, checked, disabled, menu_item(9, "snake_case")};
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
