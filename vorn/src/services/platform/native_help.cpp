/*
 * Keeps a view's tool tips equal to the wanted help regions with few changes. sync snaps the
 * regions, matches them against the installed ones, removes the leftovers, adds what is missing
 * and remembers the view for later removals.
 */
#include "vorn/src/services/platform/native_help.h"

#include <cmath>

namespace vorn::platform::help {

Matches diff(const std::vector<Region>& installed, const std::vector<HelpRegion>& wanted) {
  Matches m{std::vector<bool>(wanted.size()), std::vector<bool>(installed.size())};
  for (size_t w = 0; w < wanted.size(); ++w)
    for (size_t i = 0; i < installed.size(); ++i) {
      // An installed region serves one wanted region only, so two identical wanted regions need
      // two installed tips.
      if (m.installed[i] || installed[i].rect != wanted[w].rect || installed[i].text != wanted[w].text) continue;
      m.installed[i] = m.wanted[w] = true;
      break;
    }
  return m;
}

std::vector<HelpRegion> snap(const std::vector<HelpRegion>& wanted, float scale) {
  std::vector<HelpRegion> out;
  for (const HelpRegion& r : wanted) {
    HelpRegion s = r;
    // At scale 2, 10.3 becomes 10.5, while edges at 10.1 and 10.2 both become 10 and the region is
    // dropped as empty. Equal input snaps to equal floats, which the exact comparison in diff
    // relies on.
    for (float& v : s.rect) v = std::round(v * scale) / scale;
    if (s.rect[0] < s.rect[2] && s.rect[1] < s.rect[3]) out.push_back(std::move(s));
  }
  return out;
}

NativeHelp::Change NativeHelp::sync(std::shared_ptr<sys::native_ui::ToolTipView> view, float scale,
                                    const std::vector<HelpRegion>& wanted_raw) {
  Change change;
  const std::vector<HelpRegion> wanted = snap(wanted_raw, scale);
  const Matches m = diff(regions_, wanted);
  bool all = true;
  for (bool b : m.wanted) all = all && b;
  for (bool b : m.installed) all = all && b;
  if (all || !view) return change;
  std::vector<Region> kept;
  for (size_t i = 0; i < regions_.size(); ++i) {
    if (m.installed[i]) {
      kept.push_back(std::move(regions_[i]));
      continue;
    }
    // Tags belong to the view that gave them.
    if (view_) view_->remove_tool_tip(regions_[i].tag);
    change.removed.push_back(regions_[i].tag);
  }
  for (size_t w = 0; w < wanted.size(); ++w) {
    if (m.wanted[w]) continue;
    const auto& r = wanted[w].rect;
    // The view takes an origin and a size, not two corners.
    Region added{wanted[w].text, r, view->add_tool_tip({r[0], r[1], double(r[2]) - r[0], double(r[3]) - r[1]}, wanted[w].text)};
    change.added.push_back(added);
    kept.push_back(std::move(added));
  }
  regions_ = std::move(kept);
  view_ = std::move(view);
  return change;
}

NativeHelp::~NativeHelp() {
  if (view_) view_->remove_all_tool_tips();
}

}  // namespace vorn::platform::help
