#include "vorn/src/view/playground/widths.h"

#include <cmath>
#include <string>

#include "vorn/src/view/el/playground_controls.h"
#include "vorn/src/services/prefs/prefs.h"

namespace vorn::playground::widths {

Widths Widths::prefs(std::string_view app_id) {
  Widths widths;
  widths.loader = [id = std::string(app_id)]() {
    const prefs::Prefs file = prefs::Prefs::open(id);
    return std::pair{file.get<float>(LIST_KEY).value_or(DEFAULT_LIST),
                     file.get<float>(SIDE_KEY).value_or(DEFAULT_SIDE)};
  };
  widths.saver = [id = std::string(app_id)](float list, float side) {
    prefs::Prefs file = prefs::Prefs::open(id);
    // Both keys change on one opened map and reach the file in one save, so no reader (and no
    // crash) ever sees one width new and the other old.
    bool changed = false;
    const auto change = [&](const char* key, float width, float default_width) {
      if (std::fabs(width - default_width) < 0.5f) {
        changed |= file.erase(key);
      } else {
        file.put(key, width);
        changed = true;
      }
    };
    change(LIST_KEY, list, DEFAULT_LIST);
    change(SIDE_KEY, side, DEFAULT_SIDE);
    // A failure to save leaves the widths as they are on screen; nobody is told.
    if (changed) (void)file.save();
  };
  return widths;
}

}  // namespace vorn::playground::widths
