// The static HTML export run: the widths it lays out, its refusals, and a page of the
// demonstration window written whole.
#include "vorn/src/tooling/headless/html_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vorn/samples/demo/demo.h"
#include "vorn/src/tooling/headless/headless.h"

namespace {

namespace html = vorn::tooling::html;
namespace fs = std::filesystem;

TEST(HtmlExportWidths, SortedDistinctAndAtMostSix) {
  struct Case {
    std::vector<float> asked;
    const char* listed;  // the closing line's list, or the refusal
  } cases[] = {
      {{}, "[800.0]"},  // none asked: the window's width
      {{1000, 360, 640, 640}, "[360.0, 640.0, 1000.0]"},
      {{375.5f}, "[375.5]"},
      {{1, 2, 3, 4, 5, 6, 6}, "[1.0, 2.0, 3.0, 4.0, 5.0, 6.0]"},
      {{1, 2, 3, 4, 5, 6, 7}, "--html-widths: at most 6 widths, got 7"},
  };
  for (const Case& c : cases) {
    auto widths = html::page_widths(c.asked, 800);
    EXPECT_EQ(widths ? html::widths_text(*widths) : widths.error(), c.listed);
  }
}

TEST(HtmlExportSettle, AScreenAtRestIsExportedWithoutRunningTheClockOn) {
  auto idle = std::make_shared<const std::function<void()>>([] {});
  auto parts = vorn_demo::declare().into_parts(std::string("moved"));
  auto demo = vorn::tooling::runtime_for(parts.spec, std::move(parts.model), true, idle, 640, 400, 1);
  EXPECT_FALSE(html::export_at(*demo, 640, 400, 1).empty());
  EXPECT_LT(demo->clock.now, 1.0);
  // The clock never runs back; whatever still moves at a width has at most 240 steps.
  const double after_first = demo->clock.now;
  html::export_at(*demo, 900, 400, 1);
  EXPECT_GE(demo->clock.now, after_first);
  EXPECT_LE(demo->clock.now - after_first, html::kSettleSteps / 60.0 + 1e-9);
}

// The exported element whose key path ends with `suffix`, or none.
const vorn::runtime::web_export::ExportNode* find_node(const std::vector<vorn::runtime::web_export::ExportNode>& nodes,
                                                       std::string_view suffix) {
  for (const auto& n : nodes) {
    if (n.path.ends_with(suffix)) return &n;
  }
  return nullptr;
}

std::string declared(const vorn::runtime::web_export::ExportNode& node, std::string_view name) {
  std::string value;
  for (const auto& [n, v] : node.style) {
    if (n == name) value = v;
  }
  return value;
}

// Each width is laid out afresh rather than reached by resizing the window: no glide runs the
// clock on, so the demo's box, which flies to the other column half a second in, is still in
// its first column at the second width.
TEST(HtmlExportSettle, ALaterWidthShowsTheScreenAsTheFirstDid) {
  auto idle = std::make_shared<const std::function<void()>>([] {});
  auto parts = vorn_demo::declare().into_parts(std::nullopt);
  auto demo = vorn::tooling::runtime_for(parts.spec, std::move(parts.model), true, idle, 360, 400, 1);
  EXPECT_TRUE(find_node(html::export_at(*demo, 360, 400, 1), "left/flyer"));
  const auto wide = html::export_at(*demo, 640, 400, 1);
  EXPECT_EQ(demo->clock.now, 0);
  EXPECT_TRUE(find_node(wide, "left/flyer"));
  EXPECT_FALSE(find_node(wide, "right/flyer"));
}

// A text kept to one line is as tall as the layout made it, its line box taken up to whole
// device pixels at the export's scale; a text that wraps keeps its line height.
TEST(HtmlExportSettle, OneLineTextsTakeTheLineBoxOfTheLayout) {
  for (const auto& [scale, heading] : {std::pair{1.0f, "17px"}, std::pair{2.0f, "16.5px"}}) {
    SCOPED_TRACE(scale);
    auto idle = std::make_shared<const std::function<void()>>([] {});
    auto parts = vorn_demo::declare().into_parts(std::nullopt);
    auto demo = vorn::tooling::runtime_for(parts.spec, std::move(parts.model), true, idle, 360, 400, scale);
    const auto nodes = html::export_at(*demo, 360, 400, scale);
    const auto* title = find_node(nodes, "heading");
    const auto* paragraph = find_node(nodes, "paragraph");
    ASSERT_TRUE(title && paragraph);
    EXPECT_EQ(declared(*title, "line-height"), heading);
    EXPECT_EQ(declared(*paragraph, "line-height"), "16.25px");
  }
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HtmlExportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("html-export-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  vorn::tooling::args::Args html_args(const std::string& name) const {
    vorn::tooling::args::Args args;
    args.html = (folder_ / name).string();
    return args;
  }
  fs::path folder_;
};

TEST_F(HtmlExportRun, WritesOnePageForEveryWidthAndSaysSo) {
  auto args = html_args("p.html");
  args.html_widths = {1000, 360, 640, 640};
  args.theme = "light";
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(html::export_page(vorn_demo::declare(), args));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(said.starts_with("vorn: wrote " + *args.html + " (")) << said;
  EXPECT_TRUE(said.ends_with(" elements, widths [360.0, 640.0, 1000.0])\n")) << said;

  const std::string page = read_all(*args.html);
  EXPECT_TRUE(page.starts_with("<!doctype html><html lang=\"en\">"));
  EXPECT_NE(page.find("data-vorn-static"), std::string::npos);
  // Every width shows the demo at the same moment, where its rules agree: no width needs its own.
  EXPECT_EQ(page.find("@media"), std::string::npos);
  EXPECT_EQ(page.find("<!-- vorn:"), std::string::npos) << "both markers are filled";
}

TEST_F(HtmlExportRun, RefusalsWriteNothing) {
  auto missing = html_args("a.html");
  missing.html_template = (folder_ / "no-template.html").string();
  auto no_template = html::export_page(vorn_demo::declare(), missing);
  ASSERT_FALSE(no_template);
  EXPECT_TRUE(no_template.error().starts_with("--html-template " + *missing.html_template + ": ")) << no_template.error();

  auto seven = html_args("b.html");
  seven.html_widths = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_FALSE(html::export_page(vorn_demo::declare(), seven));

  vorn::tooling::args::Args into_nowhere;
  into_nowhere.html = (folder_ / "no-folder" / "c.html").string();
  auto unwritable = html::export_page(vorn_demo::declare(), into_nowhere);
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().starts_with("--html " + *into_nowhere.html + ": ")) << unwritable.error();

  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
