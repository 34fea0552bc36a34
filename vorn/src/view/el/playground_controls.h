#pragma once
// The component playground's column widths and the handlers of its two resizable edges: the
// list column on the left and the side column on the right, both kept within what the window
// leaves for the stage; and the document of the story filter field.
#include <functional>
#include <utility>

#include "vorn/src/text/edit/text_edit.h"

namespace vorn::el {
struct Drag;
namespace tx { class Tx; }
}  // namespace vorn::el

namespace vorn::playground {

namespace widths {
inline constexpr float DEFAULT_LIST = 200, MIN_LIST = 150, MAX_LIST = 520;
inline constexpr float DEFAULT_SIDE = 264, MIN_SIDE = 180, MAX_SIDE = 560;
}  // namespace widths

struct Controls {
  float list_width = widths::DEFAULT_LIST;  // points
  float side_width = widths::DEFAULT_SIDE;  // points
  edit::TextEdit filter{};  // what the story list is filtered by
  // Stores the widths through the playground's preference file.
  std::function<void(float list, float side)> on_save;

  void save_widths() const {
    if (on_save) on_save(list_width, side_width);
  }
  // Stores each width that is usable (finite and above 0), limited to its range and made
  // whole; an unusable one leaves its width as it was.
  void set_widths(float list, float side);
};

namespace widths {
// (list, side) clamped for a window `window` points wide; the side column first.
std::pair<float, float> clamp_pair(float list, float side, float window);
}  // namespace widths

// Handlers of the list edge and the side edge. `window` is the window width when the view was
// built.
void drag_list_edge(Controls& controls, el::Drag& drag, el::tx::Tx& tx, float window);
void drag_side_edge(Controls& controls, el::Drag& drag, el::tx::Tx& tx, float window);
void reset_list_width(Controls& controls, el::tx::Tx& tx);
void reset_side_width(Controls& controls, el::tx::Tx& tx);

// Edit accessor of the filter field: the field shows and edits the controls' own document.
edit::TextEdit& filter_document(Controls& controls);

}  // namespace vorn::playground
