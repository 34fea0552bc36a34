#include "vorn/src/engine/native_menu/standard.h"

namespace vorn::native_menu::standard {

const StandardItem* by_action(std::string_view selector) {
  for (const StandardItem& row : STANDARD_ITEMS) {
    if (row.action == selector) return &row;
  }
  return nullptr;
}

namespace {
int standard_menu_weight(std::string_view title) {
  if (title == "File") return 1;
  if (title == "Edit") return 2;
  if (title == "Window") return 4;
  if (title == "Help") return 5;
  return 3;
}
}  // namespace

size_t top_index(std::string_view title, std::span<const std::string> existing) {
  const int weight = standard_menu_weight(title);
  for (size_t i = 1; i < existing.size(); ++i) {
    if (standard_menu_weight(existing[i]) > weight) return i;
  }
  return existing.size();
}

Route route(const StandardItem& row, bool window_enabled, const std::optional<KeyDescription>& key) {
  Route r;
  if (key) {
    std::string lower = key->text;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    r.key_matches = lower == std::string(1, row.key) && key->command && key->shift == row.shift && !key->option &&
                    !key->control;
  }
  r.window_fallback = (row.index == kMinimizeRow || row.index == kCloseRow) && window_enabled;
  return r;
}

}  // namespace vorn::native_menu::standard
