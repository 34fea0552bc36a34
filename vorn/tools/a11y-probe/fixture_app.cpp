// a11y-fixture: a small known tree served on the accessibility bus by the adapter, for checking
// a11y-probe without a whole application. It answers requests the way a window would: a click
// toggles the check box, a focus request moves focus, and every request is printed.
//   a11y-fixture --dump        prints the tree's accessibility dump (one JSON line) and exits
//   a11y-fixture --for S       serves it for S seconds as the application "Fixture"
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "sys/atspi/atspi.h"
#include "sys/a11y_model/dump.h"
#include "sys/a11y_model/model.h"

namespace {

using vorn::a11y::Action;
using vorn::a11y::Node;
using vorn::a11y::NodeId;
using vorn::a11y::Rect;
using vorn::a11y::Role;

constexpr NodeId kWindow = 1, kOk = 0x10000, kOkLabel = 0x20000, kAgree = 0x30000, kList = 0x40000, kRow = 0x50000;

// The window's state: whether the box is checked and which node holds focus.
struct FixtureState {
  bool agreed = false;
  NodeId focus = kWindow;
};

Node fixture_node(Role role, Rect bounds, std::optional<std::string> key, std::vector<NodeId> children = {}) {
  Node n;
  n.role = role;
  n.bounds = bounds;
  n.key = std::move(key);
  n.children = std::move(children);
  return n;
}

// The whole tree; `tree_facts` marks a first update.
vorn::a11y::TreeUpdate fixture_tree(const FixtureState& s, bool tree_facts) {
  vorn::a11y::TreeUpdate u;
  if (tree_facts) u.tree = vorn::a11y::TreeInfo{kWindow, "Vorn", "0.0.1"};
  Node window = fixture_node(Role::Window, {0, 0, 320, 240}, std::nullopt, {kOk, kAgree, kList});
  window.label = "Fixture";
  Node ok = fixture_node(Role::Button, {10.25, 10, 90.25, 42.5}, "ok", {kOkLabel});
  ok.add(Action::Click);
  ok.add(Action::Focus);
  ok.description = "Accept and close";
  Node ok_label = fixture_node(Role::Label, {20, 18, 50, 34}, std::nullopt);
  ok_label.value = "OK";
  Node agree = fixture_node(Role::CheckBox, {10, 50, 150, 70}, "agree");
  agree.label = "I agree";
  agree.toggled = s.agreed ? vorn::a11y::Toggled::True : vorn::a11y::Toggled::False;
  agree.add(Action::Click);
  agree.add(Action::Focus);
  Node list = fixture_node(Role::ScrollView, {0, 80, 320, 240}, "list", {kRow});
  list.add(Action::ScrollUp);
  list.add(Action::ScrollDown);
  list.add(Action::ScrollRight);
  Node row = fixture_node(Role::ListItem, {0, 80, 320, 100}, "row");
  row.label = "First row";
  row.position_in_set = 0;
  row.size_of_set = 40;
  u.nodes = {{kWindow, window}, {kOk, ok}, {kOkLabel, ok_label}, {kAgree, agree}, {kList, list}, {kRow, row}};
  u.focus = s.focus;
  return u;
}

// What the bus thread hands over: activation and requests, taken on the main thread.
struct FixtureInbox : vorn::a11y::ActivationHandler, vorn::a11y::ActionHandler {
  std::mutex mutex;
  std::condition_variable arrived;
  bool activate = false;
  std::deque<vorn::a11y::ActionRequest> requests;
  void request_initial_tree() override {
    {
      std::lock_guard lock(mutex);
      activate = true;
    }
    arrived.notify_one();
  }
  void do_action(vorn::a11y::ActionRequest r) override {
    {
      std::lock_guard lock(mutex);
      requests.push_back(std::move(r));
    }
    arrived.notify_one();
  }
};

int serve(double seconds) {
  auto inbox = std::make_shared<FixtureInbox>();
  std::unique_ptr<sys::atspi::Adapter> adapter = sys::atspi::Adapter::make(inbox, inbox, "Fixture", true);
  if (!adapter) {
    std::fprintf(stderr, "a11y-fixture: no accessibility bus\n");
    return 2;
  }
  FixtureState state;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(seconds));
  std::unique_lock lock(inbox->mutex);
  while (inbox->arrived.wait_until(lock, until, [&] { return inbox->activate || !inbox->requests.empty(); })) {
    const bool activate = std::exchange(inbox->activate, false);
    std::deque<vorn::a11y::ActionRequest> requests = std::exchange(inbox->requests, {});
    lock.unlock();
    if (activate) adapter->update_if_active(fixture_tree(state, true));
    for (const auto& r : requests) {
      const std::string_view name = vorn::a11y::action_name(r.action);
      std::printf("request %.*s on %llx\n", int(name.size()), name.data(), static_cast<unsigned long long>(r.target));
      std::fflush(stdout);
      if (r.action == Action::Click && r.target == kAgree) state.agreed = !state.agreed;
      if (r.action == Action::Focus) state.focus = r.target;
      vorn::a11y::TreeUpdate changed = fixture_tree(state, false);
      std::erase_if(changed.nodes, [&](const auto& entry) { return entry.first != r.target; });
      adapter->update_if_active(std::move(changed));
    }
    lock.lock();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 2 && mode == "--dump") {
    std::printf("%s\n", vorn::a11y::dump::json(fixture_tree(FixtureState{}, true)).dump().c_str());
    return 0;
  }
  if (argc == 3 && mode == "--for") return serve(std::strtod(argv[2], nullptr));
  std::fprintf(stderr, "a11y-fixture: usage: a11y-fixture --dump | --for S\n");
  return 2;
}
