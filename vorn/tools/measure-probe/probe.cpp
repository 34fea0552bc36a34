#include "vorn/tools/measure-probe/probe.h"

#include <charconv>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/virtual_rows.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/cx.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::tools::measure_probe {

namespace {

using el::El;
using runtime::cx::Cx;

text::FontSpec font(float size, float line_height) {
  text::FontSpec f;
  f.size = size;
  f.line_height = line_height;
  return f;
}

El boxes(Cx&, const Options&) {
  return el::group().padding(12).gap(8).children(std::vector<El>{
      el::group().key("a").w(60).h(40),
      el::group().key("b").w(80).padding(6).gap(4).children(
          std::vector<El>{el::group().key("b1").w(20).h(20), el::group().key("b2").w(30).h(10)}),
      el::group().key("c").grow(1).h(24).padding(3),
  });
}

El texts(Cx&, const Options&) {
  const char* para = "The quick brown fox jumps over the lazy dog and keeps on running far away.";
  return el::group().padding(10).gap(10).children(std::vector<El>{
      el::text(para).key("wrapped").font(font(14, 18)).wrap().w(150),
      el::text(para).key("clamped").font(font(14, 18)).wrap().max_lines(2).w(120),
      el::text(para).key("elided").font(font(14, 18)).elide(0).w(90),
  });
}

El aspect(Cx&, const Options&) {
  El fitted = el::group().key("fitted").w_full().h_full();
  fitted.rare.deref_mut().fit = 2;
  return el::group().padding(20).child(std::move(fitted));
}

El popover(Cx&, const Options&) {
  El pop = el::group().key("pop").absolute(0, 0).w(120).h(700).padding(8).child(el::group().key("inner").w_full().h(30));
  pop.rare.deref_mut().anchor = el::anchor::Anchor{"target", 4, {1, 0, 0, 1}};  // fit beside, below, start-aligned
  return el::group().children(std::vector<El>{el::group().key("target").absolute(100, 230).size(100, 30), std::move(pop)});
}

El self_read(Cx& cx, const Options&) {
  // Sizes its label from what it read of its own box last time.
  layout_read::note_read_at(cx.reads.borrow_mut().reads(), "panel", std::nullopt, 0);
  cx.read_layout = true;
  auto seen = cx.rects.rects.find("panel");
  const float width = seen != cx.rects.rects.end() && seen->second ? (*seen->second)[2] : 0;
  return el::group().padding(16).child(el::group().key("panel").grow(1).h(40).child(
      el::group().key("label").w(width / 2).h(20)));
}

// A virtual list under a scroll viewport filling the window: rows of three heights around the
// 40 pt estimate, so the window is chosen from estimates and then from measured heights.
constexpr std::string_view kListView = "screen/view";

El column(El el) {
  el.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return el;
}

El list(Cx&, const Options& o) {
  el::virtual_rows::RowSource source;
  source.count_rows = el::make_callback<size_t()>([n = o.rows] { return n; });
  source.key_of = el::make_callback<std::string(size_t)>([](size_t i) { return "r" + std::to_string(i); });
  source.build_with = el::make_callback<El(const states::States&, size_t)>([](const states::States&, size_t i) {
    return el::group().h(30 + 10 * float(i % 3)).padding(4).child(el::group().key("mark").w(12).h(12));
  });
  El rows = column(el::group().key("list")).gap(2).virtualize(40).virtual_rows(Rc<el::virtual_rows::RowSource>::make(std::move(source)));
  rows.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
  El view = column(el::group().key("view").grow(1)).child(std::move(rows));
  // The viewport takes the window's room, never its rows' height.
  view.style.modify_cold([](layout_engine::Style& s) { s.min_height = layout_engine::Dim::points(0); });
  view.rare.deref_mut().scroll = false;
  return column(el::group().key("screen").padding(8)).child(std::move(view));
}

struct Scene {
  std::string_view name;
  El (*view)(Cx&, const Options&);
};

constexpr Scene kScenes[] = {
    {"boxes", boxes},   {"text", texts},         {"aspect", aspect},
    {"popover", popover}, {"self-read", self_read}, {"list", list},
};

std::string numbers(std::initializer_list<float> values) {
  std::string out = "[";
  for (float v : values) {
    if (out.size() > 1) out += ',';
    out += number(v);
  }
  return out + "]";
}

}  // namespace

std::unique_ptr<text::TextSystem> geist() { return text::geist::make_text_system(); }

std::string number(float v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, end);
}

std::vector<std::string_view> scene_names() {
  std::vector<std::string_view> out;
  for (const Scene& s : kScenes) out.push_back(s.name);
  return out;
}

std::optional<std::string> run(const Options& o) {
  const Scene* scene = nullptr;
  for (const Scene& s : kScenes)
    if (s.name == o.scene) scene = &s;
  if (!scene) return std::nullopt;

  uint32_t passes = 0;
  auto rt = runtime::ModelRuntime<int>::with_text(
      0,
      [&](const int&, Cx& cx) {
        ++passes;
        return scene->view(cx, o);
      },
      false, geist(), o.width, o.height, o.scale);
  rt->window.fit_height = o.fit_height;
  if (o.scroll) {
    // The viewport's id is handed out ahead of its first pass so that it starts scrolled.
    const vorn_motion::props::NodeId id{rt->tree.next_node_id++};
    rt->tree.node_ids.emplace(std::string(kListView), id);
    rt->scrolling.states[id].offset_y = *o.scroll;
  }
  rt->refresh_layout_seen();
  const el::tx::Tx tx = rt->transaction();
  runtime::commit::Measured m = rt->settle_layout_reads(rt->measure_pass(tx, true), tx);

  std::string out;
  for (const auto& n : m.nodes) {
    const auto& r = n.layout_result;
    out += "{\"path\":" + nlohmann::json(n.path).dump() + ",\"id\":" + std::to_string(n.id.value) + ",\"parent\":" +
           (n.parent ? std::to_string(*n.parent) : "null") + ",\"box\":" + numbers({r[0], r[1], r[2], r[3]}) +
           ",\"insets\":" + numbers({r[8], r[9], r[10], r[11]});
    if (n.text) {
      out += ",\"lines\":" + std::to_string(n.text_layout ? n.text_layout->lines().size() : 0);
      out += ",\"elided\":";
      out += n.elided_range ? "[" + std::to_string(n.elided_range->first) + "," +
                                  std::to_string(n.elided_range->second) + "]"
                            : "null";
    }
    out += "}\n";
  }
  out += "{\"passes\":" + std::to_string(passes) + "}\n";
  return out;
}

}  // namespace vorn::tools::measure_probe
