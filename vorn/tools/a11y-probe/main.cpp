// a11y-probe: what an assistive technology sees of a running application, read over the
// desktop's accessibility bus as any client reads it.
//   dump --app NAME [--wait S]      the application's first window as one JSON line, in the keys
//                                   of the accessibility dump; roles by the bus's names, bounds in
//                                   window points. --wait: up to S seconds for the application
//                                   and its tree to appear (default: one look)
//   do --app NAME --key K --action A
//                                   performs the named action of the node keyed K
//   events --app NAME --for S       one JSON line per event the application raises in S seconds
//   roles                           one JSON object: each role's dump name to its bus name
// Any problem: one line on standard error, exit status 2.
#include <atspi/atspi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/help_option.h"
#include "sys/atspi/tree.h"
#include "sys/a11y_model/model.h"

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Ends the process on the spot, so the code after a call may rely on the condition just tested,
// and references still held go with the process.
[[noreturn]] void refuse(const std::string& problem) {
  std::fprintf(stderr, "a11y-probe: %s\n", problem.c_str());
  std::exit(2);
}

// A glib string handed over by the library: copied, then freed.
std::string take(gchar* s) {
  // A std::string may not be built from a null pointer, so a null answer becomes the empty string;
  // g_free accepts null.
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// Clears an error the library set; true when there was one.
bool failed(GError*& error) {
  // The pointer is taken by reference because clearing also sets it back to null: GLib wants a
  // null error on entry, and callers here hand the same variable to the next call.
  if (!error) return false;
  g_clear_error(&error);
  return true;
}

// Filled by parse and read by the commands. A wait of 0 means one look; a listen of 0 is a legal
// request too, which is why parse records separately whether --for was given.
struct Options {
  std::string command, app, key, action;
  double wait = 0, listen = 0;
};

double seconds_of(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Empty text needs its own test, since strtod then leaves end on the terminating zero. "5s"
  // fails because end stops at the s. Writing !(v >= 0) instead of v < 0 also turns away NaN, and
  // the upper limit turns away infinity.
  if (text.empty() || *end || !(v >= 0) || v > 3600) refuse(flag + " " + text + ": not a number of seconds up to 3600");
  return v;
}

constexpr const char* kUsage = "usage: a11y-probe dump|do|events|roles ...";

// Accepts each flag just for the command it belongs to, so --wait with events is refused as
// unknown. A repeated flag overwrites the earlier value, and what is required is checked after the
// whole line has been read.
Options parse(int argc, char** argv) {
  if (argc < 2) refuse(kUsage);
  Options o;
  o.command = argv[1];
  if (o.command != "dump" && o.command != "do" && o.command != "events" && o.command != "roles")
    refuse("unknown command " + o.command + " (dump, do, events or roles)");
  bool listen_given = false;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    // Moves the loop's own index forward, so the value is not read again as a flag. It takes the
    // next argument whatever it looks like, even one that starts with dashes.
    const auto value = [&]() -> std::string {
      if (i + 1 == argc) refuse(flag + " needs a value");
      return argv[++i];
    };
    if (flag == "--app" && o.command != "roles") o.app = value();
    else if (flag == "--wait" && o.command == "dump") o.wait = seconds_of(flag, value());
    else if (flag == "--key" && o.command == "do") o.key = value();
    else if (flag == "--action" && o.command == "do") o.action = value();
    else if (flag == "--for" && o.command == "events") {
      o.listen = seconds_of(flag, value());
      // Lets --for 0 pass the check below, which a test of o.listen against 0 could not tell from
      // a missing flag.
      listen_given = true;
    } else refuse("unknown option " + flag + " for " + o.command);
  }
  // An empty value counts as missing here: --app "" is refused just like no --app.
  if (o.command != "roles" && o.app.empty()) refuse(o.command + " needs --app NAME");
  if (o.command == "do" && (o.key.empty() || o.action.empty())) refuse("do needs --key K and --action A");
  if (o.command == "events" && !listen_given) refuse("events needs --for S");
  return o;
}

