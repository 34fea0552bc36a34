/*
 * Turns the command line into an Args record and ends the process with status 2 at a value or
 * combination it refuses. Args::parse reads the arguments from /proc, parse_from keeps the
 * leftovers for the application, and parse_split does the work between them: it walks the list
 * once, sends options with a value to value_option and flags to flag_option, and handles the
 * options with an optional value itself. Combinations are checked after the walk. What outlives a
 * call is extras, filled by the first parse_from in the process and read through extra_args.
 */
#include "vorn/src/core/dev_options/args.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <unistd.h>

#include "base/src/exit_cleanup.h"
#include "base/src/quoted.h"
#include "vorn/src/core/dev_options/numbers.h"

namespace vorn::tooling {
namespace {

// Written once, by the first parse that reaches it; read-only afterwards.
std::once_flag extras_once;
std::vector<std::string> extras;

// Only printed, never parsed: an option added to the parser needs its own entry here. The text has
// no final line feed; the help branch adds one.
constexpr std::string_view kUsage =
      "usage: <app> [window]\n"
      "  --snap out.png        render offscreen (no window) at --at seconds\n"
      "  --scene NAME          start from a named scene (--list-scenes)\n"
      "  --playground [NAME]   open App::playground at launch, at a story; headless too\n"
      "  --variant N|NAME      open --playground's story on a variant (1 is the first)\n"
      "                        (--snap with --playground takes only the story's stage by default;\n"
      "                        --out, --video and --strip frames are the whole window)\n"
      "  --whole-window        --snap with --playground takes the whole window: list, stage and side\n"
      "  --crop KEY            crop --snap to the element with that key or path (with --playground,\n"
      "                        one on the stage, or anywhere in the window with --whole-window)\n"
      "  --at SECONDS          virtual time of the snapshot/tree (default: end of frames or script);\n"
      "                        mark:NAME or mark:NAME+0.5 for a script mark's time (also --start)\n"
      "  --size WxH            viewport in points      --scale N   device scale (default 2)\n"
      "  --theme dark|light    system appearance\n"
      "  --scroll-bars MODE    scroll bars: when-scrolling (headless default), always, automatic\n"
      "  --script FILE.json    timestamped input, replayed headless (move/down/up/tap/drag, keys,\n"
      "                        {\"focus\":false}); a key with \"repeat\":true is a held key's auto-repeat;\n"
      "                        {\"type\":\"mark\",\"name\":N} marks a time;\n"
      "                        {\"type\":\"shortcut\",\"chord\":\"cmd+space\"} presses a chord through its\n"
      "                        registered global shortcut handler, never on_key;\n"
      "                        an object adds \"displays\" and \"pointer\" for place() (vorn-placed, --tree)\n"
      "                        menu-pick with an \"id\" and menu-cancel answer a pop-up menu;\n"
      "                        file-dialog with a \"path\" and file-dialog-cancel a file dialog\n"
      "  --frames N --fps 60 --start S --out DIR     dump N frames from S seconds\n"
      "  --video out.mp4       stream frames into ffmpeg (.mp4 H.264, .mov ProRes 4444, .webm VP9);\n"
      "                        --frames N or --duration SECONDS|auto long (default auto: to the\n"
      "                        script's \"end\" mark, or 1 s after its last event)\n"
      "  --keys [CORNER]       draw keycaps for script keys and chords on frames (bottom-left default;\n"
      "                        bottom, bottom-right, top-left, top, top-right); never in --tree\n"
      "  --keys-theme auto|light|dark   cap colours (default auto: match the app's background)\n"
      "  --pointer             draw a ripple where the script presses\n"
      "  --desktop BACKDROP.png  draw every visible window at its placed frame, with corners and\n"
      "                        shadows, over the backdrop (scaled to fill). The output is --size\n"
      "                        points, else the script's primary display, else the backdrop's pixels\n"
      "                        at --scale; script x/y are output points, keys go to the key window;\n"
      "                        --window KEY picks the window --scene and --tree describe\n"
      "  --strip out.png --crop x,y,w,h --every K    tile dumped frames into one image\n"
      "                        (repeat --crop to stack several regions per frame; --cols N per row)\n"
      "  --tree out.json       element tree with animated values\n"
      "  --html out.html       the page as static HTML and CSS, at rest, for a web app's first paint\n"
      "                        (no GPU); --html-widths 360,640,1000 lays it out at each width and\n"
      "                        folds them into @media rules; --html-template FILE fills\n"
      "                        <!-- vorn:css --> and <!-- vorn:body --> in FILE\n"
      "  --trace out.jsonl     per-frame rects/opacity in motion-lint JSONL, with the tracks each frame\n"
      "                        sampled (tk) and why it was animating (quality.why)\n"
      "  --trace-all           trace unkeyed elements too, by path\n"
      "  --native             trace native submissions; --frames N stops after N frames\n"
      "  --first-pixels        report when the first GPU-complete offscreen pixels are readable\n"
      "  --window KEY         select a window for headless tools (run_windows, App::window)\n"
      "  --list-windows       list window keys using a deterministic virtual display\n"
      "  --chrome              draw where macOS puts the traffic lights; list elements overlapping them\n"
      "  other arguments are passed to the app (vorn::tooling::extra_args)"
    ;

// Decides whether parse_split consumes the next argument. It must agree with value_option: a name
// listed only here would have its value swallowed without effect, and one handled only there would
// end up among the application's arguments.
bool is_value_option(std::string_view a) {
  static constexpr std::string_view kValueOptions[] = {
      "--snap", "--scene", "--variant", "--crop", "--at", "--start", "--size", "--scale", "--theme",
      "--scroll-bars", "--script", "--frames", "--fps", "--out", "--video", "--duration", "--keys-theme",
      "--desktop", "--strip", "--every", "--cols", "--tree", "--html", "--html-widths", "--html-template",
      "--trace", "--window"};
  for (std::string_view v : kValueOptions) {
    if (a == v) return true;
  }
  return false;
}

// Infinity and not-a-number pass, since parse_f64 accepts them; callers that need a finite number
// test for it themselves.
double option_number(const std::string& text) {
  auto value = numbers::parse_f64(numbers::trim(text));
  if (!value) args::die("not a number: " + text);
  return *value;
}

// A count: a finite whole number, at least `least` (0 or 1); one beyond the range is the largest
// count, which the run's own limits then refuse.
uint64_t option_count(std::string_view option, const std::string& text, uint64_t least) {
  const double value = option_number(text);
  // "1e3" passes as 1000, while "2.5", "-1" and "inf" are refused. With `least` 1, as for --every
  // and --cols, "0" is refused too; --frames allows it.
  if (!std::isfinite(value) || value < double(least) || value != std::floor(value)) {
    args::die(std::string(option) + (least == 0 ? " is a whole number, at least 0: " : " is a whole number above 0: ") +
              text);
  }
  // The value is whole by now, so the truncation in count changes nothing; only its saturation
  // matters, as when 1e30 becomes UINT64_MAX.
  return numbers::count(value);
}

// A positive finite number.
double option_positive(std::string_view option, const std::string& text) {
  // The sign test alone would let infinity through, and not-a-number as well, because every
  // ordered comparison with it is false.
  const double value = option_number(text);
  if (!std::isfinite(value) || value <= 0) args::die(std::string(option) + " is a number above 0: " + text);
  return value;
}

// "mark:NAME" names a script mark; anything else is seconds.
std::optional<std::string> mark_of(const std::string& text) {
  // Only the prefix is cut off: "mark:intro+0.5" gives "intro+0.5", with the offset still
  // attached. A bare "mark:" gives an empty name, not nullopt.
  if (text.size() >= 5 && text.starts_with("mark:")) return text.substr(5);
  return std::nullopt;
}

// Splits at the first 'x' and trims both halves, so "1280x800" and "1280 x 800" both give {1280,
// 800}. A missing 'x', an unreadable half, or a side that is zero, negative or not finite falls
// through to the error.
std::array<float, 2> size_of(const std::string& text) {
  const size_t x = text.find('x');
  if (x != std::string::npos) {
    auto w = numbers::parse_f32(numbers::trim(std::string_view(text).substr(0, x)));
    auto h = numbers::parse_f32(numbers::trim(std::string_view(text).substr(x + 1)));
    if (w && h && std::isfinite(*w) && std::isfinite(*h) && *w > 0 && *h > 0) return {*w, *h};
  }
  // die is declared noreturn, so the function needs no return value on this path.
  args::die("--size is WxH, both above 0: " + text);
}

// The pieces are views into `text`, which has to outlive them. There is always at least one piece,
// and empty ones are kept: "a,,b" gives three and an empty text gives one empty piece, which the
// callers' number parsing then rejects.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  while (true) {
    const size_t comma = text.find(',', from);
    pieces.push_back(text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (comma == std::string_view::npos) return pieces;
    from = comma + 1;
  }
}

// Tells a region from an element's key by shape. "10,20,300,200" is four numbers and adds a
// region; "10,20" has a comma but too few numbers and ends the run; "sidebar" or a lone "12" has
// no comma and becomes the key. Regions add up over repeated options, while a later key replaces
// the earlier one.
void crop(args::Args& a, const std::string& text) {
  std::vector<float> values;
  bool all = true;
  for (std::string_view piece : split_commas(text)) {
    auto v = numbers::parse_f32(numbers::trim(piece));
    if (!v) {
      all = false;
      break;
    }
    values.push_back(*v);
  }
  if (all && values.size() == 4) {
    a.crops.push_back({values[0], values[1], values[2], values[3]});
  } else if (text.find(',') != std::string::npos) {
    args::die("--crop is x,y,w,h in points, or an element's key or path");
  } else {
    a.crop_key = text;
  }
}

// One bad entry refuses the whole list, and so does a trailing comma, which leaves an empty last
// piece. "360,640" gives {360, 640} in the order written; a repeated option replaces the earlier
// list.
std::vector<float> widths(const std::string& text) {
  std::vector<float> out;
  for (std::string_view piece : split_commas(text)) {
    auto v = numbers::parse_f32(numbers::trim(piece));
    // A page is laid out at each width: no wider than the largest frame.
    if (!v || !std::isfinite(*v) || *v <= 0 || *v > 8192) {
      args::die("--html-widths is a list of widths above 0, at most 8192: " + text);
    }
    out.push_back(*v);
  }
  return out;
}

// Returns nullopt for an unknown name instead of ending the run, because --keys uses the result to
// decide whether the next argument belongs to it.
std::optional<args::KeycapCorner> corner_named(std::string_view s) {
  using args::KeycapCorner;
  if (s == "bottom-left") return KeycapCorner::BottomLeft;
  if (s == "bottom") return KeycapCorner::Bottom;
  if (s == "bottom-right") return KeycapCorner::BottomRight;
  if (s == "top-left") return KeycapCorner::TopLeft;
  if (s == "top") return KeycapCorner::Top;
  if (s == "top-right") return KeycapCorner::TopRight;
  return std::nullopt;
}

// Applies one value option; `v` is its argument.
void value_option(args::Args& a, std::string_view option, const std::string& v) {
  using namespace args;
  // File names, scene, variant, theme and window key are stored as written, without a check here.
  // When an option is repeated the last value wins, except that --crop collects its regions.
  if (option == "--snap") a.snap = v;
  else if (option == "--scene") a.scene = v;
  else if (option == "--variant") a.variant = v;
  else if (option == "--crop") crop(a, v);
  else if (option == "--at") {
    // The time and the mark exclude each other: setting one clears the other, so the later of two
    // --at options counts.
    if (auto mark = mark_of(v)) {
      a.at_mark = std::move(mark);
      a.at.reset();
    } else {
      a.at = option_number(v);
      a.at_mark.reset();
    }
  } else if (option == "--start") {
    // `start` is a plain number with a default, so a mark leaves it as it was, and a set
    // start_mark is what shows that a mark was given. A later number clears the mark again.
    if (auto mark = mark_of(v)) {
      a.start_mark = std::move(mark);
    } else {
      a.start = option_number(v);
      a.start_mark.reset();
    }
  } else if (option == "--size") a.size = size_of(v);
  else if (option == "--scale") {
    auto s = numbers::parse_f32(numbers::trim(v));
    if (!s || !std::isfinite(*s) || *s <= 0) die("--scale is a number above 0: " + v);
    a.scale = *s;
  } else if (option == "--theme") a.theme = v;
  else if (option == "--scroll-bars") {
    const std::string_view m = numbers::trim(v);
    if (m == "auto" || m == "automatic") a.scroll_bars = ScrollBarMode::Automatic;
    else if (m == "when-scrolling") a.scroll_bars = ScrollBarMode::WhenScrolling;
    else if (m == "always") a.scroll_bars = ScrollBarMode::Always;
    else die("--scroll-bars is when-scrolling, always or automatic: " + v);
  } else if (option == "--script") a.script = v;
  else if (option == "--frames") a.frames = option_count(option, v, 0);
  else if (option == "--fps") a.fps = option_positive(option, v);
  else if (option == "--out") a.out = v;
  else if (option == "--video") a.video = v;
  else if (option == "--duration") {
    // Auto is its own alternative in the variant, so it can't be confused with a length of 0
    // seconds, which is accepted.
    if (v == "auto") a.duration = video_length::Auto{};
    else {
      const double seconds = option_number(v);
      if (std::isnan(seconds) || seconds < 0) die("--duration is auto or seconds, at least 0: " + v);
      a.duration = video_length::Seconds{seconds};
    }
  } else if (option == "--keys-theme") {
    if (v == "auto") a.keys_theme = KeycapTheme::Auto;
    else if (v == "light") a.keys_theme = KeycapTheme::Light;
    else if (v == "dark") a.keys_theme = KeycapTheme::Dark;
    else die("--keys-theme is auto, light or dark");
  } else if (option == "--desktop") a.desktop = v;
  else if (option == "--strip") a.strip = v;
  else if (option == "--every") a.every = option_count(option, v, 1);
  else if (option == "--cols") a.cols = option_count(option, v, 1);
  else if (option == "--tree") a.tree = v;
  else if (option == "--html") a.html = v;
  else if (option == "--html-widths") a.html_widths = widths(v);
  else if (option == "--html-template") a.html_template = v;
  else if (option == "--trace") a.trace = v;
  else if (option == "--window") a.window = v;
}

// Applies a flag option; false when `a` is none.
bool flag_option(args::Args& a, std::string_view option) {
  // Returning false is how an argument reaches the application: parse_split puts whatever no
  // parser recognises into the rest, so an unknown option is no error here.
  if (option == "--whole-window") a.whole_window = true;
  else if (option == "--pointer") a.pointer = true;
  else if (option == "--trace-all") a.trace_all = true;
  else if (option == "--native") a.native = true;
  else if (option == "--first-pixels") a.first_pixels = true;
  else if (option == "--list-windows") a.list_windows = true;
  else if (option == "--list-scenes") a.list_scenes = true;
  else if (option == "--chrome") a.chrome = true;
  else return false;
  return true;
}

}  // namespace

