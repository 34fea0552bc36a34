#include "vorn/src/text/engine/line_break.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::text::line_break {

using sys::paragraph::Layout;
using sys::paragraph::Line;
using sys::paragraph::PositionedBox;

namespace {

constexpr float kMaxFinite = std::numeric_limits<float>::max();
thread_local int g_passes = 0;

struct Units {
  float list, quote, code;
};

Units units(float s, float scale) {
  return {std::max(std::round(1.45f * s), 18.0f), std::max(std::round(1.1f * s), 14.0f),
          std::round(std::max(std::round(0.75f * s), 10.0f) * scale)};
}

Indent indent_for(const Units& u, const Block* block, float scale) {
  if (!block) return {};
  switch (block->kind) {
    case 1:
    case 2: return {std::round(float(std::min<uint8_t>(block->level, 3) + 1) * u.list * scale), 0};
    case 3: return {std::round(u.quote * scale), 0};
    case 4: return {u.code, u.code};
    default: return {};
  }
}

struct Record {
  uint32_t paragraph, line;
  float width;
};

// The advance of a pill from its start box through its end box, label included, unbroken.
float pill_extent(const Layout& layout, uint64_t start_id) {
  auto boxes = layout.inline_boxes();
  float extent = 0;
  bool inside = false;
  for (const sys::paragraph::Cluster& c : layout.clusters()) {
    uint64_t id = c.box >= 0 ? boxes[size_t(c.box)].id : 0;
    if (c.box >= 0 && id == start_id) inside = true;
    if (inside) extent += c.advance;
    if (inside && c.box >= 0 && id == (start_id | 1)) break;
  }
  return extent;
}

}  // namespace

int last_pass_count() { return g_passes; }

Indent block_indent(const Block& block, float font_size, float scale) {
  return indent_for(units(font_size, scale), &block, scale);
}

std::vector<PositionedBox> collect_misplaced_pills(const Line& line) {
  std::vector<PositionedBox> out;
  for (const PositionedBox& b : line.boxes) {
    if (b.id & kPillBit) out.push_back(b);
  }
  return out;
}

