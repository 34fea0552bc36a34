// motion-gate-probe: checks a recording read from JSON and prints exactly what a headless run's
// findings file would hold.
//
//   motion-gate-probe [--dump SPEC] [--sheet SPEC] [--base PATH] < recording.json
//
// SPECs are what MOTION_GATE_DUMP and MOTION_GATE_SHEET would hold; the evidence lands beside
// PATH (PATH.dump, PATH.sheet.png), or without it the dump goes to standard error and the sheet
// into the temporary folder. Any problem: one line on standard error, exit status 2.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/help_option.h"
#include "base/src/utf8.h"
#include "vorn/src/core/motion_rules/check.h"
#include "vorn/src/engine/motion_gate/gate.h"
#include "vorn/src/engine/motion_gate/recording_json.h"

namespace {

constexpr const char* kUsage = "usage: motion-gate-probe [--dump SPEC] [--sheet SPEC] [--base PATH] < recording.json";

int fail(const std::string& problem) {
  std::fprintf(stderr, "motion-gate-probe: %s\n", problem.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  std::optional<std::string> dump, sheet, base;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::optional<std::string>* slot = arg == "--dump" ? &dump : arg == "--sheet" ? &sheet : arg == "--base" ? &base : nullptr;
    if (!slot) return fail("unknown argument \"" + std::string(arg) + "\" (" + kUsage + ")");
    if (slot->has_value()) return fail(std::string(arg) + " is given twice");
    if (i + 1 >= argc) return fail(std::string(arg) + " needs a value");
    const std::string value = argv[++i];
    if (!vorn::utf8::valid(value)) return fail(std::string(arg) + " is not valid UTF-8");
    if (arg == "--base" && value.empty()) return fail("--base names no path");
    *slot = value;
  }
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (std::cin.bad()) return fail("cannot read standard input");
  auto sampler = vorn::motion_gate::recording_json::read(input);
  if (!sampler) return fail(sampler.error());
  const auto& recording = (*sampler)->recording;
  vorn::motion_gate::gate::evidence_with("", recording, base, dump, sheet);
  const std::string text = vorn::motion_gate::check::findings_text(vorn::motion_gate::check::check(recording));
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return fail("cannot write standard output");
  }
  return 0;
}
