// The adapter on a private session bus: the test plays the bus registry and an assistive client.
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <chrono>
#include <map>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "sys/atspi/atspi.h"
#include "sys/atspi/tree.h"

namespace sys::atspi {
namespace {

using vorn::a11y::Action;
using vorn::a11y::ActionRequest;
using vorn::a11y::Role;

// Builds small accessibility trees and checks what assistive clients would see of them. The bus
// tests go through the AtspiBus fixture, whose registry_ connection answers the adapter's Embed
// call while client_ sends method calls and collects signals. Calls that act on the window come
// back through Heard, which records them for the test to take and compare in order. On the bus, a
// tree reaches the adapter only after a client has asked for a node below the application, so each
// such test first reads a property of node 1. The AtspiTree tests drive Tree directly and need no
// bus.
struct Heard : vorn::a11y::ActivationHandler, vorn::a11y::ActionHandler {
  // The test thread blocks in sd_bus_call while the adapter answers, so the callbacks can run on
  // another thread; the lock keeps them apart from take().
  std::mutex mutex;
  int activations = 0;
  std::vector<ActionRequest> requests;
  void request_initial_tree() override {
    std::lock_guard lock(mutex);
    ++activations;
  }
  void do_action(ActionRequest r) override {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(r));
  }
  std::vector<ActionRequest> take() {
    std::lock_guard lock(mutex);
    // Leaves the list empty, so a second take() returns only what arrived since the first.
    return std::exchange(requests, {});
  }
};

// The defaults matter to the tests: without a label a node's name has to come from its value or
// its children, and without children it is a leaf.
Node node(Role role, std::optional<std::string> label = std::nullopt, std::vector<NodeId> children = {}) {
  Node n;
  n.role = role;
  n.label = std::move(label);
  n.children = std::move(children);
  return n;
}

// A window with a button and a text field of two lines, "ab" and "cde".
vorn::a11y::TreeUpdate window_tree(std::string button_name) {
  // Rectangles are corners (x0, y0, x1, y1), not sizes: the button at 10, 20, 90, 40 is 80 wide
  // and 20 high. Many expected numbers in the tests derive from these boxes, so changing one means
  // recomputing them.
  vorn::a11y::TreeUpdate u;
  u.tree = vorn::a11y::TreeInfo{1, "Vorn", "0.0.1"};
  Node window = node(Role::Window, "Main", {0x10000, 0x20000});
  window.bounds = vorn::a11y::Rect{0, 0, 400, 300};
  Node button = node(Role::Button, button_name);
  button.bounds = vorn::a11y::Rect{10, 20, 90, 40};
  button.add(Action::Click);
  button.add(Action::Focus);
  Node field = node(Role::TextInput, "Name", {0x20001, 0x20002});
  field.bounds = vorn::a11y::Rect{10, 50, 210, 90};
  field.add(Action::Click);
  field.add(Action::ReplaceSelectedText);
  field.add(Action::SetTextSelection);
  // Anchor and focus are equal, so this is a bare caret and no selection. It stands before "d":
  // two characters of the first run plus one of the second make offset 3.
  field.text_selection = vorn::a11y::TextSelection{{0x20002, 1}, {0x20002, 1}};
  Node first = node(Role::TextRun), second = node(Role::TextRun);
  first.bounds = vorn::a11y::Rect{10, 50, 20, 70};
  second.bounds = vorn::a11y::Rect{10, 70, 25, 90};
  first.value = "ab";
  first.character_lengths = {1, 1};
  // Positions count from the run's own left edge: "b" at 5 in a run that starts at x 10 covers x
  // 15 to 20.
  first.character_positions = {0, 5};
  first.character_widths = {5, 5};
  second.value = "cde";
  second.character_lengths = {1, 1, 1};
  second.character_positions = {0, 5, 10};
  second.character_widths = {5, 5, 5};
  // Word starts are character indices within the run, so the second line splits into "c" and "de".
  second.word_starts = {1};
  // The button must stay the second entry, because the event test takes it out as nodes[1].
  u.nodes = {{1, window}, {0x10000, button}, {0x20000, field}, {0x20001, first}, {0x20002, second}};
  u.focus = 0x10000;
  return u;
}

class AtspiBus : public ::testing::Test {
 protected:
  // The order is fixed: the registry must own its name and serve Embed before the adapter is made,
  // or the adapter's registration finds nobody to answer it.
  void SetUp() override {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session || !*session) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    // Makes the session bus double as the accessibility bus, so the adapter meets the test's
    // registry and not the desktop's. It has to be set before the adapter looks for the bus.
    setenv("AT_SPI_BUS_ADDRESS", session, 1);
    ASSERT_GE(sd_bus_open_user(&registry_), 0);
    ASSERT_GE(sd_bus_request_name(registry_, "org.a11y.atspi.Registry", 0), 0);
    // The fixture itself is the user data, which embed() gets back as self. sd-bus keeps a pointer
    // to the table, so kSocket has to be static.
    ASSERT_GE(sd_bus_add_object_vtable(registry_, nullptr, "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Socket",
                                       kSocket, this),
              0);
    ASSERT_GE(sd_bus_open_user(&client_), 0);
    heard_ = std::make_shared<Heard>();
    adapter_ = Adapter::make(heard_, heard_, "wrenly", false);
    ASSERT_TRUE(adapter_);
    // Serve the registry until the application has embedded itself.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Nothing else runs the registry's connection, so Embed is answered only while this loop
    // turns. Each wait lasts at most 50 ms, and the loop gives up after five seconds so that a
    // missing registration cannot hang the run.
    while (embedded_.empty() && std::chrono::steady_clock::now() < until) {
      while (sd_bus_process(registry_, nullptr) > 0) {
      }
      sd_bus_wait(registry_, 50000);
    }
  }
  void TearDown() override {
    // The adapter goes first, while the registry's connection is still open. The null checks below
    // are needed because gtest runs TearDown even when SetUp skipped or failed before opening the
    // buses.
    adapter_.reset();
    if (client_) sd_bus_flush_close_unref(client_);
    if (registry_) sd_bus_flush_close_unref(registry_);
  }

