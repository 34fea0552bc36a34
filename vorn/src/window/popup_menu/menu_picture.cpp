/*
 * Turns one menu level into rows with fixed places, then into pixels. The row functions work by
 * arithmetic alone, and `menu_view` builds its column from the same rows, so the drawn picture and
 * a hit test agree without a layout. A caller first asks `width_of`, which lays the menu out on
 * the widest stage and measures it, then hands that width to `paint`, which lays it out again and
 * reads the result back from the GPU. Each call builds a fresh runtime, while the GPU and renderer
 * in `Parts` are reused.
 */
#include "vorn/src/window/popup_menu/menu_picture.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/el.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/services/frame_timing/clock.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::popup_menu {

bool Row::live() const {
  if (!entry) return false;
  if (const Item* item = std::get_if<Item>(entry)) return item->enabled;
  return std::holds_alternative<Submenu>(*entry);
}

// The rows point into `menu.items`, so the menu must outlive them and its items must not be
// changed meanwhile. An item, a separator and an item get tops 4, 26 and 35.
std::vector<Row> rows_of(const PopupMenu& menu) {
  std::vector<Row> rows;
  float y = kMenuPadding;
  for (const Entry& e : menu.items) {
    const float h = std::holds_alternative<Separator>(e) ? kSeparatorHeight : kRowHeight;
    rows.push_back({y, h, &e});
    y += h;
  }
  return rows;
}

float height_of(const std::vector<Row>& rows) {
  // The last row's bottom already includes the top padding, so only the bottom one is added: tops
  // 4, 26 and 35 end at 57, giving 61. An empty menu is 8 high.
  return (rows.empty() ? kMenuPadding : rows.back().top + rows.back().height) + kMenuPadding;
}

std::optional<size_t> row_at(const std::vector<Row>& rows, float y) {
  for (size_t i = 0; i < rows.size(); ++i) {
    // The bottom edge is exclusive, so neighbouring rows never both match: with a first row of 4
    // to 26, y = 26 belongs to the second. Disabled items are still returned; callers ask
    // `live()`.
    if (y >= rows[i].top && y < rows[i].top + rows[i].height)
      return std::holds_alternative<Separator>(*rows[i].entry) ? std::nullopt : std::optional(i);
  }
  return std::nullopt;
}

namespace {

// The widest a menu grows: long titles are cut rather than making a window wider than a screen.
constexpr float kMaxWidth = 640;

// `ink_for` fills this by position, so the order of the fields matters.
struct Ink {
  color::Color background, border, text, dim, highlight, highlight_text;
};

Ink ink_for(bool dark) {
  if (dark)
    return {{0.11f, 0.11f, 0.12f, 1}, {0.3f, 0.3f, 0.32f, 1}, {0.92f, 0.92f, 0.93f, 1},
            {0.45f, 0.45f, 0.47f, 1}, {0.04f, 0.32f, 0.9f, 1}, {1, 1, 1, 1}};
  return {{0.97f, 0.97f, 0.97f, 1}, {0.78f, 0.78f, 0.8f, 1}, {0.07f, 0.07f, 0.08f, 1},
          {0.6f, 0.6f, 0.62f, 1}, {0.04f, 0.32f, 0.9f, 1}, {1, 1, 1, 1}};
}

struct MenuPage {
  const PopupMenu* menu = nullptr;
  float min_width = 0;
  std::optional<size_t> hover;
};

el::El label(std::string text, color::Color colour) {
  text::FontSpec font = el::text_spec::TextSpec::default_font();
  font.size = 13;
  return el::text(std::move(text)).font(font).color(colour).single_line().truncate();
}

el::El centred(el::El e) {
  e.style.modify_cold([](layout_engine::Style& s) { s.align_items.keyword = layout_engine::AlignKeyword::Center; });
  return e;
}

el::El row_view(const Row& row, bool hovered, const Ink& ink) {
  if (std::holds_alternative<Separator>(*row.entry)) {
    el::El line = el::group().h(1).grow(1).mx(8).fill(ink.border);
    return centred(el::group().w_full().h(kSeparatorHeight).child(std::move(line)));
  }
  const Item* item = std::get_if<Item>(row.entry);
  const Submenu* sub = std::get_if<Submenu>(row.entry);
  // A submenu has no enabled flag and counts as enabled.
  const bool enabled = !item || item->enabled;
  const color::Color text = !enabled ? ink.dim : hovered ? ink.highlight_text : ink.text;
  const color::Color side = !enabled || !hovered ? ink.dim : ink.highlight_text;
  // The mark's column is added even when nothing is checked, so that all titles start at the same
  // x.
  el::El mark = el::group().w(22).pl(8);
  if (item && item->checked) mark = std::move(mark).child(label("\u2713", text));
  el::El out = centred(el::group().w_full().h(kRowHeight).pr(12).gap(4))
                   .child(std::move(mark))
                   .child(label(item ? item->title : sub->title, text).grow(1));
  if (item && item->key_equivalent) out = std::move(out).child(label(*item->key_equivalent, side).ml(20));
  if (sub) out = std::move(out).child(label("\u203A", side).ml(20));
  if (hovered && enabled) out = std::move(out).fill(ink.highlight).radius(4);
  return std::move(out).mx(4);
}

el::El menu_view(const MenuPage& page, runtime::cx::Cx& cx) {
  const Ink ink = ink_for(cx.dark);
  const std::vector<Row> rows = rows_of(*page.menu);
  // The key is what `width_of` looks up to measure the column. The height is set from `height_of`
  // rather than left to the content.
  el::El column = el::group().key("menu").min_w(page.min_width).max_w(kMaxWidth).h(height_of(rows)).py(kMenuPadding);
  column.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  column = std::move(column).fill(ink.background).border(1, ink.border).radius(6);
  // An empty `hover` equals no index, so nothing is highlighted.
  for (size_t i = 0; i < rows.size(); ++i) column = std::move(column).child(row_view(rows[i], page.hover == i, ink));
  return el::group().w_full().h_full().child(std::move(column));
}

}  // namespace