namespace {

// Looks for pills split between lines and adds the overrides that move them whole to the next
// line; false when none was added.
bool move_split_pills(const Layout& layout, const std::vector<Record>& records, std::vector<Record>& overrides) {
  bool added = false;
  auto lines = layout.lines();
  std::optional<uint32_t> skip_paragraph;
  for (size_t li = 0; li < lines.size() && li < records.size(); ++li) {
    const Line& line = lines[li];
    const Record& rec = records[li];
    if (skip_paragraph && *skip_paragraph == rec.paragraph) continue;
    auto pills = collect_misplaced_pills(line);
    std::sort(pills.begin(), pills.end(), [](const PositionedBox& a, const PositionedBox& b) { return a.x < b.x; });
    std::optional<float> new_max;
    for (size_t s = 0; s < pills.size() && !new_max; ++s) {
      const PositionedBox& start = pills[s];
      if (start.id & 1) continue;  // end boxes are looked at through their start
      uint64_t end_id = start.id | 1;
      auto end_it = std::find_if(pills.begin(), pills.end(), [&](const PositionedBox& b) { return b.id == end_id; });
      float start_x = start.x - line.offset;
      bool split = true;
      if (end_it != pills.end()) {
        if (rec.width + 0.5f >= end_it->x - line.offset + end_it->width) continue;  // fits
      } else if (start_x < 0.5f) {
        // The pill starts this line and ends on the next: widen this line when the end box
        // sits at the very start of the next line.
        split = false;
        if (li + 1 < lines.size()) {
          const Line& next = lines[li + 1];
          for (const PositionedBox& b : next.boxes) {
            if (b.id != end_id) continue;
            float d = b.x - next.offset;
            if (d < 0.5f) new_max = line.full_advance + d + b.width + 1;
          }
        }
        // Otherwise the pill is wider than the line and broke inside its label: the line
        // takes the whole pill and overflows.
        if (!new_max) new_max = pill_extent(layout, start.id) + 1;
      }
      if (!split) continue;
      // Walk back over touching pills to the first start box of the run.
      size_t first = s;
      for (;;) {
        if (first == 0) break;
        const PositionedBox& candidate_end = pills[first - 1];
        if (!(candidate_end.id & 1)) break;
        if (std::fabs(candidate_end.x + candidate_end.width - pills[first].x) > 0.5f) break;
        size_t before = first - 1;
        auto st = std::find_if(pills.begin(), pills.end(),
                               [&](const PositionedBox& b) { return b.id == (candidate_end.id & ~uint64_t(1)); });
        if (st == pills.end()) break;
        first = size_t(st - pills.begin());
        if (first >= before) break;
      }
      float w = pills[first].x - line.offset;
      if (w < 0.5f) {
        // The pill already begins the line. With its end box on the line it fits in width
        // but not in the recorded width: nothing to move. A pill wider than the line has no
        // end box here and was handled above.
        continue;
      }
      new_max = w + pills[first].width / 2;
    }
    if (new_max) {
      bool same = std::any_of(overrides.begin(), overrides.end(), [&](const Record& o) {
        return o.paragraph == rec.paragraph && o.line == rec.line && o.width == *new_max;
      });
      if (!same) {
        overrides.push_back({rec.paragraph, rec.line, *new_max});
        added = true;
        skip_paragraph = rec.paragraph;
      }
    }
  }
  return added;
}

// The lines of each paragraph, by paragraph index, from the reasons the lines ended with.
std::vector<uint32_t> lines_per_paragraph(const Layout& layout) {
  std::vector<uint32_t> out(1, 0);
  for (const Line& line : layout.lines()) {
    out.back() += 1;
    if (line.reason == sys::paragraph::kParagraph) out.push_back(0);
  }
  return out;
}

// Whether a line holds one unbreakable stretch (a word, or an ideograph with its full stop),
// trailing white space aside.
bool holds_one_unit(const Layout& layout, const Line& line) {
  auto clusters = layout.clusters();
  uint32_t content_end = line.cluster_start;
  for (uint32_t i = line.cluster_start; i < line.cluster_end; ++i) {
    if (!(clusters[i].whitespace || clusters[i].newline)) content_end = i + 1;
  }
  if (content_end == line.cluster_start) return false;
  for (uint32_t i = line.cluster_start + 1; i < content_end; ++i) {
    if (clusters[i].break_before) return false;
  }
  return true;
}

// For each paragraph whose last line holds one word while the line before it wrapped softly: a
// maximum advance for that line that ends it before its own last word, so the word goes down to
// keep the lone one company.
std::vector<Record> orphan_overrides(const Layout& layout, const std::vector<Record>& overrides) {
  std::vector<Record> out;
  auto lines = layout.lines();
  auto clusters = layout.clusters();
  uint32_t p = 0, k = 0;
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& line = lines[li];
    const bool last = line.reason == sys::paragraph::kParagraph;
    if (last && k > 0 && lines[li - 1].reason == sys::paragraph::kWrap && holds_one_unit(layout, line)) {
      const Line& before = lines[li - 1];
      uint32_t cut = before.cluster_start;
      for (uint32_t i = before.cluster_start + 1; i < before.cluster_end; ++i) {
        if (clusters[i].break_before) cut = i;
      }
      const bool taken = std::any_of(overrides.begin(), overrides.end(),
                                     [&](const Record& o) { return o.paragraph == p && o.line == k - 1; });
      if (cut > before.cluster_start && !taken) {
        float advance = 0;
        for (uint32_t i = before.cluster_start; i < cut; ++i) advance += clusters[i].advance;
        out.push_back({p, k - 1, advance});
      }
    }
    if (last) {
      ++p;
      k = 0;
    } else if (line.reason <= 3) {
      ++k;
    }
  }
  return out;
}

}  // namespace

