// quick-probe: the Quick card's model and the main model driven by hot-key presses and card keys
// on virtual time, printing one JSON line per change.
//
//   quick-probe --desktop fake|x11 [--press T]… [--key T:NAME]… [--until T]
//
// Presses and keys happen at virtual time T (seconds, increasing order not needed). After each,
// the probe waits up to 5 s of wall time for the workers it started, then runs the card's
// progress clock on virtual time until the next event or --until (default: 3 s past the last
// event). Lines, four decimals:
//   {"t":0.2500,"request":1,"state":"checking","progress":0.0000,"app":"Mail","bytes":160,"left":null}
//   {"t":1.0000,"pasted":true,"restored":true}
//   {"t":0.2500,"stored":1}
// The review service is the canned one unless WRENLY_SERVER is set. With --desktop fake, "Mail"
// is in front with the sample letter selected and fetches a paste after 0.2 s. With --desktop
// x11 the X11 desktop of DISPLAY is used, the probe grabs alt+shift+k on it, and time is the
// wall clock since the start: each real press of the chord is a press at its moment.
// Key names: return, escape, tab, a single character, or cmd+ and a character.
// Any problem: one line on standard error, exit status 2.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <poll.h>
#include <xcb/xcb.h>

#include "base/src/help_option.h"
#include "base/src/quoted.h"
#include "sys/accessibility/accessibility.h"
#include "sys/hotkeys/root_grabs.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/demo.h"
#include "wrenly-app/src/grab.h"
#include "wrenly-app/src/grab_fake.h"
#include "wrenly-app/src/http.h"
#include "wrenly-app/src/json_out.h"
#include "wrenly-app/src/quick.h"

namespace {

using namespace std::chrono_literals;
using namespace wrenly_app;
using vorn::edit::keys::KeyEvent;
using vorn::el::tx::Tx;

[[noreturn]] void refuse(const std::string& problem) {
  std::fprintf(stderr, "quick-probe: %s\n", vorn::terminal_safe(problem).c_str());
  std::exit(2);
}

double seconds_of(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || !end || *end != 0 || !std::isfinite(value) || value < 0 || value > 3600) {
    refuse(option + " " + text + ": not a time in seconds from 0 to 3600");
  }
  return value;
}

std::optional<KeyEvent> key_named(const std::string& name) {
  namespace key = vorn::edit::keys::key;
  if (name == "return" || name == "enter") return KeyEvent{key::Enter{}};
  if (name == "escape" || name == "esc") return KeyEvent{key::Escape{}};
  if (name == "tab") return KeyEvent{key::Tab{}};
  if (name.size() == 5 && name.rfind("cmd+", 0) == 0 && name[4] > ' ' && name[4] < 127) {
    return KeyEvent::command(static_cast<char32_t>(name[4] >= 'A' && name[4] <= 'Z' ? name[4] - 'A' + 'a' : name[4]));
  }
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return KeyEvent::text(name);
  return std::nullopt;
}

struct Event {
  double t = 0;
  std::optional<KeyEvent> key;  // none: a hot-key press
  size_t order = 0;
};

// Threads the model starts, counted so the probe can wait for them.
std::atomic<int> running_workers{0};
bool counted_spawn(std::function<void()> work) {
  running_workers.fetch_add(1);
  const bool started = quick::spawn_thread([work = std::move(work)] {
    work();
    running_workers.fetch_sub(1);
  });
  if (!started) running_workers.fetch_sub(1);
  return started;
}

// Passes everything to `inner` and keeps each paste-back's answer for printing.
class PasteRecorder : public grab::Desktop {
 public:
  explicit PasteRecorder(std::shared_ptr<grab::Desktop> inner) : inner_(std::move(inner)) {}
  std::optional<grab::FrontApp> front_app() override { return inner_->front_app(); }
  bool trusted() override { return inner_->trusted(); }
  std::optional<grab::Grab> selection(const std::optional<grab::FrontApp>& front) override {
    return inner_->selection(front);
  }
  grab::Pasted replace(const grab::Grab& grab, std::string_view text) override {
    const grab::Pasted pasted = inner_->replace(grab, text);
    std::lock_guard lock(mutex_);
    answers_.push_back(pasted);
    return pasted;
  }
  std::vector<grab::Pasted> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(answers_, {});
  }

 private:
  std::shared_ptr<grab::Desktop> inner_;
  std::mutex mutex_;
  std::vector<grab::Pasted> answers_;
};

