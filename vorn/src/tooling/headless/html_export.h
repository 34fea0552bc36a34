#pragma once
// The static HTML export run (`--html`): the main window built at rest with no GPU and no
// native window, laid out at each page width in turn on one runtime and one virtual clock, and
// written as one page whose style sheet reproduces every width. What is the first paint of a web
// version of the screen.
#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/tooling/web_export/page.h"
#include "vorn/src/tooling/headless/frame_seam.h"
#include "vorn/src/tooling/headless/runtime_for.h"

namespace vorn::tooling::html {

// Used when the run names no template of its own.
inline constexpr std::string_view kBuiltInTemplate =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width,initial-scale=1\"><style>:root{--vorn-sans:system-ui,sans-serif;"
    "--vorn-mono:ui-monospace,monospace}body{margin:0}</style><!-- vorn:css --></head><body><!-- vorn:body "
    "--></body></html>";

// The page holds at most this many widths: one class letter each.
inline constexpr std::size_t kMostWidths = 6;
// Frame steps of 1/60 s a width gets to come to rest (4 s of virtual time); a screen still moving
// after them is exported as it stands.
inline constexpr int kSettleSteps = 240;

// The widths asked for, ascending without repeats, or `fallback` alone when none were asked; more
// than kMostWidths distinct widths are refused, before any work.
std::expected<std::vector<float>, std::string> page_widths(std::span<const float> asked, float fallback);

// The template file's text, or the built-in template when there is none.
std::expected<std::string, std::string> page_template(const std::optional<std::string>& path);

// Sets the runtime to `width` × `height` points at `scale`, lets it come to rest (at most
// kSettleSteps frame steps of 1/60 s) and exports its elements.
std::vector<runtime::web_export::ExportNode> export_at(runtime::Runtime& rt, float width, float height, float scale);

// Assembles the page, fills the template, writes the file whole and reports it on standard error.
std::expected<void, std::string> write_page(const std::string& path, std::string_view page_template,
                                            std::span<const runtime::web_export::page::WidthExport> widths);

// "[360.0, 640.0]": each width as the shortest decimal that reads back as the same 32-bit value.
std::string widths_text(std::span<const float> widths);

// The `--html` run of model M's main window. An error text is for the caller to report.
template <class M>
std::expected<void, std::string> export_page(app::App<M> app, args::Args args) {
  const std::string path = *args.html;
  // A template that cannot be read ends the run before any model is built.
  std::expected<std::string, std::string> page = page_template(args.html_template);
  if (!page) return std::unexpected(page.error());
  const std::array<float, 2> size = args.size.value_or(app.spec.size);
  std::expected<std::vector<float>, std::string> widths = page_widths(args.html_widths, size[0]);
  if (!widths) return std::unexpected(widths.error());
  const float scale = args.scale.value_or(2.0f);
  const bool dark = args.theme != std::optional<std::string>("light");
  const bool fit_height = app.fit_height;

  app::Parts<M> parts = std::move(app).into_parts(args.scene);
  std::unique_ptr<runtime::ModelRuntime<M>> rt =
      windowless_runtime_for(parts.spec, std::move(parts.model), dark, widths->front(), size[1], scale);
  headless::frame_seam::set_fit_height(*rt, fit_height);

  std::vector<runtime::web_export::page::WidthExport> exports;
  for (float width : *widths) exports.emplace_back(width, export_at(*rt, width, size[1], scale));
  return write_page(path, *page, exports);
}

}  // namespace vorn::tooling::html
