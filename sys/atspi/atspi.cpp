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

#include "sys/atspi/methods.h"

namespace sys::atspi {

using vorn::a11y::Action;
using vorn::a11y::Role;

namespace {

// The node a path names: the application, a node, or none for a path that is neither.
std::optional<NodeId> id_of(std::string_view path) {
  const std::string_view prefix = kPrefix;
  // The prefix must be followed by a slash and at least one more character, so neither the bare
  // prefix nor a longer word that merely begins with it names an object.
  if (!path.starts_with(kPrefix) || path.size() <= prefix.size() + 1 || path[prefix.size()] != '/') return std::nullopt;
  const std::string_view rest = path.substr(prefix.size() + 1);
  if (rest == "root") return kApp;
  NodeId id = 0;
  for (const char c : rest) {
    // The bound is tested before multiplying: an id of at most (max - 9) / 10 still fits after
    // times ten plus nine, so an overlong number is refused instead of wrapping round to another
    // node. "12" gives 1, then 1 * 10 + 2 = 12.
    if (c < '0' || c > '9' || id > (std::numeric_limits<NodeId>::max() - 9) / 10) return std::nullopt;
    id = id * 10 + NodeId(c - '0');
  }
  // The application answers only to "root"; its id written in digits is refused.
  return id == kApp ? std::nullopt : std::optional(id);
}

// The process's windows on the bus, by the unique names of their adapters in the order they were
// made. The first stands for the application (one application however many windows the
// process shows), and every window's frame is a child of its root.
struct Frames {
  // Guards names, which the process's adapters share. Handlers reach it through windows() while
  // they hold their adapter's own mutex, so code holding this one must not go on to take an
  // adapter's mutex.
  std::mutex mutex;
  std::vector<std::string> names;
};
Frames& frames() {
  static Frames f;
  return f;
}

}  // namespace

// Returns a copy, so the caller can walk the names after the lock is released while other windows
// come and go.
std::vector<std::string> Adapter::Impl::windows() {
  std::lock_guard lock(frames().mutex);
  return frames().names;
}

// Derives the list from the node's current content, so it can change with a tree update. The
// entries are string literals and outlive the node. EditableText is offered only together with
// Text.
std::vector<const char*> Adapter::Impl::interfaces(NodeId id, const Node& n) const {
  std::vector<const char*> out{"org.a11y.atspi.Accessible", "org.a11y.atspi.Component"};
  if (!named_actions(n).empty()) out.push_back("org.a11y.atspi.Action");
  if (tree.text(id)) {
    out.push_back("org.a11y.atspi.Text");
    if (n.has(Action::ReplaceSelectedText)) out.push_back("org.a11y.atspi.EditableText");
  }
  if (n.numeric_value) out.push_back("org.a11y.atspi.Value");
  // Only the low 16 bits of the id are compared: a link with id 0x18000 passes, one with id
  // 0x17fff does not.
  if (n.role == Role::Link && (id & 0xffff) >= 0x8000) out.push_back("org.a11y.atspi.Hyperlink");
  return out;
}

// Turns a client's character offset into a run and an index within it. Offsets outside the text
// are clamped: with five characters, 9 becomes 5, which is the place just after the last
// character, given as the last run with its index plus one. An empty text has no position.
std::optional<vorn::a11y::TextPosition> Adapter::Impl::position_at(const Text& t, int32_t offset) const {
  if (t.chars.empty()) return std::nullopt;
  const size_t at = size_t(std::clamp<int64_t>(offset, 0, int64_t(t.chars.size())));
  if (at < t.chars.size()) return vorn::a11y::TextPosition{t.chars[at].run, t.chars[at].index};
  return vorn::a11y::TextPosition{t.chars.back().run, t.chars.back().index + 1};
}

// The run's box gives the top, bottom and left edge; the character's own position and width are
// added to that left edge. There is no box when the run has no extents or its position and width
// lists do not reach the character.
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

// Goes depth first and asks the children before the node's own box, so a child that sticks out of
// its parent is still found. Left and top edges count as inside, right and bottom do not, so of
// two boxes meeting at x = 10 only the right one holds that point.
std::optional<NodeId> Adapter::Impl::node_at(NodeId id, double x, double y) const {
  const auto holds = [&](NodeId n) {
    const auto box = tree.extents(n);
    return box && x >= box->x0 && y >= box->y0 && x < box->x1 && y < box->y1;
  };
  // Later children are drawn over earlier ones, so they are asked first.
  const std::vector<NodeId> kids = tree.children(id);
  for (auto child = kids.rbegin(); child != kids.rend(); ++child)
    if (const auto inner = node_at(*child, x, y)) return inner;
  // Node 1 answers for any point its descendants do not claim, even one outside its box; other
  // nodes must hold the point themselves.
  if (id == 1 || holds(id)) return id;
  return std::nullopt;
}

// The way back from position_at. A position past a run's last character maps to the offset after
// it: if a run fills offsets 0 to 2 with indices 0 to 2, index 3 gives offset 3, which is also
// where the next run starts. A position in a run the text does not contain gives 0.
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

namespace {

// Every method of every interface, in one table built once.
std::vector<Method> all_methods() {
  std::vector<Method> all;
  for (const std::span<const Method> table :
       {properties_methods(), introspectable_methods(), application_methods(), accessible_methods(),
        component_methods(), action_methods(), value_methods(), text_methods(), hyperlink_methods()})
    all.insert(all.end(), table.begin(), table.end());
  return all;
}

// The table is built on the first call and then kept, so the returned pointer stays valid. If two
// rows had the same interface and member, the earlier one would win.
const Method* find_method(std::string_view iface, std::string_view member) {
  static const std::vector<Method> kAll = all_methods();
  for (const Method& m : kAll)
    if (m.interface == iface && m.member == member) return &m;
  return nullptr;
}

}  // namespace

// Runs on the adapter's thread, from sd_bus_process by way of on_message. Returning 0 tells the
// bus library that the message was not handled here.
int Adapter::Impl::handle(sd_bus_message* m) {
  const char* path_c = sd_bus_message_get_path(m);
  const char* iface_c = sd_bus_message_get_interface(m);
  const char* member_c = sd_bus_message_get_member(m);
  if (!path_c || !member_c) return 0;
  const std::optional<NodeId> target = id_of(path_c);
  if (!target) return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownObject", "No such object");
  const NodeId id = *target;
  std::unique_lock lock(mutex);
  // A client's first call below the application asks the window for its tree.
  if (id != kApp && !activated) {
    // Set before the request goes out, because update_if_active drops updates until it is true and
    // would lose the very tree being asked for. The mutex is released for the call, since a
    // handler that delivers its tree at once would otherwise block on it.
    activated = true;
    lock.unlock();
    activation->request_initial_tree();
    lock.lock();
  }
  Node placeholder;  // the window before its first tree arrives, and the application
  placeholder.role = Role::Window;
  // Looked up only after the lock is taken again, so a tree that arrived meanwhile is used. The
  // pointer leads into the tree and holds only while the mutex does.
  const Node* found = id == kApp ? &placeholder : tree.find(id);
  if (!found && id == 1 && tree.empty()) found = &placeholder;
  if (!found) return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownObject", "No such object");
  // The call carries the lock by reference so that request() can release it. After that a handler
  // must not read the node again, as an update may replace it.
  Call call{*this, m, id, *found, member_c, lock};
  const Method* method = find_method(iface_c ? iface_c : "", member_c);
  return method ? method->handler(call) : call.unknown();
}

// Sends the event body in its fixed order: detail string, two integers, one variant, then an empty
// property dictionary. The variant holds the child reference if there is one, else the text, else
// the integer 0.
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
  // No cookie is asked for, so no reply is expected. The library keeps its own reference while the
  // message is queued, and ours is dropped next.
  sd_bus_send(bus, signal, nullptr);
  sd_bus_message_unref(signal);
}

