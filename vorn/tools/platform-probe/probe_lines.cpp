/*
 * Parses each non-blank line as strict JSON and hands it to the mode's function. A parse failure
 * and a refusal by that function both reach one handler as exceptions, which names the line and
 * ends the run.
 */
#include "vorn/tools/platform-probe/probe_lines.h"

#include <cstdio>
#include <iostream>

#include "base/src/json_keys.h"

namespace platform_probe {

void known_keys(const vorn::json::Json& object, std::string_view where, std::initializer_list<std::string_view> known) {
  if (!object.is_object()) return;  // the caller says what the value must be
  if (auto checked = vorn::json::only_keys(object, where, known); !checked) throw BadLine(checked.error());
}

int each_line(std::istream& in, std::ostream& out, const char* mode,
              const std::function<std::string(const vorn::json::Json&)>& line_fn) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Skipped only after counting, so a reported number is the line's position in the input, blank
    // lines included.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto parsed = vorn::json::parse_strict(line);
    try {
      if (!parsed) throw BadLine(parsed.error().message);
      const std::string answer = line_fn(*parsed);
      if (!answer.empty()) out << answer << '\n' << std::flush;
    } catch (const std::exception& e) {
      out.flush();
      std::fprintf(stderr, "platform-probe %s: line %d: %s\n", mode, number, e.what());
      return 2;
    }
  }
  return 0;
}

}  // namespace platform_probe
