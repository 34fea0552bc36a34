/*
 * Packs glyph and icon coverage into pages and recycles them as frames pass. put() looks for shelf
 * room, then empties or adds a page, and write() copies the pixels and widens the dirty rows.
 * begin_frame() belongs before a frame's drawing: it reads the area counted in used, trims pages
 * and turns the touched flags into the history put() consults. Placements store a page index, so
 * emptying a page drops its map entries.
 */
#include "vorn/src/text/engine/atlas.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/src/fatal.h"

namespace vorn::text::atlas {

namespace {

// Sums in 64 bits and clamps, because a wrapped count would make a busy page look idle to the
// budget in begin_frame().
uint32_t add_saturating(uint32_t a, uint64_t b) {
  uint64_t s = uint64_t(a) + b;
  return s > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(s);
}

// Indices from 31 up share the top bit, which keeps the shift below the width of the mask.
bool pinned(uint32_t mask, size_t index) { return (mask >> std::min<size_t>(index, 31)) & 1; }

std::unique_ptr<Page> new_page(uint64_t stamp) {
  auto p = std::make_unique<Page>();
  p->pixels.assign(size_t(kPageSide) * kPageSide, 0);
  p->stamp = stamp;
  return p;
}

}  // namespace

Atlas::Atlas() {
  primary_.pixels.assign(size_t(kPageSide) * kPageSide, 0);
  primary_.stamp = 1;
}

// Neighbours share one border pixel, hence the + 1 steps. A width of 2046 at x 1 ends at 2047,
// which leaves the right border inside the page.
std::optional<std::pair<uint32_t, uint32_t>> Atlas::shelf_fit(Page& page, uint32_t w, uint32_t h) {
  if (page.shelf_x + w >= kPageSide) {
    page.shelf_y = page.shelf_y + page.shelf_height + 1;
    page.shelf_x = 1;
    page.shelf_height = 0;
  }
  if (page.shelf_y + h >= kPageSide) {
    page.full = true;
    return std::nullopt;
  }
  std::pair<uint32_t, uint32_t> at{page.shelf_x, page.shelf_y};
  page.shelf_x += w + 1;
  page.shelf_height = std::max(page.shelf_height, h);
  return at;
}

void Atlas::empty_page(size_t index) {
  // Entries that hold nullopt belong to no page and survive.
  auto on_page = [&](const auto& entry) { return entry.second && entry.second->page == index; };
  absl::erase_if(glyphs, on_page);
  absl::erase_if(icons, on_page);
  generation_ += 1;
  evictions_ += 1;
  Page& p = page(index);
  p.stamp = generation_;
  p.shelf_x = 1;
  p.shelf_y = 1;
  p.shelf_height = 0;
  p.used = 0;
  p.touched = p.touched_before = p.full = false;
  p.dirty = false;
}

AtlasGlyph Atlas::write(size_t index, uint32_t x, uint32_t y, uint32_t w, uint32_t h, std::span<const uint8_t> coverage,
                        int32_t left, int32_t top) {
  Page& p = page(index);
  uint8_t* px = p.pixels.data();
  // Each glyph writes its own zero border, so emptied pages need no clearing.
  std::memset(px + size_t(y - 1) * kPageSide + (x - 1), 0, w + 2);
  std::memset(px + size_t(y + h) * kPageSide + (x - 1), 0, w + 2);
  for (uint32_t r = 0; r < h; ++r) {
    uint8_t* row = px + size_t(y + r) * kPageSide;
    row[x - 1] = 0;
    row[x + w] = 0;
    std::memcpy(row + x, coverage.data() + size_t(r) * w, w);
  }
  // Half-open row range with both border rows: y 1 and h 10 give 0 to 12.
  uint32_t first = y - 1, end = y + h + 1;
  if (p.dirty) {
    p.dirty_first = std::min(p.dirty_first, first);
    p.dirty_end = std::max(p.dirty_end, end);
  } else {
    p.dirty = true;
    p.dirty_first = first;
    p.dirty_end = end;
  }
  p.touched = true;
  p.used = add_saturating(p.used, uint64_t(w) * h);
  return AtlasGlyph{x, y, w, h, left, top, uint16_t(index)};
}

std::optional<AtlasGlyph> Atlas::put(uint32_t w, uint32_t h, std::span<const uint8_t> coverage, int32_t left,
                                     int32_t top) {
  if (w == 0 || h == 0 || w > kPageSide - 2 || h > kPageSide - 2) return std::nullopt;
  if (coverage.size() < size_t(w) * h) vorn::fatal("coverage must hold width * height bytes");
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < page_count(); ++i) {
      // The second pass retries full pages, since full records one failed fit and a lower image
      // may still have room.
      if (pass == 0 && page(i).full) continue;
      if (auto at = shelf_fit(page(i), w, h)) return write(i, at->first, at->second, w, h, coverage, left, top);
    }
  }
  auto oldest = [&](auto&& eligible) -> std::optional<size_t> {
    std::optional<size_t> best;
    for (size_t i = 0; i < page_count(); ++i) {
      if (eligible(page(i)) && (!best || page(i).stamp < page(*best).stamp)) best = i;
    }
    return best;
  };
  auto place_on_emptied = [&](size_t i) {
    empty_page(i);
    // Read unchecked below: put() has limited w and h to 2046, which fits an emptied page.
    auto at = shelf_fit(page(i), w, h);
    return write(i, at->first, at->second, w, h, coverage, left, top);
  };
  auto add_page = [&] {
    generation_ += 1;
    extra_.push_back(new_page(generation_));
    Page& p = *extra_.back();
    p.shelf_x = w + 2;
    p.shelf_y = 1;
    p.shelf_height = h;
    return write(page_count() - 1, 1, 1, w, h, coverage, left, top);
  };
  // begin_frame() seeds touched from the pins, so neither search can pick a pinned page. Pages
  // idle in this frame and the last go first, then a first extra page is added, then pages idle in
  // this frame go, then more extras are added.
  if (auto cold = oldest([](const Page& p) { return p.in_use() && !p.touched && !p.touched_before; }))
    return place_on_emptied(*cold);
  if (extra_.empty()) return add_page();
  if (auto warm = oldest([](const Page& p) { return p.in_use() && !p.touched; })) return place_on_emptied(*warm);
  if (extra_.size() < kMaxExtraPages) return add_page();
  return std::nullopt;
}

