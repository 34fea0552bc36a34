// Element preparation: the text record made ready for measuring, the commit's default
// foreground applied, and the hover timing a node follows.
#include <cstring>

#include "base/src/fatal.h"
#include "base/src/cold.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/flatten.h"
#include "vorn/src/text/engine/hash.h"

namespace vorn::runtime::flatten {

namespace {

using el::text_spec::TextSpec;

// Secure text keeps nothing that could leak it: styling runs are zeroed before they go, and the
// shared source wipes itself when its last holder, this record or another, lets it go.
void strip_secure(TextSpec& t) {
  if (!t.spans.empty()) std::memset(static_cast<void*>(t.spans.data()), 0, t.spans.size() * sizeof(t.spans[0]));
  t.spans.clear();
  t.selectable = false;
  if (!t.rare.present()) return;
  el::text_spec::TextRare& more = t.rare.deref_mut();
  more.strikes.clear();
  more.highlights.clear();
  more.rings.clear();
  more.run_text.reset();
  more.live.reset();
}

bool has_decorations(const TextSpec& t) { return !t.rare->strikes.empty() || !t.rare->highlights.empty() || !t.rare->rings.empty(); }

// A single-line text input always lays its text out on one line.
bool input_forces_one_line(const el::InputSpec& input) { return input.flags[1] != 0; }

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdull;
}

}  // namespace

PreparedText prepare_text(Rc<el::text_spec::TextSpec>& text, const el::InputSpec* input, float pixel_scale) {
  if (!text) return {};
  if (text->secure) strip_secure(cold::detail::make_unique(text));
  if (!input) {
    if (text->secure) {
      TextSpec& t = cold::detail::make_unique(text);
      t.case_.reset();
      if (!t.revealed) t.conceal();
    }
  } else if (input_forces_one_line(*input) && text->wrap) {
    cold::detail::make_unique(text).wrap = false;
  }
  if (text->rare->live && (input || text->secure || text->wrap || text->elide || !text->spans.empty()))
    vorn::fatal(kLiveTextMessage);
  if (!input && !text->rare->live && (text->case_ || has_decorations(*text)))
    cold::detail::make_unique(text).apply_case();

  const bool one_line = !text->wrap || text->elide;  // the shaping flag single-line texts clear
  if (text->secure) {
    if (text->key_valid) cold::detail::make_unique(text).key_valid = false;
  } else if (!text->key_valid || text->key_scale != pixel_scale) {
    TextSpec& t = cold::detail::make_unique(text);
    t.shape_key = text::hash::shape_key(t.content, t.spans, t.font, one_line, pixel_scale, 0, t.rare->pills,
                                        t.conceal_glyphs);
    t.key_scale = pixel_scale;
    t.key_valid = true;
  }
  if (text->secure) return {0, true};
  const TextSpec& t = *text;
  uint64_t key = t.shape_key;
  key = mix(key, (uint64_t{t.wrap} << 0) | (uint64_t{t.elide} << 1) | (uint64_t{one_line} << 2) |
                     (uint64_t{t.fade_out} << 3) | (uint64_t{t.revealed} << 4) | (uint64_t{t.avoid_orphans} << 5) |
                     (uint64_t{t.elide_mode} << 8));
  key = mix(key, t.max_lines);
  key = mix(key, reinterpret_cast<uintptr_t>(t.rare->live.get()));
  return {key, false};
}

void take_foreground(Rc<el::text_spec::TextSpec>& text, el::InputSpec* input, el::visual::Visual& visual,
                     const std::optional<color::Color>& foreground) {
  if (!foreground) return;
  const color::Color fg = *foreground;
  if (text && !text->color_set) cold::detail::make_unique(text).color = fg;
  if (input) {
    if (input->flags[2] == 0) input->placeholder_color = {fg.r, fg.g, fg.b, 0.4f};
    if (!input->caret_color_set) input->caret_color = fg;
    const color::Color untouched{1, 1, 1, 0.2f};
    if (!input->selection_color_set && input->selection_color == untouched)
      input->selection_color = {fg.r, fg.g, fg.b, 0.2f};
  }
  if (visual.cold.present() && visual.cold->icon && !visual.cold->icon_color_set)
    visual.cold.deref_mut().icon_color = fg;
}

Rc<types::HoverAnims> inherit_hover_within(const el::anchor::Anchor* anchor, std::optional<size_t> parent,
                                           std::span<const Node> nodes) {
  if (anchor) {
    for (const Node& n : nodes)
      if (n.key && *n.key == anchor->key) {
        if (n.hover_anims) return n.hover_anims;
        break;
      }
  }
  if (parent) return nodes[*parent].hover_anims;
  return {};
}

}  // namespace vorn::runtime::flatten