// The registered application named `name`, looked for until `deadline`; none when it never
// appears. Properties are read afresh at every call (no cache), so a second look sees changes.
AtspiAccessible* find_app(const std::string& name, Clock::time_point deadline) {
  // Each pass looks first and reads the clock afterwards, so a deadline that has already passed
  // still gets one full look. The pause between passes means the search can overrun the deadline
  // slightly.
  for (;;) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    GError* error = nullptr;
    const int count = desktop ? atspi_accessible_get_child_count(desktop, &error) : 0;
    // Clears the count's error so that the calls in the loop start from null. The failure is not
    // reported; the next pass simply asks again.
    failed(error);
    for (int i = 0; i < count; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
      if (failed(error) || !app) continue;
      if (take(atspi_accessible_get_name(app, &error)) == name && !failed(error)) {
        atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
        // The application carries a reference of its own, which passes to the caller; the
        // desktop's can go before the return.
        g_object_unref(desktop);
        return app;
      }
      g_object_unref(app);
    }
    if (desktop) g_object_unref(desktop);
    if (Clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The application's first window; asking for it is the call that makes the application send its
// tree.
AtspiAccessible* first_window(AtspiAccessible* app) {
  // Gives null both when the call fails and when the application has no child yet, so callers
  // treat the two alike. A window returned is the caller's to unref.
  GError* error = nullptr;
  AtspiAccessible* window = atspi_accessible_get_child_at_index(app, 0, &error);
  if (failed(error)) return nullptr;
  return window;
}

// A failed count reads as no children, so a node that vanishes in the middle of a walk becomes a
// leaf and does not end the walk.
int child_count(AtspiAccessible* node) {
  GError* error = nullptr;
  const int n = atspi_accessible_get_child_count(node, &error);
  return failed(error) ? 0 : n;
}

std::string role_of(AtspiAccessible* node) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(node, &error);
  if (failed(error)) return "unknown";
  return take(atspi_role_get_name(role));
}

// Missing and empty are different answers: no attribute, or a failed call, gives nullopt, while an
// attribute with no text gives an empty string.
std::optional<std::string> attribute(AtspiAccessible* node, const char* name) {
  GError* error = nullptr;
  GHashTable* attributes = atspi_accessible_get_attributes(node, &error);
  if (failed(error) || !attributes) return std::nullopt;
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
  // The text belongs to the table, so it is copied before the table is released on the next line.
  std::optional<std::string> out = value ? std::optional<std::string>(value) : std::nullopt;
  g_hash_table_unref(attributes);
  return out;
}

// The bus's action names in the dump's words; scroll right has none there.
std::optional<std::string> dump_action(const std::string& bus) {
  // A nullopt makes node_json leave the action out; names without a mapping pass through
  // unchanged.
  if (bus == "showMenu") return "context-menu";
  if (bus == "scroll up") return "scroll-up";
  if (bus == "scroll down") return "scroll-down";
  if (bus == "scroll left") return "scroll-left";
  if (bus == "scroll right") return std::nullopt;
  return bus;
}

// Returns the bus's own names, untranslated: node_json maps them for the dump, while act compares
// them as they are. A node without the action interface gives an empty list.
std::vector<std::string> action_names(AtspiAccessible* node) {
  std::vector<std::string> out;
  AtspiAction* action = atspi_accessible_get_action_iface(node);
  if (!action) return out;
  GError* error = nullptr;
  const int n = atspi_action_get_n_actions(action, &error);
  if (!failed(error))
    for (int i = 0; i < n; ++i) {
      std::string name = take(atspi_action_get_action_name(action, i, &error));
      if (!failed(error)) out.push_back(std::move(name));
    }
  g_object_unref(action);
  return out;
}

Json states_of(AtspiAccessible* node) {
  Json out = Json::array();
  AtspiStateSet* set = atspi_accessible_get_state_set(node);
  // Leaves before the tests below, so a node whose states cannot be had lists none and is not
  // reported as disabled.
  if (!set) return out;
  const auto has = [&](AtspiStateType s) { return atspi_state_set_contains(set, s) != FALSE; };
  if (has(ATSPI_STATE_FOCUSED)) out.push_back("focused");
  // The one state told by absence: the bus marks nodes that can be used, the dump those that
  // cannot.
  if (!has(ATSPI_STATE_SENSITIVE)) out.push_back("disabled");
  if (has(ATSPI_STATE_READ_ONLY)) out.push_back("read-only");
  if (has(ATSPI_STATE_INVALID_ENTRY)) out.push_back("invalid");
  if (has(ATSPI_STATE_MODAL)) out.push_back("modal");
  // The checkable, expandable and selectable states decide whether a word is printed at all, so a
  // plain label is not called unchecked. Indeterminate is tested before checked: a box with both
  // reads as mixed.
  if (has(ATSPI_STATE_CHECKABLE))
    out.push_back(has(ATSPI_STATE_INDETERMINATE) ? "mixed" : has(ATSPI_STATE_CHECKED) ? "checked" : "unchecked");
  if (has(ATSPI_STATE_EXPANDABLE)) out.push_back(has(ATSPI_STATE_EXPANDED) ? "expanded" : "collapsed");
  if (has(ATSPI_STATE_SELECTABLE)) out.push_back(has(ATSPI_STATE_SELECTED) ? "selected" : "unselected");
  g_object_unref(set);
  return out;
}

// Builds the node's object depth first, calling itself for each child. Keys keep the order of
// assignment, and apart from the role a key is left out when its value is missing, so a reader
// must not expect a null or an empty list.
Json node_json(AtspiAccessible* node) {
  GError* error = nullptr;
  Json o = Json::object();
  o["role"] = role_of(node);
  if (auto key = attribute(node, "id")) o["key"] = *key;
  if (std::string name = take(atspi_accessible_get_name(node, &error)); !failed(error) && !name.empty()) o["name"] = name;
  if (std::string d = take(atspi_accessible_get_description(node, &error)); !failed(error) && !d.empty())
    o["description"] = d;
  if (AtspiValue* value = atspi_accessible_get_value_iface(node)) {
    const double v = atspi_value_get_current_value(value, &error), lo = atspi_value_get_minimum_value(value, &error),
                 hi = atspi_value_get_maximum_value(value, &error),
                 step = atspi_value_get_minimum_increment(value, &error);
    // The order is current, minimum, maximum, increment: a slider at 30 on 0 to 100 in steps of 5
    // gives [30.0,0.0,100.0,5.0].
    if (!failed(error)) o["range"] = Json::array({v, lo, hi, step});
    g_object_unref(value);
  }
  // Attributes travel as text, so they are turned into numbers here: a posinset of "3" becomes
  // "position":3. Missing or empty text adds no key.
  const auto number = [&](const char* attr, const char* key) {
    const auto text = attribute(node, attr);
    if (text && !text->empty()) o[key] = std::strtoull(text->c_str(), nullptr, 10);
  };
  number("level", "level");
  number("posinset", "position");
  number("setsize", "setSize");
  if (Json states = states_of(node); !states.empty()) o["states"] = std::move(states);
  Json actions = Json::array();
  for (const std::string& name : action_names(node))
    if (auto named = dump_action(name)) actions.push_back(*named);
  if (!actions.empty()) o["actions"] = std::move(actions);
  if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
    AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_WINDOW, &error);
    if (!failed(error) && r) o["bounds"] = Json::array({double(r->x), double(r->y), double(r->width), double(r->height)});
    // Runs whether or not the query succeeded; g_free ignores null.
    g_free(r);
    g_object_unref(component);
  }
  Json children = Json::array();
  const int n = child_count(node);
  for (int i = 0; i < n; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
    // The tree can change between the count and this call, so a child that is gone is skipped and
    // its siblings are still read.
    if (failed(error) || !child) continue;
    children.push_back(node_json(child));
    // Released after the child's whole subtree has been read, so the walk holds one child
    // reference per level.
    g_object_unref(child);
  }
  if (!children.empty()) o["children"] = std::move(children);
  return o;
}

