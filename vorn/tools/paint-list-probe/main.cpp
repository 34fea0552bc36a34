// paint-list-probe: runs a window described as JSON through the real runtime on virtual time and
// prints the paint records of a frame at each requested time (the window's first frame, at 0, is
// drawn also when it is not asked for).
//
//   paint-list-probe [--at T1,T2,...] [--png FILE] [--boxes FILE] [--paints FILE] < doc.json
//
// Standard output: per frame {"frame":k,"time":t,"records":n,"surfaces":m}, then its n records,
// one a line, in the render probe's input format. --boxes writes each node's screen box, then
// each hit box, help region and tool tip, the shown help tag and the input-method area of the
// last frame; --paints what each element shows after the last frame, one line per (key path,
// exiting); --png draws the last frame. Any problem: one line on standard error, exit status 2.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/help_option.h"
#include "base/src/output_file.h"
#include "vorn/src/render/renderer/png.h"
#include "vorn/tools/paint-list-probe/run.h"

namespace {

using namespace vorn::tools::paint_list_probe;

constexpr const char* kUsage =
    "usage: paint-list-probe [--at T1,T2,...] [--png FILE] [--boxes FILE] [--paints FILE] < doc.json";

int fail(const std::string& problem) {
  std::fprintf(stderr, "paint-list-probe: %s\n", problem.c_str());
  return 2;
}

// The latest time a frame may be asked for, in seconds (about 116 days). Times are printed and
// partly stepped in single precision: far beyond this a time prints as "inf" and the loops'
// phases stop meaning anything.
constexpr double kLatestTime = 1e7;

// "T1,T2,...": times from 0 to kLatestTime, in order.
std::optional<std::vector<double>> parse_times(std::string_view text) {
  std::vector<double> out;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    double t = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), t);
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || !(t >= 0 && t <= kLatestTime))
      return std::nullopt;
    if (!out.empty() && t < out.back()) return std::nullopt;
    out.push_back(t);
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

int write_text(const std::string& path, const std::string& text) {
  auto written = vorn::write_output_file(path, [&](std::FILE* file) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? std::string() : std::string("short write");
  });
  return written ? 0 : fail(written.error());
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  std::vector<double> times{0};
  std::string png, boxes, paints;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return fail("missing value for " + std::string(arg));
    const char* value = argv[++i];
    if (arg == "--at") {
      auto parsed = parse_times(value);
      if (!parsed) return fail("--at takes times in seconds from 0 to 10000000, in order, separated by commas");
      times = std::move(*parsed);
    } else if (arg == "--png" || arg == "--boxes" || arg == "--paints") {
      if (auto place = vorn::check_output_path(value); !place) return fail(place.error());
      (arg == "--png" ? png : arg == "--boxes" ? boxes : paints) = value;
    } else {
      return fail("unknown option " + std::string(arg));
    }
  }

  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto json = vorn::json::parse_strict(input);
  if (!json) return fail("bad JSON: " + json.error().message);
  auto doc = read_document(*json);
  if (!doc) return fail(doc.error());
  const uint32_t width = uint32_t(std::lround(doc->width * doc->scale));
  const uint32_t height = uint32_t(std::lround(doc->height * doc->scale));

  Output out = run(std::move(*doc), times);
  std::fwrite(out.records.data(), 1, out.records.size(), stdout);
  if (!boxes.empty())
    if (const int status = write_text(boxes, out.boxes); status != 0) return status;
  if (!paints.empty())
    if (const int status = write_text(paints, paint_lines(*out.runtime)); status != 0) return status;
  if (!png.empty()) {
    const auto pixels = draw(out);
    auto written = vorn::write_output_file(png, [&](std::FILE* file) {
      auto encoded = vorn::render::write_png_to(file, width, height, pixels);
      return encoded ? std::string() : encoded.error().message;
    });
    if (!written) return fail(written.error());
  }
  return 0;
}
