// After the walk: the help tags. In native mode the visible pieces of every help region go to the
// system's tool tips; in drawn mode one owner under the pointer is chosen, and once its delay has
// passed its tag is drawn above everything.
#include <algorithm>

#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/engine/runtime/help.h"
#include "vorn/src/engine/runtime/paint/help_tag.h"
#include "vorn/src/engine/runtime/paint/layer_reads.h"
#include "vorn/src/engine/runtime/paint/steps.h"

namespace vorn::runtime::paint {

namespace {

// An index past the end of the node list counts as missing, so callers can index `nodes` with the
// answer.
std::optional<size_t> index_of(const Runtime& rt, vorn_motion::props::NodeId id) {
  const auto at = rt.tree.node_index.find(id);
  if (at == rt.tree.node_index.end() || at->second >= rt.tree.nodes.size()) return std::nullopt;
  return at->second;
}

// A node counts as its own descendant, so an owner's own hit box never blocks its help.
bool descends(const Runtime& rt, size_t node, size_t ancestor) {
  for (std::optional<size_t> p = node; p; p = rt.tree.nodes[*p].parent)
    if (*p == ancestor) return true;
  return false;
}

// Live, shown and not leaving.
bool usable(const Runtime& rt, size_t i) {
  if (rt.subtree_exiting(i)) return false;
  for (std::optional<size_t> p = i; p; p = rt.tree.nodes[*p].parent)
    if (rt.tree.nodes[*p].inert) return false;
  return true;
}

const std::string* help_text(const Runtime& rt, size_t i, help::Kind kind) {
  if (kind != help::Kind::Node) return nullptr;  // link helps join with the text links
  const auto& text = rt.tree.nodes[i].cold->help;
  return text ? &*text : nullptr;
}

void native_tips(Runtime& rt) {
  for (const help::Region& region : rt.help.regions) {
    const auto i = index_of(rt, region.node);
    if (!i) continue;
    const std::string* text = help_text(rt, *i, region.kind);
    if (!text || !usable(rt, *i)) continue;
    std::vector<help::Rect> pieces{region.rect};
    // Hit boxes from the region's own index onwards cut away what they cover, unless they belong
    // to the owner's subtree or to an unknown node. A region from 0 to 100 across, covered from 60
    // on over its full height, keeps 0 to 60; one fully covered publishes nothing.
    for (size_t h = region.hit_index; h < rt.paint.help_hits.size(); ++h) {
      const help::Hit& hit = rt.paint.help_hits[h];
      const auto& s = hit.rect;
      const bool overlaps = std::any_of(pieces.begin(), pieces.end(), [&](const help::Rect& p) {
        return s[0] < p[2] && s[1] < p[3] && p[0] < s[2] && p[1] < s[3];
      });
      const auto k = index_of(rt, hit.node);
      if (!overlaps || !k || descends(rt, *k, *i)) continue;
      std::vector<help::Rect> cut;
      for (const help::Rect& p : pieces)
        for (const help::Rect& q : help::subtract(p, s)) cut.push_back(q);
      pieces = std::move(cut);
    }
    for (const help::Rect& p : pieces) rt.help.native.push_back({p, *text});
  }
}

}  // namespace

void help_after_walk(Runtime& rt, Pass& pass) {
  help::HelpState& st = rt.help;
  st.native.clear();
  // The frame's hit boxes, as the help search reads them.
  rt.paint.help_hits.clear();
  // Must be refilled before either mode runs, and in the same order as the hit boxes, because each
  // region's `hit_index` points into this list.
  for (const HitBox& hit : rt.regions.hit_boxes) rt.paint.help_hits.push_back({hit.node, hit.rect});
  if (st.native_mode) {
    native_tips(rt);
    st.shown.reset();
    return;
  }
  std::optional<help::Owner> wanted;
  const auto& p = rt.pointer.position;
  // The right and bottom edges are exclusive: in a window 800 wide, x = 800 is outside.
  const bool inside = p && (*p)[0] >= 0 && (*p)[0] < pass.window[0] && (*p)[1] >= 0 && (*p)[1] < pass.window[1];
  if (inside && !rt.pointer.capture && !rt.pointer.secondary_capture) {
    if (rt.pointer.hover_held) {
      // While hover is held, the previous owner stays as long as its path is still in the tree,
      // and no new region is searched for.
      if (st.owner && rt.tree.node_ids.contains(st.owner->path)) wanted = st.owner;
    } else {
      const auto region = help::region_under(
          st.regions, rt.paint.help_hits, *p,
          [&](const help::Region& r) {
            const auto i = index_of(rt, r.node);
            return i && usable(rt, *i);
          },
          [&](vorn_motion::props::NodeId hit, vorn_motion::props::NodeId owner) {
            // Answers true for a hit inside the owner's subtree or without a known node, the same
            // hits that native_tips passes over.
            const auto k = index_of(rt, hit);
            return !k || descends(rt, *k, *index_of(rt, owner));
          });
      if (region) {
        const help::Region& r = st.regions[*region];
        wanted = help::Owner{r.kind, r.link, rt.tree.nodes[*index_of(rt, r.node)].path, 0};
      }
    }
  }
  // Runs even when nothing is wanted, so the help state also learns that the pointer has left its
  // owner.
  const help::Step step = help::advance(st, std::move(wanted), rt.clock.now);
  if (step.wake) {
    // The timer list must stay sorted for this search. With timers 1 and 3, a wake at 2 goes
    // between them, while a wake at 3 adds nothing.
    const auto at = std::lower_bound(rt.clock.timers.begin(), rt.clock.timers.end(), *step.wake);
    if (at == rt.clock.timers.end() || *at != *step.wake) rt.clock.timers.insert(at, *step.wake);
  }
  if (!step.draw) return;
  // The owner is held by path, so it is resolved to an id and then to this frame's index; if
  // either lookup fails, no tag is drawn.
  const auto id = rt.tree.node_ids.find(st.owner->path);
  if (id == rt.tree.node_ids.end()) return;
  const auto i = index_of(rt, id->second);
  if (!i) return;
  const std::string* text = help_text(rt, *i, st.owner->kind);
  if (!text) return;
  // A node without a stored box gets an all-zero one. Boxes hold x, y, width, height, while the
  // anchor takes edges: (10, 20, 30, 40) becomes (10, 20, 40, 60).
  const auto box = *i < rt.drawn.boxes.size() ? rt.drawn.boxes[*i] : std::array<float, 4>{};
  help::TagInputs in;
  in.text = *text;
  in.anchor = {box[0], box[1], box[0] + box[2], box[1] + box[3]};
  in.window = pass.window;
  in.scale = pass.s;
  // The backdrop's own colour decides; without an answer, the window's appearance.
  in.dark = elements::backdrop_dark(rt).value_or(rt.window.dark);
  in.srgb = rt.output.srgb;
  in.prefer_above = layer_reads::help_above(rt.tree.nodes[*i]);
  st.shown = help::draw_tag(*rt.text, rt.output.images, rt.output.instances, rt.paint.help_glyphs, in);
}

}  // namespace vorn::runtime::paint