  static int embed(sd_bus_message* m, void* self, sd_bus_error*) {
    const char *name = nullptr, *path = nullptr;
    sd_bus_message_read(m, "(so)", &name, &path);
    // The strings read from the message belong to it, and name is reused for the reply, so both
    // are copied into embedded_ first.
    static_cast<AtspiBus*>(self)->embedded_ = std::string(name) + path;
    ++static_cast<AtspiBus*>(self)->embeds_;
    return sd_bus_reply_method_return(m, "(so)", sd_bus_get_unique_name(sd_bus_message_get_bus(m), &name) >= 0 ? name : "",
                                      "/org/a11y/atspi/accessible/root");
  }
  static constexpr sd_bus_vtable kSocket[] = {
      SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Embed", "(so)", "(so)", embed, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};

  // Object paths carry the id in decimal: 0x10000 becomes /org/a11y/atspi/accessible/65536.
  std::string path(NodeId id) const { return "/org/a11y/atspi/accessible/" + std::to_string(id); }
  // Calls a method of the adapter; the reply (to read and unref), or the error's name.
  std::pair<sd_bus_message*, std::string> call(const std::string& at, const char* iface, const char* member,
                                               const char* types = "", ...) {
    // The variable arguments must match types in number and width, since sd-bus reads them by that
    // signature alone. Surplus arguments are ignored, which lets string_of and boolean pass a and
    // b even with an empty signature.
    sd_bus_message* msg = nullptr;
    sd_bus_message_new_method_call(client_, &msg, adapter_->bus_name().c_str(), at.c_str(), iface, member);
    va_list args;
    va_start(args, types);
    sd_bus_message_appendv(msg, types, args);
    va_end(args);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The timeout is in microseconds, five seconds here. On failure reply stays null and the
    // error's name is copied out before the error is freed; "?" stands in when there is no name.
    const int r = sd_bus_call(client_, msg, 5000000, &error, &reply);
    sd_bus_message_unref(msg);
    std::string err = r < 0 ? std::string(error.name ? error.name : "?") : "";
    sd_bus_error_free(&error);
    return {reply, err};
  }
  std::string string_of(const std::string& at, const char* iface, const char* member, const char* types = "",
                        int32_t a = 0, int32_t b = 0) {
    auto [reply, err] = call(at, iface, member, types, a, b);
    // A failed call becomes text starting with "error ", so a test can expect a particular failure
    // with the same comparison it uses for a value.
    if (!reply) return "error " + err;
    const char* s = nullptr;
    sd_bus_message_read(reply, "s", &s);
    std::string out = s ? s : "";
    sd_bus_message_unref(reply);
    return out;
  }
  std::string property(const std::string& at, const char* iface, const char* name) {
    auto [reply, err] = call(at, "org.freedesktop.DBus.Properties", "Get", "ss", iface, name);
    if (!reply) return "error " + err;
    const char* contents = nullptr;
    char type = 0;
    // Get wraps its value in a variant, so the type inside is looked up before reading. Only
    // strings and 32-bit integers are handled, the latter as decimal text; any other type gives an
    // empty string.
    sd_bus_message_peek_type(reply, &type, &contents);
    std::string out;
    if (contents && std::string(contents) == "s") {
      const char* s = nullptr;
      sd_bus_message_read(reply, "v", "s", &s);
      out = s;
    } else if (contents && std::string(contents) == "i") {
      int32_t i = 0;
      sd_bus_message_read(reply, "v", "i", &i);
      out = std::to_string(i);
    }
    sd_bus_message_unref(reply);
    return out;
  }
  // An error reply counts as false here, so EXPECT_FALSE does not tell a refusal from a failed
  // call.
  bool boolean(const std::string& at, const char* iface, const char* member, const char* types = "", int32_t a = 0,
               int32_t b = 0) {
    auto [reply, err] = call(at, iface, member, types, a, b);
    // sd-bus stores a D-Bus boolean through an int pointer; a bool variable would be too small for
    // it.
    int v = 0;
    if (reply) sd_bus_message_read(reply, "b", &v);
    sd_bus_message_unref(reply);
    return v != 0;
  }

  sd_bus* registry_ = nullptr;
  sd_bus* client_ = nullptr;
  std::shared_ptr<Heard> heard_;
  std::unique_ptr<Adapter> adapter_;
  std::string embedded_;
  int embeds_ = 0;
};

// A second window of the process registers no application of its own: its frame is the
// application's second child, with the application as its parent.
TEST_F(AtspiBus, EveryWindowIsAFrameOfTheOneApplication) {
  auto second = Adapter::make(heard_, heard_, "wrenly quick", false);
  ASSERT_TRUE(second);
  // A wrong second Embed would arrive only after make() returns, so the registry is served for ten
  // more rounds of up to 20 ms each before the count is checked.
  for (int i = 0; i < 10; ++i) {
    while (sd_bus_process(registry_, nullptr) > 0) {
    }
    sd_bus_wait(registry_, 20000);
  }
  EXPECT_EQ(embeds_, 1);
  const std::string root = "/org/a11y/atspi/accessible/root";
  EXPECT_EQ(property(root, "org.a11y.atspi.Accessible", "ChildCount"), "2");
  const auto refs = [&](const std::string& dest, const std::string& at, const char* iface, const char* member,
                        const char* reply_type) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::vector<std::string> out;
    // The three reply shapes need different unwrapping: Parent is a reference inside a variant,
    // GetChildren an array of references, and GetApplication a bare reference with nothing to
    // enter. In all of them the loop below reads pairs until none is left.
    if (std::string(member) == "Get") {
      sd_bus_call_method(client_, dest.c_str(), at.c_str(), "org.freedesktop.DBus.Properties", "Get", &error, &reply,
                         "ss", iface, "Parent");
      if (reply) sd_bus_message_enter_container(reply, 'v', "(so)");
    } else {
      sd_bus_call_method(client_, dest.c_str(), at.c_str(), iface, member, &error, &reply, "");
      if (reply && std::string(reply_type) == "a(so)") sd_bus_message_enter_container(reply, 'a', "(so)");
    }
    const char *name = nullptr, *path = nullptr;
    while (reply && sd_bus_message_read(reply, "(so)", &name, &path) > 0) out.push_back(std::string(name) + path);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return out;
  };
  const std::string first = adapter_->bus_name();
  // A reference is a bus name joined to a path. Both frames are node 1 of their own window, so
  // only the bus name tells them apart.
  EXPECT_EQ(refs(first, root, "org.a11y.atspi.Accessible", "GetChildren", "a(so)"),
            (std::vector<std::string>{first + path(1), second->bus_name() + path(1)}));
  EXPECT_EQ(refs(second->bus_name(), path(1), "org.a11y.atspi.Accessible", "Get", ""),
            std::vector<std::string>{first + root});
  EXPECT_EQ(refs(second->bus_name(), path(1), "org.a11y.atspi.Accessible", "GetApplication", "(so)"),
            std::vector<std::string>{first + root});
  // Destroying a window's adapter must also take its frame out of the application's children.
  second.reset();
  EXPECT_EQ(property(root, "org.a11y.atspi.Accessible", "ChildCount"), "1");
}

