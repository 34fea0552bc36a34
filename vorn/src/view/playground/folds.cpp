// Which groups of the story list are folded, and how a change reaches the folds saver.
#include <algorithm>

#include "vorn/src/view/playground/core.h"

namespace vorn::playground::live {

// While a filter is typed no group counts as folded, so matches can't be hidden; the stored folds
// stay as they are.
bool Core::is_folded(std::string_view group) const {
  if (!filter_text().empty()) return false;
  return std::find(folds.begin(), folds.end(), group) != folds.end();
}

// Groups come in the order they are first met in the list order; the views point into the items'
// names or fixed text, not into the folds.
std::vector<std::string_view> Core::all_groups() const {
  std::vector<std::string_view> groups;
  for (const size_t item : order)
    for (const std::string_view g : groups_of(item))
      if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  return groups;
}

void Core::refold(const std::function<void(std::vector<std::string>&)>& change) {
  const std::vector<std::string> before = folds;
  change(folds);
  if (folds == before || !fold_store.saver) return;
  // With every group folded by default, what is worth keeping is the groups that are open.
  std::vector<std::string> keep;
  // With groups A, B and C and only B open, the saver receives B here, but A and C when groups
  // start open.
  if (folded_by_default) {
    for (const std::string_view g : all_groups())
      if (std::find(folds.begin(), folds.end(), g) == folds.end()) keep.emplace_back(g);
  } else {
    keep = folds;
  }
  fold_store.saver(keep);
}

void Core::fold(std::string_view group, FoldAction action) {
  // Copied because the view may point into a string of the very list that the change edits.
  const std::string g(group);
  refold([&](std::vector<std::string>& list) {
    const bool present = std::find(list.begin(), list.end(), g) != list.end();
    const bool folding = action == FoldAction::Fold || (action == FoldAction::Toggle && !present);
    if (folding) {
      if (!present) list.push_back(g);
    } else {
      std::erase(list, g);
    }
  });
}

// Assigns the folds directly, not through refold, so loading never calls the saver. Saved names
// that no longer match a group are dropped.
void Core::load_folds(const std::vector<std::string>& saved) {
  folds.clear();
  for (const std::string_view g : all_groups()) {
    const bool listed = std::find(saved.begin(), saved.end(), g) != saved.end();
    // The saved list means open groups when folding is the default, so a listed group is then left
    // unfolded and an unlisted one folded.
    if (listed != folded_by_default) folds.emplace_back(g);
  }
}

}  // namespace vorn::playground::live
