// Copying a reused cached layer's subtree outputs instead of walking it (see replay.h).
#include "vorn/src/engine/runtime/paint/replay.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/paint/layer_reads.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/steps.h"

namespace vorn::runtime::paint {

namespace replay_detail {

// Floats are stored as their bits, so a NaN equals an identical NaN, while 0.0 and -0.0 differ.
// The total must fit the 128 words, as add does not check for room.
struct Words {
  std::array<uint32_t, 128>& out;
  size_t n = 0;
  void add(uint32_t v) { out[n++] = v; }
  void add(float v) { add(std::bit_cast<uint32_t>(v)); }
  template <size_t N>
  void add(const std::array<float, N>& a) {
    for (float v : a) add(v);
  }
};

// The first node after `node`'s subtree in document order (parents precede their children and a
// subtree is contiguous).
size_t subtree_end(const std::vector<types::Node>& nodes, size_t node) {
  // With parents none, 0, 1, 2, 0 for nodes 0 to 4, the subtree of node 1 ends at 4, because node
  // 4's parent lies before node 1. That leaves 4 - 1 - 1 = 2 descendants.
  size_t j = node + 1;
  while (j < nodes.size() && nodes[j].parent && *nodes[j].parent >= node) ++j;
  return j;
}

template <class T>
bool same_bits(const std::vector<T>& kept, const std::vector<T>& list, size_t first, size_t count) {
  // slice() keeps nothing when the list does not cover the range. That matches later only if the
  // list is now wholly empty; a partly filled list never matches, since its contents were not
  // kept.
  if (list.size() < first + count) return kept.empty() && list.empty();
  return kept.size() == count && (count == 0 || std::memcmp(kept.data(), list.data() + first, count * sizeof(T)) == 0);
}

template <class T>
std::vector<T> slice(const std::vector<T>& list, size_t first, size_t count) {
  if (list.size() < first + count) return {};
  return {list.begin() + ptrdiff_t(first), list.begin() + ptrdiff_t(first + count)};
}

// Lays out the three lists one after another, 3 x count floats in all. An entry past a list's end
// reads as 0, so a short list and one padded with zeros compare equal.
std::vector<float> growth_of(const Runtime& rt, size_t first, size_t count) {
  std::vector<float> out;
  out.reserve(3 * count);
  for (const auto* list : {&rt.paint.growth_shifts, &rt.paint.height_overrides, &rt.paint.growth_cuts})
    for (size_t k = first; k < first + count; ++k) out.push_back(k < list->size() ? (*list)[k] : 0.0f);
  return out;
}

// Whether `kept` (from `growth_of`) still holds the growth inputs of the descendants.
bool same_growth(const std::vector<float>& kept, const Runtime& rt, size_t first, size_t count) {
  if (kept.size() != 3 * count) return false;
  size_t at = 0;
  // The lists must be visited in the same order as in growth_of, since `at` runs straight through
  // the kept values.
  for (const auto* list : {&rt.paint.growth_shifts, &rt.paint.height_overrides, &rt.paint.growth_cuts})
    for (size_t k = first; k < first + count; ++k, ++at)
      if (std::bit_cast<uint32_t>(k < list->size() ? (*list)[k] : 0.0f) != std::bit_cast<uint32_t>(kept[at])) return false;
  return true;
}

// Frame-wide conditions under which a subtree's outputs may be kept or copied at all.
bool frame_allows(const Runtime& rt, const Pass& pass) {
  // Tested both before a copy and again when a recording is finished, so a frame that stops
  // qualifying during the walk keeps nothing.
  return rt.paint.replay_reused && !pass.sticky && rt.flights.travel_rects.empty() && rt.paint.lifted_rows.empty();
}

// The walk visits the layer's descendants right after it, in document order.
bool walked_in_order(const Pass& pass, size_t position, size_t node, size_t count) {
  // Without an explicit order the walk position is the node index itself. Otherwise the layer and
  // each of its descendants are checked, which is why k runs from 0 to count inclusive.
  if (!pass.follow_order) return position == node;
  for (size_t k = 0; k <= count; ++k)
    if (position + k >= pass.n || pass.node_at(position + k) != node + k) return false;
  return true;
}

}  // namespace replay_detail

// A field added to the inherited state must be added here as well, or a copy would be made
// although that field differs.
size_t inh_words(const types::Inh& inh, std::array<uint32_t, 128>& out) {
  replay_detail::Words w{out};
  // Each optional is preceded by a presence word, so an absent value cannot be confused with the
  // words of the field after it.
  w.add(uint32_t(inh.rounded_clip.has_value()));
  if (inh.rounded_clip) w.add(inh.rounded_clip->rect), w.add(inh.rounded_clip->radii);
  w.add(uint32_t(inh.lift_clip.has_value()));
  if (inh.lift_clip) w.add(inh.lift_clip->clip), w.add(inh.lift_clip->fades), w.add(inh.lift_clip->fade_rect);
  w.add(uint32_t(inh.glide_context.has_value()));
  if (inh.glide_context) w.add(inh.glide_context->tag), w.add(inh.glide_context->rect);
  w.add(inh.snap_offset);
  w.add(inh.glide_layer);
  w.add(uint32_t(inh.snap_off));
  w.add(inh.opacity);
  w.add(inh.record_opacity);
  w.add(inh.screen_clip);
  w.add(inh.screen_fades);
  w.add(inh.screen_fade_rect);
  w.add(inh.clip);
  w.add(inh.fades);
  w.add(inh.fade_rect);
  w.add(inh.scale);
  w.add(inh.origin);
  w.add(inh.mapped_origin);
  w.add(inh.blur);
  w.add(inh.flight_offset);
  w.add(inh.lift_offset);
  w.add(inh.paint_tag);
  w.add(inh.hover);
  w.add(inh.lift.origin);
  w.add(inh.lift.scale);
  w.add(inh.lift.mapped_origin);
  w.add(inh.turn);
  // The two flags take bits 0 and 1 and scale_motion starts at bit 8: both flags set with a
  // scale_motion of 1 gives 1 + 2 + 256 = 259.
  w.add(uint32_t(inh.in_cached) | uint32_t(inh.skip_own_paint) << 1 | uint32_t(inh.scale_motion) << 8);
  return w.n;
}

// Returns how many descendants had their outputs copied. Zero means they still have to be walked;
// a recording is then started, except when the frame, an empty subtree or the walk order ruled it
// out.
size_t reuse_subtree(Runtime& rt, Pass& pass, const NodeWork& w) {
  using namespace replay_detail;
  if (!frame_allows(rt, pass)) return 0;
  const size_t c = w.index;
  const size_t count = subtree_end(rt.tree.nodes, c) - c - 1;
  if (count == 0 || !walked_in_order(pass, w.position, c, count)) return 0;
  std::array<uint32_t, 128> words;
  const size_t nw = inh_words(rt.paint.inherited[c], words);

  const auto kept = rt.paint.replays.find(w.node->id);
  if (kept != rt.paint.replays.end()) {
    const SubtreeReplay& r = kept->second;
    // The word count is compared before the words themselves, because only the first nw entries of
    // `words` have been written.
    const bool same = r.commit == rt.commits.count && r.count == count && r.handed.size() == nw &&
                      std::equal(r.handed.begin(), r.handed.end(), words.begin()) && r.presented == w.presented &&
                      r.window_px == pass.window_px && r.pixel_scale == pass.s && r.hover_groups == pass.hover_groups &&
                      same_bits(r.marks, rt.paint.translucent_marks, c + 1, count) &&
                      same_bits(r.reach, rt.focus.modal_reach, c + 1, count) && same_growth(r.growth, rt, c + 1, count);
    if (same) {
      const auto at = ptrdiff_t(c + 1);
      // Per-node outputs go back to the descendants' own slots, whereas the region lists below are
      // appended to, which keeps them in paint order.
      std::copy(r.inherited.begin(), r.inherited.end(), rt.paint.inherited.begin() + at);
      std::copy(r.boxes.begin(), r.boxes.end(), rt.drawn.boxes.begin() + at);
      std::copy(r.scales.begin(), r.scales.end(), rt.drawn.scales.begin() + at);
      std::copy(r.drew.begin(), r.drew.end(), rt.drawn.drew.begin() + at);
      std::copy(r.opacity.begin(), r.opacity.end(), rt.drawn.opacity.begin() + at);
      // Read before the insert, since kept hit indices are relative to the first kept box. With 10
      // boxes already present, a kept index 2 becomes 12.
      const size_t hit0 = rt.regions.hit_boxes.size();
      rt.regions.hit_boxes.insert(rt.regions.hit_boxes.end(), r.hits.begin(), r.hits.end());
      for (help::Region region : r.helps) {
        region.hit_index += hit0;
        rt.help.regions.push_back(region);
      }
      for (DropTarget drop : r.drops) {
        drop.hit_index += hit0;
        rt.regions.drop_targets.push_back(drop);
      }
      rt.regions.capture_rects.insert(rt.regions.capture_rects.end(), r.captures.begin(), r.captures.end());
      return count;
    }
    // The inputs changed, so the stale entry is dropped and this walk is recorded afresh.
    rt.paint.replays.erase(kept);
  }

  // Walk the subtree and keep what it leaves, unless something in it lives across frames.
  Pass::Recording rec;
  rec.node = c;
  rec.position = w.position;
  rec.count = count;
  // The list lengths at this moment mark where the subtree's regions begin; finish_recording takes
  // everything appended after them.
  rec.hits = rt.regions.hit_boxes.size();
  rec.helps = rt.help.regions.size();
  rec.drops = rt.regions.drop_targets.size();
  rec.captures = rt.regions.capture_rects.size();
  rec.handed.assign(words.begin(), words.begin() + ptrdiff_t(nw));
  rec.presented = w.presented;
  pass.recording = std::move(rec);
  return 0;
}

void note_walked(Runtime& rt, Pass& pass, const NodeWork& w) {
  // Once ok is false it stays false for this recording, so a single node that keeps state rejects
  // the whole subtree.
  if (!pass.recording || !pass.recording->ok) return;
  const types::Node& node = *w.node;
  const bool raised = w.index < rt.paint.layered.size() && rt.paint.layered[w.index];
  const bool keeps_state = w.travelling || raised || w.turn || w.turn_index != 0 || w.scaling || w.glide_layer != 0 ||
                           w.moving || w.snap_changed || w.caret || node.input || layer_reads::input_method(node) ||
                           reads::cache_layer(node) || reads::scroll_axes(node) != 0 ||
                           anchor::anchor_of(node) != nullptr || node.visual.cold->video.has_value() ||
                           rt.paint.scale_watch.contains(node.id) || rt.motion.loop_tracks.contains(node.id) ||
                           rt.scrolling.states.contains(node.id);
  if (keeps_state) pass.recording->ok = false;
}

void finish_recording(Runtime& rt, Pass& pass) {
  using namespace replay_detail;
  if (!pass.recording) return;
  // The recording is taken out of the pass before any check, so a rejected one ends here too. For
  // a layer at position 5 with 3 descendants, pass.at must be 9.
  Pass::Recording rec = std::move(*pass.recording);
  pass.recording.reset();
  // The walk must have left the subtree at its end, not earlier (a travelling or raised node
  // closes every layer).
  if (!rec.ok || pass.at != rec.position + rec.count + 1 || !frame_allows(rt, pass)) return;
  const size_t first = rec.node + 1, count = rec.count;
  SubtreeReplay r;
  r.commit = rt.commits.count;
  r.count = count;
  r.handed = std::move(rec.handed);
  r.presented = rec.presented;
  r.window_px = pass.window_px;
  r.pixel_scale = pass.s;
  r.hover_groups = pass.hover_groups;
  r.marks = slice(rt.paint.translucent_marks, first, count);
  r.reach = slice(rt.focus.modal_reach, first, count);
  r.growth = growth_of(rt, first, count);
  r.inherited = slice(rt.paint.inherited, first, count);
  r.boxes = slice(rt.drawn.boxes, first, count);
  r.scales = slice(rt.drawn.scales, first, count);
  r.opacity = slice(rt.drawn.opacity, first, count);
  r.drew = slice(rt.drawn.drew, first, count);
  r.hits.assign(rt.regions.hit_boxes.begin() + ptrdiff_t(rec.hits), rt.regions.hit_boxes.end());
  for (size_t k = rec.helps; k < rt.help.regions.size(); ++k) {
    help::Region region = rt.help.regions[k];
    // Made relative to the first kept hit box, the reverse of the shift in reuse_subtree: index 12
    // with 10 earlier boxes is kept as 2.
    region.hit_index -= rec.hits;
    r.helps.push_back(region);
  }
  for (size_t k = rec.drops; k < rt.regions.drop_targets.size(); ++k) {
    DropTarget drop = rt.regions.drop_targets[k];
    drop.hit_index -= rec.hits;
    r.drops.push_back(drop);
  }
  r.captures.assign(rt.regions.capture_rects.begin() + ptrdiff_t(rec.captures), rt.regions.capture_rects.end());
  // An empty slice means the source list did not cover the subtree. Without inherited states and
  // boxes for every descendant the replay is discarded.
  if (r.inherited.size() != count || r.boxes.size() != count) return;
  rt.paint.replays.insert_or_assign(rt.tree.nodes[rec.node].id, std::move(r));
}

}  // namespace vorn::runtime::paint