void Atlas::begin_frame(uint32_t pins) {
  uint64_t used = 0;
  size_t full = 0;
  for (size_t i = 0; i < page_count(); ++i) {
    used += page(i).used;
    full += page(i).full ? 1 : 0;
  }
  // One more page for every half page of glyph area the last frame drew, between 2 and 8.
  const size_t budget = 2 + size_t(std::min<uint64_t>(used / 2097152, 6));
  // The budget counts the primary page too: 5,000,000 drawn pixels give 2 + 2 = 4, so extras
  // shrink to 3.
  if (extra_.size() >= budget || full >= budget) {
    const size_t limit = std::min(extra_.size() + 1, budget);
    std::optional<size_t> candidate;
    for (size_t i = 0; i < limit; ++i) {
      if (page(i).full && !pinned(pins, i) && (!candidate || page(i).stamp < page(*candidate).stamp)) candidate = i;
    }
    if (candidate) empty_page(*candidate);
    if (extra_.size() >= budget) {
      // Pages are popped only from the end, as removing one from the middle would shift the
      // indices stored in placements. A pinned last page therefore keeps emptied ones before it
      // alive.
      for (size_t i = limit; i < page_count(); ++i) {
        if (page(i).in_use() && !pinned(pins, i)) empty_page(i);
      }
    }
    while (extra_.size() >= budget && !pinned(pins, page_count() - 1) && !page(page_count() - 1).in_use())
      extra_.pop_back();
  }
  for (size_t i = 0; i < page_count(); ++i) {
    Page& p = page(i);
    // Saved before the pins overwrite touched.
    p.touched_before = p.touched;
    p.touched = pinned(pins, i);
    p.used = 0;
  }
}

void Atlas::invalidate() {
  for (size_t i = 0; i < page_count(); ++i) {
    Page& p = page(i);
    p.dirty = true;
    p.dirty_first = 0;
    p.dirty_end = kPageSide;
  }
  resident_layers.clear();
}

void Atlas::mark_drawn(uint16_t index, uint32_t area) {
  if (index >= page_count()) return;
  Page& p = page(index);
  p.touched = true;
  p.used = add_saturating(p.used, area);
}

}  // namespace vorn::text::atlas