// Each round answers waiting messages, sends queued events and then sleeps until the bus or
// wake_fd has something.
void Adapter::Impl::run() {
  while (!stop.load()) {
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    std::vector<Event> events;
    {
      std::lock_guard lock(mutex);
      // Takes the whole queue in one step, so the events are sent without holding the mutex and
      // the window's thread can go on queueing.
      events.swap(pending);
    }
    for (const Event& e : events) emit(e);
    if (!events.empty()) sd_bus_flush(bus);
    pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0}, {wake_fd, POLLIN, 0}};
    uint64_t until = 0;
    int timeout = -1;
    // The library gives an absolute monotonic time in microseconds, while poll wants milliseconds
    // from now. Rounding up avoids waking just too early and spinning: 1500 microseconds become 2
    // ms. The wait is capped at one second; without a deadline it stays -1 and lasts until a
    // descriptor is ready.
    if (sd_bus_get_timeout(bus, &until) > 0 && until != UINT64_MAX) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const uint64_t now_us = uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
      timeout = until > now_us ? int(std::min<uint64_t>((until - now_us + 999) / 1000, 1000)) : 0;
    }
    if (fds[0].fd < 0) break;
    if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
      uint64_t drained = 0;
      // Reading resets the counter, so several wakes merge into one round. A wake that comes after
      // the queue was taken leaves the counter set, and poll returns at once instead of missing
      // it.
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

// Takes the registry's answer to Embed, which names the application's parent. The strings belong
// to the message and are copied before it goes. On an error the parent stays as make set it.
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
  // The address points into the reply, so it is copied before the reply is released below.
  if (r >= 0 && sd_bus_message_read(reply, "s", &address) >= 0 && address && *address) out = address;
  else why = std::string("the session bus gives no accessibility bus: ") + (error.message ? error.message : std::strerror(-r));
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(session);
  return out;
}

}  // namespace

// Each step runs only if the one before succeeded, so r holds the first failure and a single check
// below handles them all.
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
  // The library keeps the bare Impl pointer. It stays good because the Impl lives on the heap and
  // moving its unique_ptr into the Adapter does not move the object.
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
  // Must exist before the thread starts, since run polls it. From the start of the thread the
  // connection is used by that thread alone until it is joined.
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
  // The flag goes first and the wake second, or the thread could wake, see no stop and sleep
  // again. Only after the join may the connection and the descriptor be closed, because the loop
  // uses both.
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
    // The tree changes and its events are queued under one lock, so events keep the order of the
    // updates that caused them.
    std::vector<Event> events = impl_->tree.apply(std::move(update));
    impl_->pending.insert(impl_->pending.end(), events.begin(), events.end());
  }
  impl_->wake();
}

void Adapter::focus(bool focused) {
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->activated) return;
    // Sent from node 1 as org.a11y.atspi.Event.Window with member Activate or Deactivate; with
    // neither child nor text, emit fills the variant with 0.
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
    // Stored even before activation, so a client that comes later finds the right state; only the
    // event is left out.
    impl_->shown = shown;
    if (!impl_->activated) return;
    // The frame says so; a reader asks its descendants' states again when it walks them.
    impl_->pending.push_back({"Object", "StateChanged", "showing", shown ? 1 : 0, 0, 1, {}, {}});
  }
  impl_->wake();
}

std::string Adapter::bus_name() const { return impl_->unique_name; }

}  // namespace sys::atspi