const char* state_name(const quick::State& state) {
  static constexpr const char* kNames[] = {"no-selection", "needs-permission", "checking", "ready", "failed"};
  return kNames[state.index()];
}

std::string card_line(double t, const quick::Quick& card) {
  std::string app = "null";
  if (card.grab) {
    app.clear();
    wrenly_app::json_out::string(app, card.grab->app);
  }
  const size_t bytes = card.grab ? card.grab->text.size() : 0;
  const std::string left = card.account ? std::to_string(card.account->remaining) : "null";
  return fmt::format(R"({{"t":{:.4f},"request":{},"state":"{}","progress":{:.4f},"app":{},"bytes":{},"left":{}}})", t,
                     card.request, state_name(card.state), card.progress, app, bytes, left);
}

}  // namespace

constexpr const char* kUsage = "usage: quick-probe --desktop fake|x11 [--press T]... [--key T:NAME]... [--until T]";

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  std::optional<std::string> desktop_name;
  std::vector<Event> events;
  std::optional<double> until;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option != "--desktop" && option != "--press" && option != "--key" && option != "--until") {
      refuse("unknown option " + option);
    }
    if (i + 1 == argc) refuse(option + " needs a value");
    const std::string value = argv[++i];
    if (option == "--desktop") {
      if (value != "fake" && value != "x11") refuse("--desktop " + value + ": not fake or x11");
      desktop_name = value;
    } else if (option == "--press") {
      events.push_back({seconds_of(option, value), std::nullopt, events.size()});
    } else if (option == "--key") {
      const size_t colon = value.find(':');
      if (colon == std::string::npos) refuse("--key " + value + ": not T:NAME");
      std::optional<KeyEvent> key = key_named(value.substr(colon + 1));
      if (!key) refuse("--key " + value + ": unknown key name");
      events.push_back({seconds_of(option, value.substr(0, colon)), std::move(key), events.size()});
    } else {
      until = seconds_of(option, value);
    }
  }
  if (!desktop_name) refuse("--desktop fake|x11 is required");
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
  const double end = until.value_or(events.empty() ? 3.0 : events.back().t + 3.0);

  // The world the presses see.
  sys::accessibility::set_trusted(true);
  const bool real = *desktop_name == "x11";
  std::shared_ptr<grab::Desktop> inner;
  xcb_connection_t* keys = nullptr;
  std::unique_ptr<sys::hotkeys::RootGrabs> grabs;
  if (real) {
    if (!grab::open_x11_session()) refuse("--desktop x11: no X11 display");
    inner = grab::x11();
    keys = xcb_connect(nullptr, nullptr);
    if (!keys || xcb_connection_has_error(keys)) refuse("--desktop x11: no X11 display");
    grabs = std::make_unique<sys::hotkeys::RootGrabs>(keys);
    sys::hotkeys::Mods mods;
    mods.alt = mods.shift = true;
    if (auto grabbed = grabs->grab(1, 'k', mods); !grabbed) {
      refuse(grabbed.error().kind == sys::hotkeys::GrabError::Kind::Taken ? "alt+shift+k is taken by another client"
                                                                          : "alt+shift+k cannot be grabbed");
    }
    xcb_flush(keys);
  } else {
    auto world = grab::fake::mail_with(demo::letter(demo::Letter::Draft));
    world->fetch_after = 0.2;
    inner = std::make_shared<grab::fake::Desktop>(world, true);
  }
  auto desktop = std::make_shared<PasteRecorder>(inner);
  grab::install(desktop);
  quick::SPAWN.store(counted_spawn);

  App main;
  main.store = store::Store::in_memory();
  if (std::getenv("WRENLY_SERVER")) main.backend = std::make_shared<const api::Http>(api::server_url(), main.store.install_id);
  else main.backend = std::make_shared<const demo::Canned>();
  quick::Quick card;
  auto main_record = std::make_shared<vorn::app::Shared<App>>();
  auto card_record = std::make_shared<vorn::app::Shared<quick::Quick>>();
  HANDLE.set(vorn::app::AppHandle<App>(main_record));
  quick::QUICK.set(vorn::app::AppHandle<quick::Quick>(card_record));

  std::string last_card = card_line(0, card);
  size_t last_stored = 0;
  double now = 0;
  const auto print_changes = [&] {
    std::string line = card_line(now, card);
    // Compare without the time.
    if (line.substr(line.find(',')) != last_card.substr(last_card.find(','))) {
      std::printf("%s\n", line.c_str());
      last_card = line;
    }
  };
  const auto drain_all = [&] {
    card_record->drain([&](vorn::app::Update<quick::Quick>& update) {
      Tx tx;
      const bool changed = update(card, tx);
      print_changes();
      return changed;
    });
    main_record->drain([&](vorn::app::Update<App>& update) {
      Tx tx;
      const bool changed = update(main, tx);
      if (main.store.checks.size() != last_stored) {
        last_stored = main.store.checks.size();
        std::printf("{\"t\":%.4f,\"stored\":%zu}\n", now, last_stored);
      }
      return changed;
    });
  };
  const auto settle = [&] {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (running_workers.load() > 0 && std::chrono::steady_clock::now() < deadline) {
      drain_all();
      std::this_thread::sleep_for(1ms);
    }
    drain_all();
    for (const grab::Pasted& pasted : desktop->take()) {
      std::printf("{\"t\":%.4f,\"pasted\":%s,\"restored\":%s}\n", now, pasted.pasted ? "true" : "false",
                  pasted.restored ? "true" : "false");
    }
    std::fflush(stdout);
  };

  const auto started = std::chrono::steady_clock::now();
  const auto wall = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  // Waits on the real clock until `at`; true when the grabbed chord was pressed first (the time
  // is then the press's).
  const auto real_press_before = [&](double& at) {
    for (double left = at - wall(); left > 0; left = at - wall()) {
      pollfd fd{xcb_get_file_descriptor(keys), POLLIN, 0};
      ::poll(&fd, 1, int(std::min(left, 0.05) * 1000) + 1);
      bool pressed = false;
      while (xcb_generic_event_t* e = xcb_poll_for_event(keys)) {
        if ((e->response_type & 0x7f) == XCB_KEY_PRESS &&
            grabs->match(*reinterpret_cast<const xcb_key_press_event_t*>(e))) {
          pressed = true;
        }
        std::free(e);
      }
      if (pressed) {
        at = wall();
        return true;
      }
    }
    return false;
  };

  std::optional<double> wake;
  size_t next = 0;
  while (true) {
    const double event_at = next < events.size() ? events[next].t : std::numeric_limits<double>::infinity();
    double at = std::min(event_at, wake.value_or(std::numeric_limits<double>::infinity()));
    if (real) at = std::min(at, end);
    if (at > end) break;
    if (real && real_press_before(at)) {
      now = at;
      Tx tx;
      quick::start(main, tx);
      settle();
      continue;
    }
    if (real && at >= end && event_at > end && (!wake || *wake > end)) break;
    now = at;
    if (event_at <= at) {
      const Event& event = events[next++];
      if (event.key) {
        Tx tx;
        quick::on_key(card, *event.key, tx);
        print_changes();
      } else {
        Tx tx;
        quick::start(main, tx);
      }
      settle();
    }
    Tx tx;
    quick::poll(card, tx, now);
    print_changes();
    wake = tx.wakes.empty() ? std::nullopt : std::optional<double>(now + 0.06);
    std::fflush(stdout);
  }
  grabs.reset();
  if (keys) xcb_disconnect(keys);
  return 0;
}
