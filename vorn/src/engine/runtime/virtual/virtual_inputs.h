#pragma once
// Text inputs of rows that are built but not mounted. A focused input whose row scrolled out of
// its list's window has no node, yet keys must still reach it: its input spec is kept by key
// path until the next pass.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/src/fx_hash.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/input_spec.h"

namespace vorn::runtime::measure {

// Registers the focused text inputs of `el`'s subtree under their key paths (`parent_path`, "/"
// and the key, or "#" and `index` without one). Subtrees without the focused input are skipped.
// Under an inert row the copies are registered inactive.
void collect_virtual_inputs(const el::El& el, std::string_view parent_path, size_t index, bool row_inert,
                            FxHashMap<std::string, el::Owned<el::InputSpec>>& input_specs);

}  // namespace vorn::runtime::measure