TEST_F(AtspiBus, RegistersServesTheTreeAndTurnsCallsIntoRequests) {
  EXPECT_EQ(embedded_, adapter_->bus_name() + "/org/a11y/atspi/accessible/root");
  const std::string root = "/org/a11y/atspi/accessible/root";
  EXPECT_EQ(property(root, "org.a11y.atspi.Application", "ToolkitName"), "Vorn");
  EXPECT_EQ(property(root, "org.a11y.atspi.Application", "Version"), "0.0.1");
  EXPECT_EQ(property(root, "org.a11y.atspi.Accessible", "ChildCount"), "1");
  EXPECT_EQ(heard_->activations, 0) << "the application object alone does not activate";
  adapter_->update_if_active(window_tree("OK"));  // dropped: nobody asked yet
  // The frame answers before any tree has come, with no children. This call is also what triggers
  // the activation, so the same update is accepted when sent again below.
  EXPECT_EQ(property(path(1), "org.a11y.atspi.Accessible", "ChildCount"), "0");
  EXPECT_EQ(heard_->activations, 1) << "the first call below the application asks for the tree";
  adapter_->update_if_active(window_tree("OK"));
  EXPECT_EQ(property(path(1), "org.a11y.atspi.Accessible", "ChildCount"), "2") << "text runs are not children";
  EXPECT_EQ(property(path(0x10000), "org.a11y.atspi.Accessible", "Name"), "OK");
  {
    auto [reply, err] = call(path(0x10000), "org.a11y.atspi.Accessible", "GetRole");
    uint32_t role = 0;
    sd_bus_message_read(reply, "u", &role);
    sd_bus_message_unref(reply);
    EXPECT_EQ(role, role_number(Role::Button));
  }
  {
    auto [reply, err] = call(path(0x10000), "org.a11y.atspi.Component", "GetExtents", "u", 1u);
    int32_t x = 0, y = 0, w = 0, h = 0;
    sd_bus_message_read(reply, "(iiii)", &x, &y, &w, &h);
    sd_bus_message_unref(reply);
    // Width and height are differences of the corners: 90 - 10 = 80 and 40 - 20 = 20.
    EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{10, 20, 80, 20}));
  }
  adapter_->window_origin({100, 200});
  {
    // Coordinate type 0 means the screen and 1 the window. With the origin at 100, 200 the
    // button's corner 10, 20 becomes 110, 220.
    auto [reply, err] = call(path(0x10000), "org.a11y.atspi.Component", "GetExtents", "u", 0u);
    int32_t x = 0, y = 0, w = 0, h = 0;
    sd_bus_message_read(reply, "(iiii)", &x, &y, &w, &h);
    sd_bus_message_unref(reply);
    EXPECT_EQ((std::array<int32_t, 2>{x, y}), (std::array<int32_t, 2>{110, 220})) << "screen adds the window origin";
  }
  EXPECT_EQ(string_of(path(0x10000), "org.a11y.atspi.Action", "GetName", "i", 0), "click");
  EXPECT_TRUE(boolean(path(0x10000), "org.a11y.atspi.Action", "DoAction", "i", 0));
  // This refused call must leave no request behind, or the count of five below would be off.
  EXPECT_FALSE(boolean(path(0x10000), "org.a11y.atspi.Action", "DoAction", "i", 7)) << "an index past the actions";
  EXPECT_TRUE(boolean(path(0x10000), "org.a11y.atspi.Component", "GrabFocus"));
  // A negative end means the end of the text. The two runs join without a separator, so a line
  // break adds no character and "c" is offset 2.
  EXPECT_EQ(string_of(path(0x20000), "org.a11y.atspi.Text", "GetText", "ii", 0, -1), "abcde");
  EXPECT_EQ(string_of(path(0x20000), "org.a11y.atspi.Text", "GetText", "ii", 1, 99), "bcde") << "clamped";
  EXPECT_EQ(property(path(0x20000), "org.a11y.atspi.Text", "CaretOffset"), "3");
  // Offset 99 is clamped to 5, the end of the text, which is index 3 of the second run, one past
  // its last character.
  EXPECT_TRUE(boolean(path(0x20000), "org.a11y.atspi.Text", "SetCaretOffset", "i", 99));
  EXPECT_TRUE(boolean(path(0x20000), "org.a11y.atspi.EditableText", "DeleteText", "ii", 1, 3));
  // Nothing waits here, so each request must have been delivered before its call was answered. The
  // five are one click, one focus, one caret move and two for the deletion.
  const auto requests = heard_->take();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0], (ActionRequest{Action::Click, 0x10000, {}}));
  EXPECT_EQ(requests[1], (ActionRequest{Action::Focus, 0x10000, {}}));
  EXPECT_EQ(requests[2], (ActionRequest{Action::SetTextSelection, 0x20000,
                                        vorn::a11y::TextSelection{{0x20002, 3}, {0x20002, 3}}}));
  // DeleteText first selects characters 1 to 3, then replaces them with nothing. Offset 3 is index
  // 1 of the second run, so the selection spans both runs.
  EXPECT_EQ(requests[3], (ActionRequest{Action::SetTextSelection, 0x20000,
                                        vorn::a11y::TextSelection{{0x20001, 1}, {0x20002, 1}}}));
  EXPECT_EQ(requests[4], (ActionRequest{Action::ReplaceSelectedText, 0x20000, std::string()}));
  EXPECT_EQ(property(path(0x99990000), "org.a11y.atspi.Accessible", "Name"),
            "error org.freedesktop.DBus.Error.UnknownObject");
}

