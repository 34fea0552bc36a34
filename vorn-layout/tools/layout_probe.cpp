// layout-probe: lays out one JSON layout document read from standard input and prints one line
// per node in preorder, "[x, y, width, height]", unrounded, relative to the parent's border box.
//
//   layout-probe < doc.json
//   layout-probe --check DIR   compares every DIR/*.json fixture with its "expected" rectangles
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/help_option.h"
#include "vorn-layout/tools/fixture.h"

namespace {

using namespace vorn_layout::tools;

// In pixels, for each of a rectangle's four numbers: one 1/64 px step (0.015625) passes, two
// (0.03125) do not.
constexpr float kTolerance = 0.02f;

constexpr const char* kUsage = "usage: layout-probe < document.json | layout-probe --check DIR";

// Gives exit status 2 for bad usage or input, kept apart from the 1 that check returns when
// rectangles disagree.
int fail(const std::string& message) {
  fmt::print(stderr, "vorn: layout-probe: {}\n", message);
  return 2;
}

std::string read_all(std::istream& in) {
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fixture that cannot be parsed or laid out ends the whole run with 2, while a wrong rectangle
// is counted and the run goes on, ending with 1.
int check(const std::filesystem::path& dir) {
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) return fail(fmt::format("{} is not a directory", dir.string()));
  std::vector<std::filesystem::path> files;
  // Subdirectories are searched too.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  // Directory iteration has no specified order; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());
  // Without this, an empty directory would report 0 of 0 and succeed.
  if (files.empty()) return fail(fmt::format("no fixtures under {}", dir.string()));
  int failed = 0;
  for (const auto& f : files) {
    std::ifstream in(f);
    auto json = vorn::json::parse_strict(read_all(in));
    if (!json) return fail(fmt::format("{}: {}", f.string(), json.error().message));
    auto doc = read_document(*json);
    if (!doc) return fail(fmt::format("{}: {}", f.string(), doc.error()));
    // read_document accepts this key but ignores it, so the rectangles are taken from the raw
    // JSON, in the preorder that lay_out returns.
    const auto& expected = (*json)["expected"];
    auto laid = lay_out(*doc);
    if (!laid) return fail(fmt::format("{}: {}", f.string(), laid.error()));
    const std::vector<Rect>& got = *laid;
    if (!expected.is_array() || expected.size() != got.size())
      return fail(fmt::format("{}: \"expected\" must hold one rectangle per node", f.string()));
    for (size_t i = 0; i < got.size(); ++i) {
      bool ok = true;
      // The test is a negated <= so that a NaN difference counts as a mismatch.
      for (size_t k = 0; k < 4; ++k)
        if (!(std::fabs(got[i][k] - expected[i][k].get<double>()) <= kTolerance)) ok = false;
      if (!ok) {
        fmt::print("{}: node {}: got [{:.4f}, {:.4f}, {:.4f}, {:.4f}], expected [{}, {}, {}, {}]\n", f.string(), i,
                   got[i][0], got[i][1], got[i][2], got[i][3], expected[i][0].get<double>(), expected[i][1].get<double>(),
                   expected[i][2].get<double>(), expected[i][3].get<double>());
        ++failed;
        // Stopping at the first wrong node makes failed a count of fixtures, not nodes, which the
        // subtraction below relies on.
        break;
      }
    }
  }
  fmt::print("{} of {} fixtures agree\n", files.size() - static_cast<size_t>(failed), files.size());
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  if (argc == 3 && std::string(argv[1]) == "--check") return check(argv[2]);
  // Stray arguments are refused before standard input is read, so a mistyped option does not sit
  // waiting for a document.
  if (argc != 1) return fail(kUsage);
  auto json = vorn::json::parse_strict(read_all(std::cin));
  if (!json) return fail(json.error().message);
  auto doc = read_document(*json);
  if (!doc) return fail(doc.error());
  auto laid = lay_out(*doc);
  if (!laid) return fail(laid.error());
  for (const Rect& r : *laid) fmt::print("[{:.4f}, {:.4f}, {:.4f}, {:.4f}]\n", r[0], r[1], r[2], r[3]);
  return 0;
}