// The window, once it has children or the deadline passes.
AtspiAccessible* window_with_tree(AtspiAccessible* app, Clock::time_point deadline) {
  for (;;) {
    AtspiAccessible* window = first_window(app);
    // A window without children is held back while time remains, as its tree may still be on the
    // way. Once the deadline has passed it is returned as it is, so a dump can show a lone window.
    if (window && (child_count(window) > 0 || Clock::now() >= deadline)) return window;
    // Dropped and asked for again on the next pass, so that each look starts from a fresh answer.
    if (window) g_object_unref(window);
    if (Clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

AtspiAccessible* app_or_refuse(const std::string& name, Clock::time_point deadline) {
  AtspiAccessible* app = find_app(name, deadline);
  if (!app) refuse("no application named " + name + " on the accessibility bus");
  return app;
}

int dump(const Options& o) {
  // One deadline serves both searches. With --wait 3, an application that appears after 2 seconds
  // leaves about 1 second for its tree. The cast goes through a double so that fractions such as
  // 0.5 survive.
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.wait));
  AtspiAccessible* app = app_or_refuse(o.app, deadline);
  AtspiAccessible* window = window_with_tree(app, deadline);
  if (!window) refuse(o.app + " has no window");
  std::printf("%s\n", node_json(window).dump().c_str());
  g_object_unref(window);
  g_object_unref(app);
  return 0;
}

// Searches parents before children and children in order, so of several nodes with the same key
// the first in that order wins. The result carries its own reference, which the caller must
// release.
AtspiAccessible* find_key(AtspiAccessible* node, const std::string& key) {
  // A node without an id compares as nullopt, which equals no string. The added reference makes a
  // match at this level owned in the same way as one found deeper.
  if (attribute(node, "id") == key) return static_cast<AtspiAccessible*>(g_object_ref(node));
  const int n = child_count(node);
  for (int i = 0; i < n; ++i) {
    GError* error = nullptr;
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
    if (failed(error) || !child) continue;
    AtspiAccessible* found = find_key(child, key);
    // Can come before the test of found: even when found is this very child, find_key took a
    // second reference for it.
    g_object_unref(child);
    if (found) return found;
  }
  return nullptr;
}

int act(const Options& o) {
  // An application just started may not have registered or sent its tree yet.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  AtspiAccessible* app = app_or_refuse(o.app, deadline);
  AtspiAccessible* node = nullptr;
  // A window may have some children before the wanted node arrives, so the whole search is
  // repeated on a fresh window until the key turns up or time runs out.
  for (;;) {
    if (AtspiAccessible* window = window_with_tree(app, deadline)) {
      node = find_key(window, o.key);
      g_object_unref(window);
    }
    if (node || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!node) refuse("no node with key " + o.key + " in " + o.app);
  const std::vector<std::string> names = action_names(node);
  // Matching is on the bus's names, so the menu action is asked for as showMenu and not as the
  // context-menu that dump prints. With duplicates the first match wins, because the loop stops
  // once index is set.
  int index = -1;
  for (size_t i = 0; i < names.size() && index < 0; ++i)
    if (names[i] == o.action) index = int(i);
  if (index < 0) {
    std::string offered;
    for (const std::string& n : names) offered += (offered.empty() ? "" : ", ") + n;
    refuse("node " + o.key + " offers no action " + o.action + " (offers: " + (offered.empty() ? "none" : offered) + ")");
  }
  AtspiAction* action = atspi_accessible_get_action_iface(node);
  GError* error = nullptr;
  const gboolean done = atspi_action_do_action(action, index, &error);
  // An error on the call and a plain false from the application are reported alike.
  if (failed(error) || !done) refuse("the application refused " + o.action + " on " + o.key);
  g_object_unref(action);
  g_object_unref(node);
  g_object_unref(app);
  return 0;
}

// Lives on the stack of events and is reached from on_event through a bare pointer, so the
// listener must be deregistered before that function returns.
struct Listening {
  std::string bus_name;
};

void on_event(AtspiEvent* event, void* data) {
  const auto* listening = static_cast<const Listening*>(data);
  AtspiObject* source = event->source ? ATSPI_OBJECT(event->source) : nullptr;
  // Registration is by event type and not by application, so events from the whole desktop arrive
  // here; comparing bus names keeps those of the chosen one.
  if (source && source->app && source->app->bus_name && listening->bus_name == source->app->bus_name) {
    Json line = Json::object();
    line["type"] = event->type ? event->type : "";
    const auto key = attribute(event->source, "id");
    // A source without an id is written as null, so every line has the same keys.
    line["source"] = key ? Json(*key) : Json(nullptr);
    line["role"] = role_of(event->source);
    line["detail1"] = event->detail1;
    line["detail2"] = event->detail2;
    std::printf("%s\n", line.dump().c_str());
    // Pushes each line out as it happens; a reader on a pipe would otherwise wait for the buffer
    // to fill.
    std::fflush(stdout);
  }
  // The callback owns the event, so it is freed outside the test, for the events passed over as
  // well.
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

int events(const Options& o) {
  AtspiAccessible* app = app_or_refuse(o.app, Clock::now() + std::chrono::seconds(5));
  Listening listening{ATSPI_OBJECT(app)->app->bus_name ? ATSPI_OBJECT(app)->app->bus_name : ""};
  // An application raises events only once a client has asked below it.
  if (AtspiAccessible* window = first_window(app)) g_object_unref(window);
  AtspiEventListener* listener = atspi_event_listener_new(on_event, &listening, nullptr);
  // Each entry is a bare class with no detail, so it covers all events of that class.
  static constexpr const char* kTypes[] = {"object:", "focus:", "window:"};
  for (const char* type : kTypes) {
    GError* error = nullptr;
    if (!atspi_event_listener_register(listener, type, &error) || failed(error))
      refuse(std::string("cannot listen for ") + type + " events");
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Milliseconds: 1.5 seconds becomes 1500, and the 3600 that parse allows becomes 3,600,000, well
  // within a guint. The timer fires once, and quitting the loop is what ends the listening.
  g_timeout_add(guint(o.listen * 1000), [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  // The library raises events of its own while it shuts down (objects going defunct); they must
  // not reach a listener whose state is gone.
  for (const char* type : kTypes) atspi_event_listener_deregister(listener, type, nullptr);
  g_object_unref(listener);
  g_object_unref(app);
  return 0;
}

int roles() {
  Json out = Json::object();
  // Walks the roles by number, which relies on their values running from 0 to kRoleCount - 1
  // without gaps.
  for (size_t r = 0; r < vorn::a11y::kRoleCount; ++r) {
    const auto role = vorn::a11y::Role(r);
    out[std::string(vorn::a11y::role_name(role))] = take(atspi_role_get_name(AtspiRole(sys::atspi::role_number(role))));
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  const Options options = parse(argc, argv);
  // Answered before atspi_init, so the role table can be printed where no accessibility bus is
  // running.
  if (options.command == "roles") return roles();
  // 0 means started and 1 means already initialised; anything above is a failure.
  if (atspi_init() > 1) refuse("cannot reach the accessibility bus");
  // parse lets no other command through, so the last branch can be events alone.
  const int status = options.command == "dump" ? dump(options) : options.command == "do" ? act(options) : events(options);
  atspi_exit();
  return status;
}