// A hidden window (the Quick card after Escape) kept its buttons showing, so a reader found
// them on the screen after the card had gone.
TEST_F(AtspiBus, NothingOfAHiddenWindowIsShowing) {
  (void)property(path(1), "org.a11y.atspi.Accessible", "ChildCount");  // asks for the tree
  adapter_->update_if_active(window_tree("OK"));
  const auto showing = [&](NodeId id) {
    auto [reply, err] = call(path(id), "org.a11y.atspi.Accessible", "GetState");
    // words points into the reply's own memory, so the bit is worked out before the reply is
    // released. The size check keeps an empty array from being read.
    const uint32_t* words = nullptr;
    size_t bytes = 0;
    sd_bus_message_read_array(reply, 'u', reinterpret_cast<const void**>(&words), &bytes);
    const bool on = bytes >= 4 && (words[0] >> 25 & 1) != 0;  // the showing state
    sd_bus_message_unref(reply);
    return on;
  };
  EXPECT_TRUE(showing(0x10000));
  EXPECT_TRUE(showing(1));
  // No new tree is sent: hiding the window alone must clear the state on the frame and on the
  // nodes inside it, and showing it again must bring the state back.
  adapter_->shown(false);
  EXPECT_FALSE(showing(0x10000));
  EXPECT_FALSE(showing(1));
  adapter_->shown(true);
  EXPECT_TRUE(showing(0x10000));
}

