// The update's short way after a commit that changed a few nodes: the last walk is patched where
// the commit's marks and the drawn boxes say something changed, and every other slot keeps the
// fingerprint it was sent with. It is taken only where a new walk is sure to give the same
// fingerprints: the same nodes under the same parents, the same window-wide facts, no node the
// scene leaves out, no virtual list or open modal, and no changed node that decides how its
// subtree is walked (a scroll viewport, a slot appearing or going, hiding, focus).
#include <algorithm>
#include <bit>
#include <cstring>

#include "vorn/src/engine/runtime/a11y/a11y_facts.h"
#include "vorn/src/engine/runtime/a11y/a11y_tree.h"

namespace vorn::runtime::a11y_tree {

using namespace a11y_facts;

namespace {

uint64_t f32_bits(float v) { return std::bit_cast<uint32_t>(v); }
uint64_t f64_bits(double v) { return std::bit_cast<uint64_t>(v); }

// The window-wide facts node fingerprints read beyond the window print: every scroll state, the
// single-line inputs' offsets and the viewports' painted shifts.
uint64_t frame_facts(const Runtime& rt, const std::vector<std::pair<size_t, Walk>>& viewports) {
  uint64_t scrolls = rt.scrolling.states.size();
  for (const auto& [id, s] : rt.scrolling.states) {
    FxState h;
    h.add(id.value);
    h.add(f64_bits(s.offset_x));
    h.add(f64_bits(s.offset_y));
    h.add(f64_bits(s.max_x));
    h.add(f64_bits(s.max_y));
    h.add(f32_bits(s.painted_offset) << 32 | f32_bits(s.painted_offset_x));
    scrolls += h.finish();  // in any order
  }
  uint64_t lines = rt.measure.single_line_scrolls.size();
  for (const auto& [path, x] : rt.measure.single_line_scrolls) lines += fold(hash_str(path), f32_bits(x));
  uint64_t shifts = viewports.size();
  for (const auto& [i, walk] : viewports) {
    if (i >= rt.tree.nodes.size()) continue;
    const auto state = rt.scrolling.states.find(rt.tree.nodes[i].id);
    if (state == rt.scrolling.states.end()) continue;
    const auto [x, y] = painted_shift(rt, i, state->second);
    shifts = fold(shifts, f32_bits(x) << 32 | f32_bits(y));
  }
  return fold(fold(fold(0, scrolls), lines), shifts);
}

template <class A>
bool same_bits(const A& a, const A& b) {
  return std::memcmp(&a, &b, sizeof(A)) == 0;
}

}  // namespace

void keep_frame(const Runtime& rt, A11yTree& st) {
  st.drawn_boxes = rt.drawn.boxes;
  st.drawn_scales = rt.drawn.scales;
  st.modal_reach = rt.focus.modal_reach;
  st.facts = frame_facts(rt, st.viewports);
}

bool patch(const Runtime& rt, A11yTree& st, const WindowPrint& now) {
  const a11y_marks::Marks& marks = st.marks;
  Found& found = st.found;
  const auto& nodes = rt.tree.nodes;
  const size_t count = nodes.size();
  if (st.full || !marks.wanted || marks.unknown || found.scene_hidden || !rt.tree.virtual_lists.empty() ||
      !rt.focus.modal_reach.empty())
    return false;
  if (found.ids.size() != count || found.slots.empty() || st.walked.size() != found.slots.size() ||
      st.drawn_boxes.size() != count || st.drawn_scales.size() != rt.drawn.scales.size())
    return false;
  WindowPrint then = st.print;
  then.applies = now.applies;  // commits are what the marks follow
  if (!(then == now) || !st.modal_reach.empty() || frame_facts(rt, st.viewports) != st.facts) return false;
  // The marked nodes, those laid out anew (the commit no longer has the old layout to compare),
  // every text input (focus and typing change their edit state in place) and the nodes drawn
  // elsewhere since.
  std::vector<uint32_t> dirty = marks.changed;
  for (size_t i = 0; i < count; ++i) {
    const types::Node& n = nodes[i];
    const uint32_t parent = n.parent ? uint32_t(*n.parent) : kNoSlot;
    if (found.ids[i] != n.id.value || found.parents[i] != parent) return false;
    if (found.layouts[i] != n.text_layout.get() || n.input) dirty.push_back(uint32_t(i));
  }
  if (std::memcmp(st.drawn_boxes.data(), rt.drawn.boxes.data(), count * sizeof(std::array<float, 4>)) != 0) {
    for (size_t i = 0; i < count; ++i)
      if (!same_bits(st.drawn_boxes[i], rt.drawn.boxes[i])) dirty.push_back(uint32_t(i));
  }
  const size_t scales = rt.drawn.scales.size();
  if (std::memcmp(st.drawn_scales.data(), rt.drawn.scales.data(), scales * sizeof(float)) != 0) {
    for (size_t i = 0; i < scales; ++i)
      if (!same_bits(st.drawn_scales[i], rt.drawn.scales[i])) dirty.push_back(uint32_t(i));
  }
  std::sort(dirty.begin(), dirty.end());
  dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
  if (dirty.size() > count / 8 + 8 || (!dirty.empty() && dirty.back() >= count)) return false;

  // Each changed node must be walked as before: the same context for its children, a slot
  // exactly where it had one.
  std::vector<std::optional<vorn::a11y::Role>> roles(dirty.size());
  for (size_t d = 0; d < dirty.size(); ++d) {
    const size_t i = dirty[d];
    const types::Node& n = nodes[i];
    if (rt.scrolling.states.contains(n.id) || (rt.focus.path && n.path == *rt.focus.path)) return false;
    const bool under_hidden = found.parents[i] != kNoSlot && found.walks[found.parents[i]].hidden;
    if (under_hidden) continue;
    const bool hidden = n.vacated || n.cold->a11y.hidden || faded_out(n);
    if (hidden != found.walks[i].hidden) return false;
    if (hidden) continue;
    roles[d] = rt.a11y_role(i);
    if (roles[d].has_value() != (found.slot_of[i] != kNoSlot)) return false;
  }

  // The changed nodes with their ancestors, deepest first: a name can come from the texts below.
  std::vector<uint8_t> touched_mark(count, 0);
  std::vector<uint32_t> touched;
  for (const uint32_t i : dirty) {
    for (uint32_t at = i; at != kNoSlot && !touched_mark[at]; at = found.parents[at]) {
      touched_mark[at] = 1;
      touched.push_back(at);
    }
  }
  std::sort(touched.begin(), touched.end(), std::greater<>());
  std::vector<uint64_t>& texts = found.texts;
  for (const uint32_t i : touched) {
    // The node's subtree runs on while parents are inside it; its children fold in from the
    // last, as the walk folds them.
    size_t end = i + 1;
    while (end < count && found.parents[end] != kNoSlot && found.parents[end] >= i) ++end;
    uint64_t h = found.own_texts[i] = own_text(nodes[i]);
    for (size_t j = end; j-- > size_t(i) + 1;)
      if (found.parents[j] == i) h = fold(h, texts[j]);
    texts[i] = h;
  }
  for (size_t d = 0; d < dirty.size(); ++d)
    if (roles[d]) found.slots[found.slot_of[dirty[d]]].role = *roles[d];
  for (const uint32_t i : touched) {
    const uint32_t k = found.slot_of[i];
    if (k == kNoSlot) continue;
    Slot& slot = found.slots[k];
    slot.fingerprint =
        slot_print(fold(node_print(rt, i, slot.role, slot.walk), texts[i]), found.kid_prints[k], slot.set_size);
  }
  found.slots[0].fingerprint = slot_print(window_print(rt), found.kid_prints[0], found.slots[0].set_size);
  for (const uint32_t i : dirty) {
    found.layouts[i] = nodes[i].text_layout.get();
    st.drawn_boxes[i] = rt.drawn.boxes[i];
    if (i < scales) st.drawn_scales[i] = rt.drawn.scales[i];
  }
  return true;
}

}  // namespace vorn::runtime::a11y_tree
