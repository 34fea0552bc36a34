// 1,000 paragraphs of mixed English and Chinese, 100 words each, laid out at 16 px in 400 px:
// by the text system from empty caches (cold) and from its layout cache (warm), and by Pango
// with the same font files; the first layout of the process (a new text system, one
// paragraph), measured once before anything else warmed up; and the first layouts of a text
// system over the installed fonts.
#include <benchmark/benchmark.h>

#include <fontconfig/fontconfig.h>
#include <pango/pangoft2.h>

#include <random>
#include <string>
#include <vector>

#include "base/src/source_dir.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

const std::string kGeist = std::string(vorn::source_dir()) + "/deps/npm/node_modules/geist/dist/fonts/geist-sans/Geist-Regular.ttf";
const std::string kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr float kWidth = 400;

const std::vector<std::string>& paragraphs() {
  static const std::vector<std::string> list = [] {
    const char* english[] = {"the", "review", "found", "natural", "English", "sentence", "article", "before",
                             "noun", "tense", "should", "consistent", "writing", "clearly", "helps", "people",
                             "understand", "what", "you", "mean", "every", "lesson", "counts", "again"};
    const char* chinese[] = {"我们", "发现", "文本", "需要", "修改", "冠词", "时态", "问题", "自然", "英语",
                             "句子", "老师", "解释", "原因", "每次", "检查"};
    std::mt19937 rng(7);
    std::vector<std::string> out;
    for (int p = 0; p < 1000; ++p) {
      std::string text;
      for (int w = 0; w < 100; ++w) {
        bool zh = rng() % 10 < 3;
        if (!text.empty() && !zh) text += ' ';
        text += zh ? chinese[rng() % std::size(chinese)] : english[rng() % std::size(english)];
      }
      out.push_back(std::move(text));
    }
    return out;
  }();
  return list;
}

vorn::text::TextSystem make_text_system() {
  vorn::text::TextSystem::Options options;
  options.system_files = std::vector<sys::font_collection::FontFile>{{"notosanscjkregularttc", kCjk}};
  return vorn::text::TextSystem({vorn::text::geist::font(vorn::text::geist::kSans)}, {"Geist", "Geist Mono"}, std::move(options));
}

vorn::text::TextSystem& text_system() {
  static vorn::text::TextSystem ts = make_text_system();
  return ts;
}

// The first layout in the process: a new text system (its fonts read and registered) and one
// mixed paragraph, with every process-wide first use (Unicode data, font library) in it too.
void FirstInProcess(benchmark::State& state) {
  const std::string& text = paragraphs()[0];
  for (auto _ : state) {
    vorn::text::TextSystem ts = make_text_system();
    vorn::text::LayoutRequest r;
    r.text = text;
    r.width = kWidth;
    r.font.size = 16;
    r.font.line_height = 24;
    benchmark::DoNotOptimize(ts.layout_keyed(r)->lines().size());
  }
}
BENCHMARK(FirstInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

// A text system as the application makes it (the walk over the installed fonts, the CJK,
// symbol and emoji families) and its first layouts: an English line, then a mixed paragraph.
// Installed files are read only when a text needs one of their faces.
void FirstWithInstalledFonts(benchmark::State& state) {
  for (auto _ : state) {
    vorn::text::TextSystem ts({vorn::text::geist::font(vorn::text::geist::kSans)}, {"Geist", "Geist Mono"});
    vorn::text::LayoutRequest r;
    r.width = kWidth;
    r.font.size = 16;
    r.font.line_height = 24;
    r.text = "Write naturally: every lesson counts.";
    benchmark::DoNotOptimize(ts.layout_keyed(r)->lines().size());
    r.text = paragraphs()[1];
    benchmark::DoNotOptimize(ts.layout_keyed(r)->lines().size());
  }
}
BENCHMARK(FirstWithInstalledFonts)->Iterations(1)->Unit(benchmark::kMillisecond);

size_t layout_all(vorn::text::TextSystem& ts) {
  size_t lines = 0;
  vorn::text::LayoutRequest r;
  r.width = kWidth;
  r.font.size = 16;
  r.font.line_height = 24;
  for (const std::string& p : paragraphs()) {
    r.text = p;
    lines += ts.layout_keyed(r)->lines().size();
  }
  return lines;
}

void TextSystemCold(benchmark::State& state) {
  auto& ts = text_system();
  size_t lines = 0;
  for (auto _ : state) {
    ts.drop_shaped();  // every paragraph is shaped and broken again
    lines = layout_all(ts);
  }
  state.counters["lines"] = double(lines);
  state.counters["paragraphs"] = 1000;
}
BENCHMARK(TextSystemCold)->Unit(benchmark::kMillisecond);

void TextSystemWarm(benchmark::State& state) {
  auto& ts = text_system();
  layout_all(ts);
  size_t lines = 0;
  for (auto _ : state) lines = layout_all(ts);
  state.counters["lines"] = double(lines);
}
BENCHMARK(TextSystemWarm)->Unit(benchmark::kMillisecond);

void Pango(benchmark::State& state) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(kGeist.c_str()));
  FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(kCjk.c_str()));
  PangoFontMap* map = pango_ft2_font_map_new();
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* desc = pango_font_description_from_string("Geist, Noto Sans CJK SC 16px");
  size_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    for (const std::string& p : paragraphs()) {
      PangoLayout* layout = pango_layout_new(context);
      pango_layout_set_font_description(layout, desc);
      pango_layout_set_width(layout, int(kWidth * PANGO_SCALE));
      pango_layout_set_text(layout, p.data(), int(p.size()));
      lines += size_t(pango_layout_get_line_count(layout));
      g_object_unref(layout);
    }
  }
  state.counters["lines"] = double(lines);
  pango_font_description_free(desc);
  g_object_unref(context);
  g_object_unref(map);
  FcConfigDestroy(config);
}
BENCHMARK(Pango)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