namespace args {

std::string_view usage() { return kUsage; }

void die(std::string_view message) {
  // Cleanups have to run by hand, because _exit skips atexit handlers and static destructors. It
  // doesn't flush stdio either, hence the two fflush calls below; without the one for stdout,
  // output still buffered there would be lost.
  run_exit_cleanups();
  // Messages quote what scripts, stored files and the command line hold; the terminal must not
  // obey control characters among them.
  std::string line = vorn::terminal_safe(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  ::_exit(2);
}

std::pair<Args, std::vector<std::string>> Args::parse_split(std::vector<std::string> arguments) {
  Args a;
  std::vector<std::string> rest;
  for (size_t i = 0; i < arguments.size(); ++i) {
    // `arg` stays bound to the option itself when `i` moves on to its value below; the vector
    // isn't changed during the walk, so the reference remains valid.
    const std::string& arg = arguments[i];
    const bool has_next = i + 1 < arguments.size();
    // Acts as soon as the walk reaches it: a malformed option further left has already ended the
    // process with status 2, and nothing to the right is looked at.
    if (arg == "-h" || arg == "--help") {
      std::string text(kUsage);
      text += '\n';
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
      std::fflush(stdout);
      ::_exit(0);
    }
    // Named here so that they end the run with an explanation instead of falling through to the
    // application's arguments.
    if (arg == "--hot" || arg == "--hot-control" || arg == "--snap-on-patch") {
      die("live editing requires the vorn/hot feature; use scripts/vorn-dev");
    }
    if (arg == "--playground") {
      Playground p;
      // The story is optional, so the next argument is taken unless it starts with "--":
      // `--playground --snap a.png` leaves the story unset and still reads --snap as an option.
      if (has_next && !arguments[i + 1].starts_with("--")) p.story = arguments[++i];
      a.playground = std::move(p);
    } else if (arg == "--keys") {
      // The next argument is consumed only when it names a corner. In `--keys --pointer` the
      // corner falls back to bottom-left and --pointer is read on the next turn.
      auto corner = has_next ? corner_named(arguments[i + 1]) : std::nullopt;
      if (corner) ++i;
      a.keys = corner.value_or(KeycapCorner::BottomLeft);
    } else if (is_value_option(arg)) {
      // The next argument is taken whatever it looks like, so a negative number such as `--at -1`
      // reads as a value.
      if (!has_next) die(arg + " needs a value");
      ++i;
      value_option(a, arg, arguments[i]);
    } else if (!flag_option(a, arg)) {
      rest.push_back(arg);
    }
  }
  // Checked after the walk, so that the options may come in any order.
  if (a.variant && !a.playground) die("--variant needs --playground");
  if (a.crop_key && !a.snap) die("--crop KEY needs --snap");
  if (a.whole_window && (!a.playground || !a.snap)) die("--whole-window needs --playground and --snap");
  return {std::move(a), std::move(rest)};
}

Args Args::parse_from(std::vector<std::string> arguments) {
  auto [a, rest] = parse_split(std::move(arguments));
  // Later parses still return their Args, but their leftovers are dropped, so the list handed out
  // by extra_args doesn't change under its readers.
  std::call_once(extras_once, [&] { extras = std::move(rest); });
  return a;
}

Args Args::parse() {
  std::vector<std::string> arguments;
  // The kernel's own copy of the arguments; main() need not hand them over.
  if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) all.append(buffer, n);
    std::fclose(f);
    // Each argument ends in a NUL: "app\0--native\0" gives "app" and "--native", and the loop
    // stops at the end without adding an empty one. Empty arguments in between are kept.
    size_t from = 0;
    while (from < all.size()) {
      const size_t end = all.find('\0', from);
      arguments.push_back(all.substr(from, end - from));
      if (end == std::string::npos) break;
      from = end + 1;
    }
  }
  // Drops the program path. The list is empty when the file can't be opened, and erasing from an
  // empty vector would be undefined; the parse then yields the defaults.
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return parse_from(std::move(arguments));
}

// The first group forces an offscreen run even with --native; the second does so only without it.
// So `--frames 3` is headless, but `--native --frames 3` opens windows. The optionals are tested
// for presence, not value: `--frames 0` counts as given.
bool Args::wants_headless() const {
  if (snap || tree || html || video || strip || desktop || list_scenes || first_pixels || list_windows) return true;
  return !native && (script || trace || frames || duration || out);
}

}  // namespace args

// This read doesn't pass through extras_once, so another thread may call it only after the first
// parse has finished.
const std::vector<std::string>& extra_args() { return extras; }

}  // namespace vorn::tooling