void break_lines(Layout& layout, std::span<const Block> blocks, size_t pill_boxes, float font_size, float scale,
                 std::optional<float> width, bool avoid_orphans) {
  const float available = width ? *width : kMaxFinite;
  bool any_block = std::any_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.kind != 0; });
  const Units u = units(font_size, scale);
  // One pass of the breaker over the whole layout, each line at its indent or at the maximum
  // advance an override gives it; answers what each line was given.
  auto pass = [&](const std::vector<Record>& overrides) {
    std::vector<Record> records;
    auto breaker = layout.break_lines();
    uint32_t p = 0, k = 0;
    for (;;) {
      const Block* block = p < blocks.size() ? &blocks[p] : nullptr;
      Indent in = indent_for(u, block, scale);
      float w = width ? std::max(*width - in.left - in.right, 1.0f) : kMaxFinite;
      float fitted = std::min(available, w);
      records.push_back({p, k, fitted});
      float max_advance = fitted;
      for (const Record& o : overrides) {
        if (o.paragraph == p && o.line == k) max_advance = o.width;  // the latest wins
      }
      float align_width = std::isnan(max_advance) ? available : std::max(available, max_advance);
      uint8_t reason = breaker.break_next(max_advance, in.left, align_width);
      if (reason == sys::paragraph::kNone) {
        records.pop_back();
        break;
      }
      if (reason == sys::paragraph::kParagraph) {
        ++p;
        k = 0;
      } else if (reason <= 3) {
        ++k;
      }
    }
    return records;
  };

  g_passes = 1;
  std::vector<Record> overrides;
  if (!any_block && pill_boxes == 0) {
    layout.break_all_lines(available);
  } else {
    const int max_passes = (pill_boxes < 2 || !width) ? 1 : int(pill_boxes | 1);
    for (int pass_index = 0; pass_index < max_passes; ++pass_index) {
      g_passes = pass_index + 1;
      std::vector<Record> records = pass(overrides);
      if (max_passes == 1 || !move_split_pills(layout, records, overrides)) break;
    }
  }
  if (!avoid_orphans || !width) return;

  // A paragraph's lone last word takes the last word of the line before it along. Where that
  // pair no longer fits one line the paragraph would only grow a line: it keeps its first breaks.
  std::vector<Record> orphans = orphan_overrides(layout, overrides);
  if (orphans.empty()) return;
  const std::vector<uint32_t> counts = lines_per_paragraph(layout);
  std::vector<Record> tried = overrides;
  tried.insert(tried.end(), orphans.begin(), orphans.end());
  g_passes += 1;
  pass(tried);
  const std::vector<uint32_t> after = lines_per_paragraph(layout);
  std::erase_if(orphans, [&](const Record& o) {
    return o.paragraph >= after.size() || o.paragraph >= counts.size() || after[o.paragraph] != counts[o.paragraph];
  });
  if (orphans.size() + overrides.size() == tried.size()) return;
  overrides.insert(overrides.end(), orphans.begin(), orphans.end());
  g_passes += 1;
  pass(overrides);
}

}  // namespace vorn::text::line_break

namespace vorn::text::cursor {

std::vector<sys::paragraph::PositionedBox> pill_edge(const sys::paragraph::Layout& layout,
                                                     const sys::paragraph::Line& line, uint32_t index) {
  std::vector<uint64_t> ids;
  for (const auto& box : layout.inline_boxes()) {
    if (box.index == index && (box.id & line_break::kPillBit)) ids.push_back(box.id);
  }
  std::vector<sys::paragraph::PositionedBox> out;
  for (const auto& b : line.boxes) {
    if (std::find(ids.begin(), ids.end(), b.id) != ids.end()) out.push_back(b);
  }
  return out;
}

}  // namespace vorn::text::cursor

namespace vorn::text::line_metrics {

float stream_height_lag(const sys::paragraph::Layout& layout, float content_width, float scale) {
  auto lines = layout.lines();
  if (lines.empty()) return 0;
  const auto& last = lines.back();
  float fill = std::clamp(last.width / std::max(content_width, 1.0f), 0.0f, 1.0f);
  float k = lines.size() == 1 ? 0.52f : 0.82f;
  float lag = (1 - fill) * ((last.bottom - last.top) / scale) * k;
  return std::round(lag * 64) / 64;
}

}  // namespace vorn::text::line_metrics
