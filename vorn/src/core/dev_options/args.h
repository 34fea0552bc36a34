#pragma once
// The framework's developer options, read from the process arguments before anything else runs:
// whether and how a run is headless, what it writes and how scripted input behaves. Arguments
// that are not developer options are kept, in order, for the application (`extra_args`).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::tooling {

namespace args {

enum class ScrollBarMode : uint8_t { Automatic = 0, WhenScrolling = 1, Always = 2 };
enum class KeycapCorner : uint8_t { BottomLeft = 0, Bottom = 1, BottomRight = 2, TopLeft = 3, Top = 4, TopRight = 5 };
enum class KeycapTheme : uint8_t { Light = 0, Dark = 1, Auto = 2 };

namespace video_length {
struct Seconds {
  double seconds = 0;
  friend bool operator==(Seconds, Seconds) = default;
};
struct Auto {
  friend bool operator==(Auto, Auto) = default;
};
}  // namespace video_length
using VideoLength = std::variant<video_length::Seconds, video_length::Auto>;

// `--playground` alone, or with a story name.
struct Playground {
  std::optional<std::string> story;
  friend bool operator==(const Playground&, const Playground&) = default;
};

struct Crop {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(Crop, Crop) = default;
};

struct Args {
  std::optional<std::string> snap;
  std::optional<std::string> scene;
  std::optional<double> at;
  std::optional<std::array<float, 2>> size;
  std::optional<float> scale;
  std::optional<std::string> theme;
  std::optional<ScrollBarMode> scroll_bars;
  std::optional<std::string> script;
  std::optional<uint64_t> frames;
  double start = 0;
  double fps = 60;
  std::optional<std::string> out;
  std::optional<std::string> tree;
  std::optional<std::string> trace;
  bool native = false;
  bool trace_all = false;
  std::optional<std::string> strip;
  std::vector<Crop> crops;
  uint64_t every = 1;
  uint64_t cols = 10;
  bool list_scenes = false;
  bool first_pixels = false;
  std::optional<std::string> window;
  bool list_windows = false;
  bool chrome = false;
  std::optional<std::string> video;
  std::optional<VideoLength> duration;
  std::optional<std::string> at_mark;
  std::optional<std::string> start_mark;
  std::optional<KeycapCorner> keys;
  KeycapTheme keys_theme = KeycapTheme::Auto;
  bool pointer = false;
  std::optional<std::string> desktop;
  std::optional<Playground> playground;
  std::optional<std::string> variant;
  std::optional<std::string> crop_key;
  bool whole_window = false;
  std::optional<std::string> html;
  std::vector<float> html_widths;
  std::optional<std::string> html_template;

  // The process arguments without the program path, through `parse_from`.
  static Args parse();
  // Parses; the first call in the process keeps its extras for `extra_args`.
  static Args parse_from(std::vector<std::string> arguments);
  // The parser proper: the options and the arguments that are not developer options, in order.
  // A malformed option ends the process through `die`; help prints the usage and exits 0.
  static std::pair<Args, std::vector<std::string>> parse_split(std::vector<std::string> arguments);

  // True when the run renders offscreen instead of opening windows.
  bool wants_headless() const;

  friend bool operator==(const Args&, const Args&) = default;
};

// Writes `message` (control characters escaped) and a line feed to standard error, runs the
// exit-cleanup list and exits 2.
[[noreturn]] void die(std::string_view message);

// The usage text `--help` prints (without its final line feed).
std::string_view usage();

}  // namespace args

// The arguments the first parse did not take, for the application; empty before any parse.
const std::vector<std::string>& extra_args();

}  // namespace vorn::tooling
