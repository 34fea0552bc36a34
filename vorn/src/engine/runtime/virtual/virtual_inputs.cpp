/*
 * Walks a built row from the top, entering a branch only while it reports a focused input, and
 * stores a copy of the input spec found there. Inertness is handed down, so one inert ancestor is
 * enough to clear the focus flag in the copy; the element keeps its own.
 */
#include "vorn/src/engine/runtime/virtual/virtual_inputs.h"

#include "vorn/src/view/memo/memo.h"
#include "vorn/src/engine/runtime/commit/key_path.h"

namespace vorn::runtime::measure {

void collect_virtual_inputs(const el::El& el, std::string_view parent_path, size_t index, bool row_inert,
                            FxHashMap<std::string, el::Owned<el::InputSpec>>& input_specs) {
  if (!memo::has_focused_input(el)) return;
  const std::string path = flatten::node_path(parent_path, el.key_, index);
  const bool inert = row_inert || el.rare->inert;
  if (el.rare->input && el.rare->input->edit.focused) {
    el::Owned<el::InputSpec> copy = el.rare->input;
    if (inert) copy->edit.focused = false;
    input_specs.insert_or_assign(path, std::move(copy));
  }
  // Memo-built children come first and count on into the element's own.
  size_t i = 0;
  // The index i runs on across both loops, so keyless children get distinct path segments.
  if (el.memo)
    for (const el::El& child : el.memo->children) collect_virtual_inputs(child, path, i++, inert, input_specs);
  for (const el::El& child : el.children_) collect_virtual_inputs(child, path, i++, inert, input_specs);
}

}  // namespace vorn::runtime::measure
