#include "vorn/src/tooling/headless/html_export.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/src/input_file.h"
#include "base/src/output_file.h"
#include "vorn/src/tooling/script/html_fill.h"

namespace vorn::tooling::html {

namespace {

// A template is a page of markup; anything past this is not one.
constexpr std::size_t kLargestTemplate = 16u << 20;

// No animation ran in the last frame, and nothing waits to be committed, laid out or handled.
bool at_rest(const runtime::Runtime& rt) {
  return !rt.turn.animating && !rt.app.dirty && !rt.app.layout_dirty && rt.frame_input.actions.entries.empty();
}

}  // namespace

std::expected<std::vector<float>, std::string> page_widths(std::span<const float> asked, float fallback) {
  std::vector<float> widths(asked.begin(), asked.end());
  std::sort(widths.begin(), widths.end());
  widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
  if (widths.size() > kMostWidths) {
    return std::unexpected("--html-widths: at most " + std::to_string(kMostWidths) + " widths, got " +
                           std::to_string(widths.size()));
  }
  if (widths.empty()) widths.push_back(fallback);
  return widths;
}

std::expected<std::string, std::string> page_template(const std::optional<std::string>& path) {
  if (!path) return std::string(kBuiltInTemplate);
  std::expected<std::string, std::string> text = read_input_file(*path, "the template", kLargestTemplate);
  if (!text) return std::unexpected("--html-template " + *path + ": " + text.error());
  return text;
}

std::vector<runtime::web_export::ExportNode> export_at(runtime::Runtime& rt, float width, float height, float scale) {
  rt.set_viewport(width, height, scale);
  rt.app.dirty = true;
  // A page at another width is laid out there afresh, not reached by a window resizing: the
  // commit jumps to the new layout, so no glide runs the clock on and later widths show the
  // screen as it was at the first.
  rt.frame_input.tx.snap = true;
  rt.frame_split(0, 0);
  // The nearest double to one sixtieth of a second; what still moves runs the clock on.
  constexpr double kStep = 1.0 / 60.0;
  for (int step = 0; step < kSettleSteps && !at_rest(rt); ++step) rt.frame_split(0, kStep);
  return rt.export_nodes();
}

std::string widths_text(std::span<const float> widths) {
  std::string text = "[";
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) text += ", ";
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, widths[i]);
    std::string_view number(digits, static_cast<std::size_t>(written.ptr - digits));
    text += number;
    if (number.find_first_of(".e") == std::string_view::npos) text += ".0";
  }
  return text + "]";
}

std::expected<void, std::string> write_page(const std::string& path, std::string_view page_template,
                                            std::span<const runtime::web_export::page::WidthExport> widths) {
  const runtime::web_export::page::Page page = runtime::web_export::page::page(widths);
  const std::string document = fill(page_template, page.style, page.body);
  std::expected<void, std::string> written = write_output_file(path, [&](std::FILE* file) -> std::string {
    if (std::fwrite(document.data(), 1, document.size(), file) != document.size()) return std::strerror(errno);
    return {};
  });
  if (!written) return std::unexpected("--html " + path + ": " + written.error());
  std::vector<float> listed;
  for (const auto& [width, nodes] : widths) listed.push_back(width);
  const std::size_t elements = widths.empty() ? 0 : widths.front().second.size();
  std::fprintf(stderr, "vorn: wrote %s (%zu elements, widths %s)\n", path.c_str(), elements,
               widths_text(listed).c_str());
  return {};
}

}  // namespace vorn::tooling::html