TEST_F(AtspiBus, UpdatesRaiseNameFocusAndChildrenEvents) {
  std::vector<std::string> events;
  // The match has to be in place before the first update, or its signals would be missed. The
  // callback runs only when this thread processes client_, so events needs no lock.
  sd_bus_match_signal(
      client_, nullptr, adapter_->bus_name().c_str(), nullptr, nullptr, nullptr,
      [](sd_bus_message* m, void* out, sd_bus_error*) {
        const char* detail = "";
        int32_t d1 = 0, d2 = 0;
        // Only the first three arguments are read, as the comparison needs no more. A Focus signal
        // has an empty detail, hence the two spaces in "Focus  0".
        sd_bus_message_read(m, "sii", &detail, &d1, &d2);
        static_cast<std::vector<std::string>*>(out)->push_back(std::string(sd_bus_message_get_member(m)) + " " + detail +
                                                                " " + std::to_string(d1) + " " +
                                                                sd_bus_message_get_path(m));
        return 0;
      },
      &events);
  property(path(1), "org.a11y.atspi.Accessible", "Name");  // activates
  adapter_->update_if_active(window_tree("OK"));
  vorn::a11y::TreeUpdate renamed;
  Node button = window_tree("Cancel").nodes[1].second;
  // An update may carry only the nodes that changed; the rest of the tree stays as it was.
  renamed.nodes = {{0x10000, button}};
  renamed.focus = 0x20000;
  adapter_->update_if_active(std::move(renamed));
  adapter_->focus(true);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Stops at the seventh event. If one is missing, the loop ends after five seconds and the
  // comparison below shows which.
  while (events.size() < 7 && std::chrono::steady_clock::now() < until) {
    while (sd_bus_process(client_, nullptr) > 0) {
    }
    sd_bus_wait(client_, 50000);
  }
  const std::string b = path(0x10000), f = path(0x20000);
  // The first two events come from the first tree. The second update gives the name change, then
  // the focus leaving the button before it reaches the field. Activate comes last, from
  // focus(true), and names the window.
  EXPECT_EQ(events, (std::vector<std::string>{"StateChanged focused 1 " + b, "Focus  0 " + b,
                                              "PropertyChange accessible-name 0 " + b, "StateChanged focused 0 " + b,
                                              "StateChanged focused 1 " + f, "Focus  0 " + f, "Activate  0 " + path(1)}));
}

