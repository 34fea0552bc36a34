#pragma once
// A selection taken from another application: its text, and which application it came from; and
// the desktop the Quick card takes it from and pastes the natural version back into.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/pasteboard/pasteboard.h"

namespace wrenly_app::grab {

struct Grab {
  std::string text;  // exactly as it came, untrimmed
  std::string app;   // the front application's name
  int32_t pid = 0;
  uint32_t window = 0;  // the front application's window, where the paste goes back to
  friend bool operator==(const Grab&, const Grab&) = default;
};

// The application in front when the hot key was pressed.
struct FrontApp {
  std::string name;
  int32_t pid = 0;
  uint32_t window = 0;
  friend bool operator==(const FrontApp&, const FrontApp&) = default;
};

// How a paste-back went: whether the paste key was posted, and whether the user's clipboard
// came back afterwards.
struct Pasted {
  bool pasted = false;
  bool restored = false;
  friend bool operator==(Pasted, Pasted) = default;
};

inline constexpr size_t kLargestSelection = 65536;
inline constexpr size_t kLargestClipboard = 67108864;  // 64 MiB over every saved form
// Marks the pasted entry so clipboard histories pass over it.
inline constexpr std::string_view kTransient = "org.nspasteboard.TransientType";

// What the Quick card needs from the desktop. `selection` and `replace` block for fractions of
// a second and run on worker threads only.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // None when nothing is in front, or when the front application is this process.
  virtual std::optional<FrontApp> front_app() = 0;
  // Whether this process may read other applications' selections: the system's answer.
  virtual bool trusted();
  virtual std::optional<Grab> selection(const std::optional<FrontApp>& front) = 0;
  virtual Pasted replace(const Grab& grab, std::string_view text) = 0;
  // Whether `selection` answers at once, without waiting on other programs: it may then be
  // asked on the thread of the hot key.
  virtual bool answers_at_once() const { return false; }
};

// One conversation with the desktop's selections, keyboard and windows: the steps the grab and
// the paste-back are made of. Waiting goes through `now` and `sleep` so a test can run the clock.
class Session {
 public:
  virtual ~Session() = default;
  virtual std::optional<FrontApp> active() = 0;
  // The window owning the PRIMARY selection, none when nobody owns it.
  virtual std::optional<uint32_t> primary_owner() = 0;
  // Whether two windows belong to the same client connection.
  virtual bool same_client(uint32_t a, uint32_t b) = 0;
  // The forms the PRIMARY owner offers.
  virtual std::vector<std::string> primary_targets() = 0;
  // PRIMARY as UTF-8 text; none when refused, silent past the wait, or longer than `max_bytes`.
  virtual std::optional<std::string> read_primary(size_t max_bytes) = 0;
  // Every clipboard item with every form, or none when the whole of it exceeds `max_bytes` or
  // its owner does not answer. An empty clipboard is an empty list.
  virtual std::optional<std::vector<sys::pasteboard::Item>> snapshot(size_t max_bytes) = 0;
  // Takes the clipboard with `items`; false when refused.
  virtual bool write(std::vector<sys::pasteboard::Item> items) = 0;
  // Text requests our clipboard content has served since the last `write`.
  virtual uint64_t served() = 0;
  // Whether the clipboard still holds what we wrote last.
  virtual bool ours() = 0;
  // Raises `window`; true when it exists and is the active window afterwards.
  virtual bool activate(uint32_t window) = 0;
  // Posts Control+V to whatever has the keyboard.
  virtual void post_paste() = 0;
  virtual double now() = 0;
  virtual void sleep(double seconds) = 0;
};

// The front application the session reports, unless it is `own_pid`.
std::optional<FrontApp> front_app(Session& session, int32_t own_pid);
// PRIMARY from the front application: none without one, when untrusted, when another client or
// an owner marking the selection concealed or transient holds it, when only white space or
// longer than `kLargestSelection` bytes.
std::optional<Grab> selection(Session& session, const std::optional<FrontApp>& front, bool trusted);
// Writes `text` to the clipboard, raises the grab's window, posts the paste key and restores the
// user's clipboard once the target fetched the text (or after a second) while it is still ours.
Pasted replace(Session& session, const Grab& grab, std::string_view text, bool trusted);

// A desktop over a session opened afresh for each call.
class SessionDesktop : public Desktop {
 public:
  using Opener = std::function<std::unique_ptr<Session>()>;
  explicit SessionDesktop(Opener open) : open_(std::move(open)) {}
  std::optional<FrontApp> front_app() override;
  std::optional<Grab> selection(const std::optional<FrontApp>& front) override;
  Pasted replace(const Grab& grab, std::string_view text) override;

 private:
  Opener open_;
};

// Headless runs: trusted, "Mail" in front with the demonstration letter selected; a
// paste-back is a line handed to `log` (when there is one) for the run's event log.
using EventLine = std::function<void(std::string)>;
std::shared_ptr<Desktop> stand_in(EventLine log);

// The X11 desktop: a session over a fresh connection per call, none without a display.
std::unique_ptr<Session> open_x11_session();
std::shared_ptr<Desktop> x11();

// The desktop the hot key works with; a stand-in that logs nowhere until start-up installs
// another.
std::shared_ptr<Desktop> desktop();
void install(std::shared_ptr<Desktop> desktop);

}  // namespace wrenly_app::grab
