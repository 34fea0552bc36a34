#include "vorn-layout/src/view.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "base/src/fatal.h"

namespace vorn_layout::view {

using namespace layout_engine;
using style::CompactStyle;

NodeId LayoutStoreView::child(NodeId node, uint32_t index) const {
  store::SlotChildIter ids = store_.child_ids(node);
  if (index >= ids.size()) vorn::fatal("layout child index out of range");
  return ids.begin()[index];
}

void LayoutStoreView::set_unrounded_layout(NodeId node, const Layout& l) {
  double* out = store_.slot(node).layout;
  const double next[8] = {l.padding_border.left, l.padding_border.top, l.padding_border.right, l.padding_border.bottom,
                         l.location.x,          l.location.y,         l.size.width,          l.size.height};
  // Bits, not values: a placement that reads the same but differs in sign of zero or NaN payload
  // counts as moved, so an unlisted slot is exactly as it was.
  if (std::memcmp(out, next, sizeof next) != 0) {
    std::memcpy(out, next, sizeof next);
    store_.note_relaid(node);
  }
}

bool depends_on_parent_height(const CompactStyle& s) {
  if (s.cold) {
    const Style& c = *s.cold;
    auto pct = [](const Dim& d) { return d.kind == DimKind::Percent; };
    return pct(c.height) || pct(c.min_height) || pct(c.max_height) || c.aspect_ratio || !c.inset.top.is_auto() ||
           !c.inset.bottom.is_auto() || c.display == Display::Grid;
  }
  return s.code_at(style::kHeightShift) == style::kDimPercent || s.code_at(style::kMinHeightShift) == style::kDimPercent ||
         s.code_at(style::kMaxHeightShift) == style::kDimPercent;
}

std::optional<LayoutOutput> LayoutStoreView::cache_get(NodeId node, const LayoutInput& input) {
  store::RetainedSlot& slot = store_.slot(node);
  return slot.cache.get(input, depends_on_parent_height(slot.style));
}

void LayoutStoreView::cache_store(NodeId node, const LayoutInput& input, const LayoutOutput& output) {
  store_.slot(node).cache.store(input, output);
}

LayoutInput same_question(const store::RetainedSlot& slot, const LayoutInput& input) {
  if (input.run_mode != RunMode::ComputeSize || input.axis == RequestedAxis::Both) return input;
  const CompactStyle& s = slot.style;
  uint8_t display = s.display_code();
  if (display >= style::kDisplayNone) return input;
  LayoutInput out = input;
  // A leaf lays out both axes whichever one is asked for.
  if (slot.child_count() == 0) {
    if (display != style::kDisplayGrid) out.axis = RequestedAxis::Both;
    return out;
  }
  if (s.cold || display != style::kDisplayFlex) return input;
  auto keyword = [&](int shift) { return s.code_at(shift) == style::kDimKeyword; };
  bool row = (s.flow & 0x3) == 0 || (s.flow & 0x3) == 2;
  bool single_line = ((s.flow >> 2) & 0x3) == 0;
  if (!row || keyword(style::kWidthShift) || keyword(style::kMinWidthShift) || keyword(style::kMaxWidthShift) ||
      keyword(style::kMinHeightShift) || keyword(style::kMaxHeightShift))
    return input;
  // A row without keyword sizes finds its height with its width, so a height request is one
  // for both (a width request stops before the height, and meets either kind of entry); in a
  // single line it offers its items no height but their own, whatever height it is offered.
  if (input.axis == RequestedAxis::Vertical) out.axis = RequestedAxis::Both;
  if (single_line && !input.known.height) out.available.height = AvailableSpace::max_content();
  return out;
}

LayoutOutput LayoutStoreView::compute_child_layout(NodeId node, const LayoutInput& input) {
  // A container noting its questions notes only its own: its child's layout asks its own
  // children, which the child notes (if it does) for itself.
  questions::ChildQuestions* noting = std::exchange(noting_, nullptr);
  LayoutOutput out = answer(node, input);
  noting_ = noting;
  if (noting) noting->asked.push_back({node, input, out});
  return out;
}

LayoutOutput LayoutStoreView::answer(NodeId node, const LayoutInput& input) {
  ++requests_;
  if (input.run_mode == RunMode::PerformHiddenLayout) {
    set_unrounded_layout(node, Layout{});
    return compute_hidden_layout(*this, node);
  }
  // Requests that differ only where the node cannot tell them apart share one cache entry.
  store::RetainedSlot& slot = store_.slot(node);
  LayoutInput request = same_question(slot, input);
  if (std::optional<double> height = given_height_apart(node, slot, request)) {
    // The width comes from the measurement without the height; the height is the one given.
    request.known.height.reset();
    request.available.height = AvailableSpace::max_content();
    double width = cached_layout(node, slot, request).size.width;
    return LayoutOutput::from_size({width, *height});
  }
  return cached_layout(node, slot, request);
}

LayoutOutput LayoutStoreView::cached_layout(NodeId node, store::RetainedSlot& slot, const LayoutInput& request) {
  // The slot is looked up once and the request keyed once for the probe, the layout and the
  // store (the slot array does not move while a layout runs).
  const cache::RequestKey key = cache::key_of(request);
  if (std::optional<LayoutOutput> hit = slot.cache.get(request, key, depends_on_parent_height(slot.style)))
    return std::move(*hit);
  LayoutOutput out;
  if (!answers_stand(node, slot, request, out)) out = dispatch(node, slot, request);
  slot.cache.store(request, key, out);
  return out;
}

bool LayoutStoreView::notes_questions(NodeId node, const store::RetainedSlot& slot, const LayoutInput& input) const {
  // A slot marked since the last layout changed itself, or one of its children did: laid out for
  // the first time or anew, it is asked again before its answers could stand, and the next
  // flatten would likely find a child marked again (which voids the record). A container is
  // noted once its children keep their own styles.
  if (input.run_mode != RunMode::PerformLayout || slot.child_count() < questions::kMinChildren || slot.marked() ||
      first_layout_width(node))
    return false;
  // A row sized earlier in this run takes what that sizing found (its items' content widths, its
  // outcome) instead of asking again: the questions behind its layout are then not all its own.
  if (run_records_.contains(node)) return false;
  for (const NodeId child : store_.child_ids(node))
    if (store_.slot(child).marked()) return false;
  return true;
}

bool LayoutStoreView::answers_stand(NodeId node, const store::RetainedSlot& slot, const LayoutInput& request,
                                    LayoutOutput& out) {
  if (request.run_mode != RunMode::PerformLayout || slot.marked() || store_.asked.empty()) return false;
  auto found = store_.asked.find(node);
  if (found == store_.asked.end()) return false;
  questions::ChildQuestions& noted = found->second;
  const store::SlotChildIter children = store_.child_ids(node);
  if (noted.clears.size() != children.size() || !questions::same_question(noted.request, request) ||
      first_layout_width(node))
    return false;
  // Only a child cleared since may answer otherwise; it is asked again, in the order it was.
  // Where one answers otherwise the container is laid out anew, which notes its questions again.
  for (size_t i = 0; i < children.size(); ++i) {
    const NodeId child = children.begin()[i];
    const store::RetainedSlot& c = store_.slot(child);
    if (c.cache.clears == noted.clears[i]) continue;
    if (c.marked()) return false;
    const auto [first, last] = noted.of(child);
    for (const uint64_t* e = first; e != last; ++e) {
      const questions::Asked& a = noted.at(*e);
      if (!questions::same_answer(answer(child, a.question), a.answer)) return false;
    }
    noted.clears[i] = c.cache.clears;
  }
  out = noted.answer;
  return true;
}

std::optional<double> LayoutStoreView::given_height_apart(NodeId node, const store::RetainedSlot& slot,
                                                         const LayoutInput& in) const {
  if (in.run_mode != RunMode::ComputeSize || !in.known.height || in.known.width || in.measures_content_height)
    return std::nullopt;
  // A hot leaf (no ratio, no borders) whose height limits are auto and whose vertical padding
  // is in points takes the given height, floored by that padding, whatever it measures.
  if (!leaf_width_ignores_height(node, slot)) return std::nullopt;
  const CompactStyle& s = slot.style;
  return std::max(*in.known.height, std::max<double>(s.pad_top, 0.0) + std::max<double>(s.pad_bottom, 0.0));
}

bool LayoutStoreView::leaf_width_ignores_height(NodeId node, const store::RetainedSlot& slot) const {
  const CompactStyle& s = slot.style;
  if (slot.child_count() != 0 || s.cold || s.display_code() >= style::kDisplayNone ||
      s.code_at(style::kMinHeightShift) != style::kDimAuto || s.code_at(style::kMaxHeightShift) != style::kDimAuto ||
      (s.dims & (style::kPadTopPercent | style::kPadBottomPercent)))
    return false;
  std::optional<uint32_t> measured;
  if (slot.measured()) measured = store_.node_of_slot[node];
  return measure_.width_ignores_height(measured);
}

bool LayoutStoreView::width_ignores_given_height(NodeId node) const {
  // A childless grid still sizes itself by its tracks, which this does not look into.
  const store::RetainedSlot& slot = store_.slot(node);
  return slot.style.display_code() != style::kDisplayGrid && leaf_width_ignores_height(node, slot);
}

bool LayoutStoreView::final_layout_needed(NodeId node) const {
  const store::RetainedSlot& slot = store_.slot(node);
  uint8_t display = slot.style.display_code();
  return slot.child_count() != 0 || display == style::kDisplayGrid || display >= style::kDisplayNone;
}

layout_engine::flex::RunRecord* LayoutStoreView::run_record(NodeId node, bool create) {
  if (create) return &run_records_[node];
  auto it = run_records_.find(node);
  return it == run_records_.end() ? nullptr : &it->second;
}

const Style& LayoutStoreView::leaf_style(const CompactStyle& s) {
  if (s.cold) return *s.cold;
  if (!leaf_style_valid_ || !leaf_source_.hot_equal(s)) {
    s.expand_into(leaf_style_);
    leaf_source_ = s;
    leaf_style_valid_ = true;
    leaf_resolved_valid_ = false;
  }
  return leaf_style_;
}

namespace {

// Bitwise, so that a parent size of -0 or NaN is told from 0 or another NaN.
bool same_length(std::optional<double> a, std::optional<double> b) {
  return a.has_value() == b.has_value() && (!a || std::bit_cast<uint64_t>(*a) == std::bit_cast<uint64_t>(*b));
}

}  // namespace

const LeafResolved& LayoutStoreView::leaf_resolved(const Style& style, Size<std::optional<double>> parent) {
  if (!leaf_resolved_valid_ || !same_length(parent.width, leaf_resolved_parent_.width) ||
      !same_length(parent.height, leaf_resolved_parent_.height)) {
    leaf_resolved_ = resolve_leaf(style, parent);
    leaf_resolved_parent_ = parent;
    leaf_resolved_valid_ = true;
  }
  return leaf_resolved_;
}

LayoutOutput LayoutStoreView::dispatch(NodeId node, const store::RetainedSlot& slot, const LayoutInput& input) {
  uint8_t display = slot.style.display_code();
  if (display >= style::kDisplayNone) return compute_hidden_layout(*this, node);
  // A grid without items still has its explicit tracks and gaps to size it.
  if (slot.child_count() == 0 && (display != style::kDisplayGrid || slot.measured())) {
    // A leaf's answer is its size alone: nothing below it to place.
    std::optional<uint32_t> measured;
    if (slot.measured()) measured = store_.node_of_slot[node];
    if (slot.style.cold) return compute_leaf_layout(input, *slot.style.cold, measure_, measured);
    const Style& style = leaf_style(slot.style);
    return compute_leaf_layout(input, style, leaf_resolved(style, input.parent), measure_, measured);
  }
  LayoutOutput out;
  switch (display) {
    case style::kDisplayFlex: out = noted_flexbox_layout(node, slot, input); break;
    case style::kDisplayBlock: out = compute_block_layout(*this, node, input, input.in_block_context != 0); break;
    case style::kDisplayGrid: out = compute_grid_layout(*this, node, input); break;
    default: out = compute_block_layout(*this, node, input, false); break;
  }
  if (input.run_mode == RunMode::PerformLayout && !out.candidates.empty()) {
    Position p = slot.style.position();
    bool positioned = p != Position::Static;
    place_out_of_flow(*this, node, out, positioned, false);
  }
  return out;
}

LayoutOutput LayoutStoreView::noted_flexbox_layout(NodeId node, const store::RetainedSlot& slot, const LayoutInput& input) {
  if (!notes_questions(node, slot, input)) {
    store_.forget_questions(node);
    return compute_flexbox_layout(*this, node, input);
  }
  questions::ChildQuestions noted;
  noted.request = input;
  questions::ChildQuestions* outer = std::exchange(noting_, &noted);
  LayoutOutput out = compute_flexbox_layout(*this, node, input);
  noting_ = outer;
  // Out-of-flow boxes below are placed by the box they are handed up to, from this answer.
  if (!out.candidates.empty()) {
    store_.forget_questions(node);
    return out;
  }
  noted.answer = out;
  noted.order_by_child();
  const store::SlotChildIter children = store_.child_ids(node);
  noted.clears.reserve(children.size());
  for (const NodeId child : children) noted.clears.push_back(store_.slot(child).cache.clears);
  store_.asked.insert_or_assign(node, std::move(noted));
  return out;
}

namespace {

// The engine recurses once per level of boxes, a few kilobytes of stack each (up to ~32 KiB a
// grid level under the sanitizers). Trees up to this depth run on the caller's stack, well within
// any thread's; deeper ones on a thread of their own whose stack is sized for the depth
// (reserved, and only touched as deep as it goes).
constexpr uint32_t kInlineDepth = 64;
constexpr size_t kStackPerLevel = 32 * 1024;

struct DeepRun {
  LayoutStoreView* view;
  store::SlotId root;
  Size<AvailableSpace> available;
};

void* run_deep(void* arg) {
  auto* run = static_cast<DeepRun*>(arg);
  compute_root_layout(*run->view, run->root, run->available);
  return nullptr;
}

}  // namespace

bool compute_root(store::LayoutStore& store, store::SlotId root, Size<AvailableSpace> available,
                  const MeasureFunction& measure) {
  uint32_t depth = store.slot(root).height;
  if (depth > kMaxLayoutDepth) return false;
  LayoutStoreView view(store, measure);
  if (depth <= kInlineDepth) {
    compute_root_layout(view, root, available);
    return true;
  }
  DeepRun run{&view, root, available};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 ||
      pthread_attr_setstacksize(&attr, (depth + 64) * kStackPerLevel) != 0 ||
      pthread_create(&thread, &attr, run_deep, &run) != 0)
    vorn::fatal("cannot start a thread for a deep layout");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace vorn_layout::view