TEST_F(AtspiBus, PointsAndRangesFindNodesAndCharacters) {
  property(path(1), "org.a11y.atspi.Accessible", "Name");  // activates
  adapter_->update_if_active(window_tree("OK"));
  adapter_->window_origin({100, 200});
  const auto at_point = [&](NodeId on, int32_t x, int32_t y, uint32_t coords) {
    auto [reply, err] = call(path(on), "org.a11y.atspi.Component", "GetAccessibleAtPoint", "iiu", x, y, coords);
    const char *name = "", *at = "";
    if (reply) sd_bus_message_read(reply, "(so)", &name, &at);
    std::string out = reply ? at : "error " + err;
    sd_bus_message_unref(reply);
    return out;
  };
  const std::string null_path = "/org/a11y/atspi/null";
  struct PointCase {
    NodeId on;
    int32_t x, y;
    uint32_t coords;
    std::string want;
  };
  // In the third case 15, 25 on the screen is -85, -175 in the window, outside its bounds, and the
  // window still answers with itself. The button, asked about a point outside it, answers with the
  // null path.
  for (const PointCase& c : std::vector<PointCase>{
           {1, 15, 25, 1, path(0x10000)},    // on the button, window coordinates
           {1, 115, 225, 0, path(0x10000)},  // the same point on the screen
           {1, 15, 25, 0, path(1)},          // that screen point lies above the button: the window
           {1, 300, 250, 1, path(1)},        // inside the window, on no child
           {1, 12, 75, 1, path(0x20000)},    // text runs are no objects: the field holds the point
           {0x10000, 300, 250, 1, null_path},  // outside the button
       })
    EXPECT_EQ(at_point(c.on, c.x, c.y, c.coords), c.want) << c.x << "," << c.y << " coords " << c.coords;

  const auto offset_at = [&](int32_t x, int32_t y, uint32_t coords) {
    auto [reply, err] = call(path(0x20000), "org.a11y.atspi.Text", "GetOffsetAtPoint", "iiu", x, y, coords);
    // Starts at -2, so a failed call cannot pass for -1, the answer when no character is hit.
    int32_t o = -2;
    if (reply) sd_bus_message_read(reply, "i", &o);
    sd_bus_message_unref(reply);
    return o;
  };
  // The first line's boxes are x 10 to 15 for "a" and 15 to 20 for "b", so x 16 hits offset 1.
  EXPECT_EQ(offset_at(16, 55, 1), 1) << "b on the first line";
  // Taking off the origin 100, 200 leaves 12, 75, which lies in the box of "c", x 10 to 15 and y
  // 70 to 90.
  EXPECT_EQ(offset_at(112, 275, 0), 2) << "c on the second line, screen coordinates";
  // x 24 would hit "e" on the second line, but y 55 is on the first, which ends at x 20. The
  // nearest character is not chosen.
  EXPECT_EQ(offset_at(24, 55, 1), -1) << "past the first line's last character";
  EXPECT_EQ(offset_at(500, 500, 1), -1);

  const auto range = [&](int32_t a, int32_t b) {
    auto [reply, err] = call(path(0x20000), "org.a11y.atspi.Text", "GetRangeExtents", "iiu", a, b, 1u);
    std::array<int32_t, 4> e{-1, -1, -1, -1};
    if (reply) sd_bus_message_read(reply, "(iiii)", &e[0], &e[1], &e[2], &e[3]);
    sd_bus_message_unref(reply);
    return e;
  };
  // The box joins "b" (15, 50 to 20, 70), "c" (10, 70 to 15, 90) and "d" (15, 70 to 20, 90):
  // corners 10, 50 and 20, 90, so 10 wide and 40 high.
  EXPECT_EQ(range(1, 4), (std::array<int32_t, 4>{10, 50, 10, 40})) << "b, c and d over two lines";
  EXPECT_EQ(range(4, 1), range(1, 4)) << "ends in either order";
  // The end becomes 5, leaving "d" and "e": x 15 to 25 and y 70 to 90.
  EXPECT_EQ(range(3, 99), (std::array<int32_t, 4>{15, 70, 10, 20})) << "clamped to the text";
  EXPECT_EQ(range(2, 2), (std::array<int32_t, 4>{0, 0, 0, 0})) << "an empty range has no box";

  // No run carries attributes: the empty set, over the whole text.
  for (const char* member : {"GetAttributes", "GetAttributeRun"}) {
    // The two members take different arguments, an offset alone or an offset and a flag, but reply
    // in the same shape, so one set of checks serves both.
    auto [reply, err] = member == std::string("GetAttributes")
                            ? call(path(0x20000), "org.a11y.atspi.Text", member, "i", 2)
                            : call(path(0x20000), "org.a11y.atspi.Text", member, "ib", 2, 1);
    ASSERT_TRUE(reply) << member << ": " << err;
    ASSERT_GE(sd_bus_message_enter_container(reply, 'a', "{ss}"), 0);
    EXPECT_EQ(sd_bus_message_at_end(reply, 0), 1) << member;
    // The array must be left before the two offsets after it can be read.
    sd_bus_message_exit_container(reply);
    int32_t start = -1, end = -1;
    sd_bus_message_read(reply, "ii", &start, &end);
    EXPECT_EQ(start, 0) << member;
    EXPECT_EQ(end, 5) << member;
    sd_bus_message_unref(reply);
  }
  auto [defaults, err] = call(path(0x20000), "org.a11y.atspi.Text", "GetDefaultAttributes");
  ASSERT_TRUE(defaults) << err;
  ASSERT_GE(sd_bus_message_enter_container(defaults, 'a', "{ss}"), 0);
  EXPECT_EQ(sd_bus_message_at_end(defaults, 0), 1);
  sd_bus_message_unref(defaults);
}

