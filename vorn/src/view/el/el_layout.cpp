// Layout builders: each writes the element's layout style through one or two setters.
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/virtual_rows.h"

namespace vorn::el {

using Dimension = layout_engine::Dim;

// The `&&` means these run on a temporary or moved element, and each hands back a reference to
// that same element, so a chain edits one object; a chain begun on a temporary must be stored in
// an `El` before its full expression ends. Percent takes a fraction: w_frac(0.25) is a quarter.
El&& El::w_full() && { style.set_width(Dimension::percent(1.0f)); return std::move(*this); }
El&& El::h_full() && { style.set_height(Dimension::percent(1.0f)); return std::move(*this); }
El&& El::w_frac(float f) && { style.set_width(Dimension::percent(f)); return std::move(*this); }

El&& El::size(float width, float height) && {
  style.set_width(Dimension::points(width));
  style.set_height(Dimension::points(height));
  return std::move(*this);
}

El&& El::min_w(float v) && { style.set_min_width(Dimension::points(v)); return std::move(*this); }
El&& El::min_h(float v) && { style.set_min_height(Dimension::points(v)); return std::move(*this); }
El&& El::max_w(float v) && { style.set_max_width(Dimension::points(v)); return std::move(*this); }
El&& El::padding(float v) && { style.set_padding_all(Dimension::points(v)); return std::move(*this); }

// The value goes to both sides, so px(12) takes 24 across in all.
El&& El::px(float v) && {
  style.set_pad_left(v);
  style.set_pad_right(v);
  return std::move(*this);
}

El&& El::py(float v) && {
  style.set_pad_top(v);
  style.set_pad_bottom(v);
  return std::move(*this);
}

El&& El::pt(float v) && { style.set_pad_top(v); return std::move(*this); }
El&& El::pb(float v) && { style.set_pad_bottom(v); return std::move(*this); }
El&& El::pl(float v) && { style.set_pad_left(v); return std::move(*this); }
El&& El::pr(float v) && { style.set_pad_right(v); return std::move(*this); }
El&& El::mx(float v) && { style.set_margin_x(Dimension::points(v)); return std::move(*this); }
El&& El::mt(float v) && { style.set_margin_top(v); return std::move(*this); }
El&& El::mb(float v) && { style.set_margin_bottom(v); return std::move(*this); }
El&& El::ml(float v) && { style.set_margin_left(v); return std::move(*this); }
El&& El::mr(float v) && { style.set_margin_right(v); return std::move(*this); }
El&& El::gap(float v) && { style.set_gap(v, v); return std::move(*this); }
El&& El::grow(float v) && { style.set_grow(v); return std::move(*this); }

El&& El::pin(std::optional<float> left, std::optional<float> top, std::optional<float> right,
             std::optional<float> bottom) && {
  // Presence decides, not the number: a 0 pins that side at 0 points, while nullopt leaves it
  // auto.
  auto inset = [](std::optional<float> v) { return v ? Dimension::points(*v) : Dimension::auto_(); };
  // The setter wants left, right, top, bottom, while this method takes left, top, right, bottom.
  // All four have one type, so a swapped pair would still compile.
  style.set_absolute_inset(inset(left), inset(right), inset(top), inset(bottom));
  return std::move(*this);
}

El&& El::absolute(float x, float y) && {
  // In the setter's order, absolute(10, 20) passes 10, auto, 20, auto, just as pin(10, 20,
  // nullopt, nullopt) does.
  style.set_absolute_inset(Dimension::points(x), Dimension::auto_(), Dimension::points(y),
                           Dimension::auto_());
  return std::move(*this);
}

// A virtual stack marks its own subtree as holding a list, so windowing walks down to it.
El&& El::virtualize(float estimate) && {
  rare.deref_mut().virtual_stack = estimate;
  subtree_flag = true;
  return std::move(*this);
}

El&& El::virtual_rows(Rc<virtual_rows::RowSource> source, std::optional<uint64_t> revision) && {
  // The revision is overwritten even by nullopt, so an earlier one never stays behind with a new
  // source.
  ElCold& cold = rare.deref_mut();
  cold.rows = std::move(source);
  cold.rows_revision = revision;
  return std::move(*this);
}

}  // namespace vorn::el
