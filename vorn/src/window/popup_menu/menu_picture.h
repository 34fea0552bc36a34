#pragma once
// A pop-up menu as the framework draws it for a desktop without native menus: the rows of one
// menu level (titles, check marks, key labels, a submenu's arrow, separators), disabled items
// dimmed and the row under the pointer highlighted, laid out and drawn by a runtime of its own into
// pixels the pop-up window shows. The rows' places are fixed here, so hit tests need no layout.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vorn/src/view/el/tx_requests.h"

namespace vorn::popup_menu {

inline constexpr float kRowHeight = 22, kSeparatorHeight = 9, kMenuPadding = 4;

// One line of a menu: where it is (points from the menu's top) and what it holds.
struct Row {
  float top = 0, height = 0;
  const Entry* entry = nullptr;
  // Whether a press here can pick or open something: an enabled item, or a submenu.
  bool live() const;
};

// The rows of `menu`, top to bottom, and the menu's height with its padding.
std::vector<Row> rows_of(const PopupMenu& menu);
float height_of(const std::vector<Row>& rows);
// The row at `y` points from the menu's top, separators and padding excluded.
std::optional<size_t> row_at(const std::vector<Row>& rows, float y);

// Pixels of one menu level: BGRA rows, premultiplied, `width` by `height` device pixels.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
};

// Draws menus; holds the GPU, renderer and text system between menus, so that a menu opens
// without starting them again. None when no GPU adapter is there.
class MenuPainter {
 public:
  static std::unique_ptr<MenuPainter> make();
  ~MenuPainter();
  // The menu's width in points: its widest row, at least `min_width`, at most a screen's share.
  float width_of(const PopupMenu& menu, float min_width, float scale, bool dark);
  // The menu `width` points wide; `hover`: the row highlighted, by index into `rows_of(menu)`.
  Picture paint(const PopupMenu& menu, float width, float scale, bool dark, std::optional<size_t> hover);

  struct Parts;

 private:
  explicit MenuPainter(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace vorn::popup_menu