TEST_F(AtspiBus, NamesComeFromContentAndPlacesCountFromOne) {
  property(path(1), "org.a11y.atspi.Accessible", "Name");  // activates
  vorn::a11y::TreeUpdate u;
  u.tree = vorn::a11y::TreeInfo{1, "Vorn", "0.0.1"};
  // The button has no label of its own, so its name must be built from the labels inside it, in
  // child order with a space between.
  Node button = node(Role::Button, std::nullopt, {0x20000, 0x30000});
  Node ok = node(Role::Label), cancel = node(Role::Label), hello = node(Role::Label);
  ok.value = "OK";
  cancel.value = "Cancel";
  hello.value = "Hello";
  Node heading = node(Role::Heading, "Title");
  // The tree counts level and position from zero and the bus from one, so 1 becomes "2" and 2
  // becomes "3". The set's size is a count and stays 7.
  heading.level = 1;
  heading.position_in_set = 2;
  heading.size_of_set = 7;
  u.nodes = {{1, node(Role::Window, "Main", {0x10000, 0x40000, 0x50000})}, {0x10000, button}, {0x20000, ok},
             {0x30000, cancel}, {0x40000, hello}, {0x50000, heading}};
  adapter_->update_if_active(std::move(u));
  EXPECT_EQ(property(path(0x10000), "org.a11y.atspi.Accessible", "Name"), "OK Cancel");
  EXPECT_EQ(property(path(0x40000), "org.a11y.atspi.Accessible", "Name"), "Hello");
  EXPECT_EQ(property(path(0x50000), "org.a11y.atspi.Accessible", "Name"), "Title");
  auto [reply, err] = call(path(0x50000), "org.a11y.atspi.Accessible", "GetAttributes");
  ASSERT_TRUE(reply) << err;
  std::map<std::string, std::string> attributes;
  sd_bus_message_enter_container(reply, 'a', "{ss}");
  const char *k = nullptr, *v = nullptr;
  while (sd_bus_message_read(reply, "{ss}", &k, &v) > 0) attributes[k] = v;
  sd_bus_message_unref(reply);
  EXPECT_EQ(attributes, (std::map<std::string, std::string>{
                            {"toolkit", "Vorn"}, {"level", "2"}, {"posinset", "3"}, {"setsize", "7"}}));
}

