// prefs-probe ID CMD...: runs each command against the preference file of application ID,
// opened afresh for each, and prints one JSON line a command:
//   {"cmd":"set","key":"playground_side_w","ok":true,"value":300.0,"error":null,"path":"…"}
// Commands: path | get KEY | set KEY NUMBER | remove KEY | save-widths L S.
// A bad command line prints one line to stderr and exits 2 before anything is written.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/help_option.h"
#include "vorn/src/view/playground/widths.h"
#include "vorn/src/services/prefs/prefs.h"

namespace {

using Line = nlohmann::ordered_json;

// One parsed command. main() fills key and numbers to fit the name: set has a key and one number,
// save-widths no key and two numbers. The run loop relies on this when it reads them unchecked.
struct Command {
  std::string name;
  std::optional<std::string> key;
  std::vector<float> numbers;
};

// The whole text must be used up: "300" gives 300, while "300px" stops at the "p" and is refused.
// from_chars takes no leading space or plus sign, but does accept "inf" and "nan".
std::optional<float> parse_number(std::string_view text) {
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A float widened to a JSON number, or null when it is not finite.
Line number_value(float value) {
  // JSON has no spelling for infinity or NaN.
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

int refuse(const std::string& message) {
  std::fprintf(stderr, "prefs-probe: %s\n", message.c_str());
  return 2;
}

}  // namespace

constexpr const char* kUsage =
    "usage: prefs-probe ID CMD... (path | get KEY | set KEY NUMBER | remove KEY | save-widths L S)";

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  if (argc < 3) return refuse(kUsage);
  const std::string id = argv[1];
  std::vector<Command> commands;
  // All commands are parsed before the first one runs, so a mistake in the last leaves the earlier
  // ones undone. For "ID set k 3 get k", set starts at 2, its key is at 3, its number at 4, and
  // get starts at 5.
  for (int at = 2; at < argc;) {
    const std::string name = argv[at++];
    size_t keys = 0, numbers = 0;
    if (name == "path") {
    } else if (name == "get" || name == "remove") {
      keys = 1;
    } else if (name == "set") {
      keys = 1, numbers = 1;
    } else if (name == "save-widths") {
      numbers = 2;
    } else {
      return refuse("unknown command \"" + name + "\"");
    }
    // at is never past argc here, so the difference cannot be negative before the cast. The check
    // keeps the reads below inside argv.
    if (static_cast<size_t>(argc - at) < keys + numbers) return refuse("\"" + name + "\" needs more arguments");
    Command command{name, std::nullopt, {}};
    if (keys) command.key = argv[at++];
    for (size_t i = 0; i < numbers; ++i, ++at) {
      const std::optional<float> number = parse_number(argv[at]);
      if (!number) return refuse("\"" + std::string(argv[at]) + "\" is not a number");
      command.numbers.push_back(*number);
    }
    commands.push_back(std::move(command));
  }

  for (const Command& command : commands) {
    vorn::prefs::Prefs prefs = vorn::prefs::Prefs::open(id);
    Line value = nullptr;
    // Only set and remove assign this; the other commands report its default state.
    vorn::prefs::Result result;
    if (command.name == "get") {
      // When no float is found, value stays null and ok is not affected.
      if (const std::optional<float> read = prefs.get<float>(*command.key)) value = number_value(*read);
    } else if (command.name == "set") {
      value = number_value(command.numbers[0]);
      result = prefs.set(*command.key, command.numbers[0]);
    } else if (command.name == "remove") {
      result = prefs.remove(*command.key);
    } else if (command.name == "save-widths") {
      // Echoes the arguments; nothing is read back.
      value = Line::array({number_value(command.numbers[0]), number_value(command.numbers[1])});
      vorn::playground::widths::Widths::prefs(id).saver(command.numbers[0], command.numbers[1]);
    }
    Line line;
    line["cmd"] = command.name;
    line["key"] = command.key ? Line(*command.key) : Line(nullptr);
    line["ok"] = result.has_value();
    line["value"] = value;
    line["error"] = result ? Line(nullptr) : Line(result.error().display());
    line["path"] = prefs.path() ? Line(prefs.path()->string()) : Line(nullptr);
    // The replace handler turns invalid UTF-8 in a key or path into a replacement character; the
    // default handler would throw and lose the line.
    std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  }
  return 0;
}