struct MenuPainter::Parts {
  render::Gpu gpu;
  std::unique_ptr<render::Renderer> renderer;
};

namespace {
// A runtime that has laid out and painted one frame of the menu on a stage `width` points wide.
std::unique_ptr<runtime::ModelRuntime<MenuPage>> staged(MenuPage page, float width, float scale, bool dark) {
  // The page keeps only a pointer to the menu, which must stay alive as long as the returned
  // runtime.
  const float height = height_of(rows_of(*page.menu));
  auto rt = runtime::ModelRuntime<MenuPage>::make(page, menu_view, dark, width, height, scale);
  vorn::frame::clock::FrameClock clock(vorn::frame::Instant{});
  clock.advance_by(*rt, vorn::frame::Instant{}, 0);
  return rt;
}
}  // namespace

std::unique_ptr<MenuPainter> MenuPainter::make() {
  std::optional<render::Gpu> gpu = render::Gpu::headless();
  if (!gpu) return nullptr;
  // The renderer is made from the device before `gpu` is moved into `Parts` on the next step.
  // `Parts` declares the GPU first, so the renderer is destroyed before it.
  auto renderer = std::make_unique<render::Renderer>(gpu->device, gpu::TextureFormat::Rgba8UnormSrgb);
  auto parts = std::unique_ptr<Parts>(new Parts{std::move(*gpu), std::move(renderer)});
  return std::unique_ptr<MenuPainter>(new MenuPainter(std::move(parts)));
}

MenuPainter::MenuPainter(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
MenuPainter::~MenuPainter() = default;

float MenuPainter::width_of(const PopupMenu& menu, float min_width, float scale, bool dark) {
  // Laid out on a stage as wide as a menu may grow: the column takes its widest row's width.
  auto rt = staged(MenuPage{&menu, std::max(0.0f, min_width), std::nullopt}, kMaxWidth, scale, dark);
  float width = std::max(0.0f, min_width);
  // If the column or its box is not found, the width stays at `min_width`.
  if (const auto at = runtime::elements::first_named(*rt, "menu"))
    if (const auto box = rt->drawn_rect(*at)) width = std::max(width, (*box)[2]);
  // Rounded up so the painted width is not below the measured one: 143.2 becomes 144. The cap is a
  // whole number, so rounding cannot pass it.
  return std::ceil(std::clamp(width, 1.0f, kMaxWidth));
}

Picture MenuPainter::paint(const PopupMenu& menu, float width, float scale, bool dark, std::optional<size_t> hover) {
  Parts& p = *parts_;
  auto rt = staged(MenuPage{&menu, width, hover}, width, scale, dark);
  Picture out;
  // The X11 tracker sizes its window with the same rounding and shows a picture only when both
  // sizes match, so change the two together. A menu 144 by 61 points at scale 1.5 gives 216 by 92
  // pixels.
  out.width = std::max<uint32_t>(1, uint32_t(std::lround(width * scale)));
  out.height = std::max<uint32_t>(1, uint32_t(std::lround(height_of(rows_of(menu)) * scale)));
  const render::Offscreen target =
      render::Offscreen::with_format(p.gpu.device, out.width, out.height, gpu::TextureFormat::Rgba8UnormSrgb);
  p.renderer->prepare_surfaces(p.gpu.device, p.gpu.queue, rt->paint.surface_draws, out.width, out.height);
  p.renderer->prepare(p.gpu.device, p.gpu.queue, rt->text->atlas(), rt->output.instances, out.width, out.height);
  auto encoder = p.gpu.device.create_command_encoder("pop-up menu");
  p.renderer->draw(encoder, target.view, rt->clear_color());
  p.renderer->submit(p.gpu.queue, encoder);
  out.bgra = target.read_rgba(p.gpu.device, p.gpu.queue);
  // Swaps red and blue to turn RGBA into BGRA; green and alpha stay put. The bound also copes with
  // an empty read-back.
  for (size_t i = 0; i + 3 < out.bgra.size(); i += 4) std::swap(out.bgra[i], out.bgra[i + 2]);
  return out;
}

}  // namespace vorn::popup_menu