TEST(AtspiTree, ANameFromContentChangesWithTheLabelInside) {
  Tree tree;
  vorn::a11y::TreeUpdate first;
  first.tree = vorn::a11y::TreeInfo{1, "Vorn", "0.0.1"};
  Node label = node(Role::Label);
  label.value = "OK";
  first.nodes = {{1, node(Role::Window, "Main", {0x10000})}, {0x10000, node(Role::Button, std::nullopt, {0x20000})},
                 {0x20000, label}};
  tree.apply(std::move(first));
  EXPECT_EQ(tree.name_of(*tree.find(0x10000)), "OK");
  vorn::a11y::TreeUpdate relabelled;
  label.value = "Done";
  // Only the label is sent, not the button, so the button's new name has to be found by the tree
  // itself.
  relabelled.nodes = {{0x20000, label}};
  relabelled.focus = 1;
  std::vector<std::string> names;
  for (const Event& e : tree.apply(std::move(relabelled)))
    if (e.detail == "accessible-name") names.push_back(std::to_string(e.source) + " " + e.text.value_or("?"));
  // Both names change: the label's own and that of the button named after it, the label's first.
  EXPECT_EQ(names, (std::vector<std::string>{std::to_string(0x20000) + " Done", std::to_string(0x10000) + " Done"}));
}

TEST(AtspiTree, FocusEventsNeverNameTheWindow) {
  Tree tree;
  vorn::a11y::TreeUpdate first = window_tree("OK");
  // Focus on the window's own node stands for focus on nothing inside it.
  first.focus = 1;
  tree.apply(std::move(first));
  const auto focus_events = [&](NodeId focus) {
    vorn::a11y::TreeUpdate u;
    u.focus = focus;
    std::vector<std::string> out;
    for (const Event& e : tree.apply(std::move(u)))
      out.push_back(std::string(e.member) + " " + e.detail + " " + std::to_string(e.detail1) + " " + std::to_string(e.source));
    return out;
  };
  const std::string b = std::to_string(0x10000);
  // Moving from the window to the button raises no "focused 0" for the window; the way back raises
  // only the button's loss.
  EXPECT_EQ(focus_events(0x10000), (std::vector<std::string>{"StateChanged focused 1 " + b, "Focus  0 " + b}))
      << "from nothing to the button";
  EXPECT_EQ(focus_events(1), (std::vector<std::string>{"StateChanged focused 0 " + b})) << "from the button to nothing";
}

TEST(AtspiTree, ATextOffsetsAndExtentsFollowTheRuns) {
  Tree tree;
  tree.apply(window_tree("OK"));
  const auto text = tree.text(0x20000);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "abcde");
  ASSERT_EQ(text->chars.size(), 5u);
  // Offset 3 is "d": the first run takes offsets 0 and 1, so it is index 1 of the second run.
  EXPECT_EQ(text->chars[3].run, 0x20002u);
  EXPECT_EQ(text->chars[3].index, 1u);
  // Text runs are the source of the field's text and are left out of its children.
  EXPECT_EQ(tree.children(0x20000).size(), 0u);
  EXPECT_EQ(tree.index_in_parent(0x20000), 1u);
  // A node that drops out of its parent's children leaves the copy.
  vorn::a11y::TreeUpdate smaller;
  // The window now lists only the button. The field has to go, and its runs with it, although the
  // update names none of them.
  smaller.nodes = {{1, node(Role::Window, "Main", {0x10000})}};
  smaller.focus = 0x10000;
  tree.apply(std::move(smaller));
  EXPECT_EQ(tree.find(0x20000), nullptr);
  EXPECT_EQ(tree.find(0x20001), nullptr);
}

}  // namespace
}  // namespace sys::atspi
