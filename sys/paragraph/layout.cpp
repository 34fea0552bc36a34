/*
 * Turns shaped clusters into stacked lines and places them horizontally, without calling the
 * shaper. A LineBreaker picks the next cluster range, finish_line measures it and puts its runs in
 * visual order, and place_runs assigns pen positions; the breaker then moves the line below the
 * previous one. Alignment is a later pass over finished lines, so it has to be repeated after a
 * new break. Justifying widens the shared cluster advances and records the amount in each cluster,
 * which lets unjustify restore them before the next break or alignment.
 */
#include "sys/paragraph/layout.h"

#include <algorithm>
#include <cmath>

namespace sys::paragraph {

namespace {
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kFitSlack = 1.0f / 1024.0f;  // float sums may overshoot an exact fit
}  // namespace

float Layout::width() const {
  float w = 0;
  for (const Line& l : lines_) w = std::max(w, l.offset + l.width);
  return w;
}

float Layout::full_width() const {
  float w = 0;
  for (const Line& l : lines_) w = std::max(w, l.offset + l.full_advance);
  return w;
}

float Layout::height() const { return lines_.empty() ? 0 : lines_.back().bottom; }

LineBreaker Layout::break_lines() { return LineBreaker(*this); }

void Layout::break_all_lines(float max_advance) {
  LineBreaker breaker(*this);
  breaker.break_remaining(max_advance);
}

// The widening must go before any measuring, or the new breaks would be chosen from justified
// advances. Earlier lines are dropped here, before the first break_next.
LineBreaker::LineBreaker(Layout& layout) : layout_(layout) {
  layout_.unjustify();
  layout_.lines_.clear();
}

void LineBreaker::break_remaining(float max_advance) {
  if (std::isnan(max_advance)) max_advance = kInfinity;
  while (break_next(max_advance, 0, max_advance) != kNone) {
  }
  if (!std::isfinite(max_advance)) {
    float widest = layout_.width();
    for (Line& l : layout_.lines_) l.align_width = widest;
  }
}

uint8_t LineBreaker::break_next(float max_advance, float start_offset, float align_width) {
  if (done_) return kNone;
  const auto& clusters = layout_.clusters_;
  const uint32_t n = uint32_t(clusters.size());
  if (std::isnan(max_advance)) max_advance = kInfinity;
  bool wraps = !layout_.no_wrap_;
  Line line;
  line.offset = start_offset;
  line.x = start_offset;
  line.max_advance = max_advance;
  line.align_width = align_width;
  line.cluster_start = next_;

  if (next_ >= n) {
    // An empty text, or a text ending in a hard break, still has one (empty) last line.
    bool after_break = n > 0 && clusters[n - 1].newline;
    // Text that ends without a hard break has no further line once something was broken. After
    // "a\n" this check fails and an empty line at the end of the text follows, once, because done_
    // is set.
    if (!layout_.lines_.empty() && !after_break) {
      done_ = true;
      return kNone;
    }
    done_ = true;
    line.start = line.end = uint32_t(layout_.text_.size());
    line.cluster_end = next_;
    line.reason = kParagraph;
  } else {
    uint32_t i = next_;
    uint32_t last_break = next_;
    bool overflowing = false;
    float advance = 0;
    uint32_t end = n;
    uint8_t reason = kParagraph;
    for (; i < n; ++i) {
      const Cluster& c = clusters[i];
      if (i > next_ && c.break_before) {
        if (overflowing) {
          end = i;
          reason = c.box >= 0 ? kBoxWrap : kWrap;
          break;
        }
        last_break = i;
      }
      // Tested before the width, so a hard break stays on the line it ends however full that line
      // is.
      if (c.newline) {
        end = i + 1;
        reason = kParagraph;
        break;
      }
      // White space may hang past the limit, and the first cluster is accepted whatever its width,
      // so a line takes at least one cluster and the loop advances. With a limit of 50, "aaa " at
      // 34 and three more letters of 10 each, the second letter reaches 54 and the line ends at
      // the opportunity before the word.
      if (wraps && !c.whitespace && i > next_ && advance + c.advance > max_advance + kFitSlack && !overflowing) {
        if (last_break > next_) {
          end = last_break;
          reason = clusters[last_break].box >= 0 ? kBoxWrap : kWrap;
          break;
        }
        overflowing = true;  // no opportunity on this line: the word overflows to the next one
      }
      advance += c.advance;
    }
    line.cluster_end = end;
    line.reason = reason;
    line.start = clusters[next_].start;
    line.end = clusters[end - 1].end;
    next_ = end;
    if (end >= n && !clusters[n - 1].newline) done_ = true;
  }
  layout_.finish_line(line);
  // The line's top follows the previous line's bottom.
  float shift = y_ - line.top;
  line.top += shift;
  line.baseline += shift;
  line.bottom += shift;
  for (PositionedBox& b : line.boxes) b.y += shift;
  y_ = line.bottom;
  uint8_t reason = line.reason;
  layout_.lines_.push_back(std::move(line));
  return reason;
}

void Layout::finish_line(Line& line) {
  // Advances: full, and without trailing white space and hard breaks.
  float full = 0;
  for (uint32_t i = line.cluster_start; i < line.cluster_end; ++i) full += clusters_[i].advance;
  float trailing = 0;
  for (uint32_t i = line.cluster_end; i-- > line.cluster_start;) {
    const Cluster& c = clusters_[i];
    // An inline box counts as content even when flagged as white space, so it ends the trailing
    // stretch.
    if (!(c.whitespace || c.newline) || c.box >= 0) break;
    trailing += c.advance;
  }
  line.full_advance = full;
  line.width = full - trailing;

  // Vertical metrics: each run's line height split evenly above and below its glyphs.
  float above = 0, below = 0;
  bool any = false;
  std::vector<float> box_heights;
  for (uint32_t i = line.cluster_start; i < line.cluster_end; ++i) {
    const Cluster& c = clusters_[i];
    if (c.box >= 0) {
      // A box stands on the baseline and so raises the part above it alone.
      above = std::max(above, boxes_[size_t(c.box)].height * scale_);
      continue;
    }
    if (runs_.empty()) continue;
    const ShapedRun& r = runs_[c.run];
    // Negative when the line height is smaller than the glyphs, which pulls the line together.
    // Ascent 15, descent 5 and line height 26 give 6, so 18 above and 8 below the baseline.
    float leading = r.line_height - (r.ascent + r.descent);
    above = std::max(above, r.ascent + leading / 2);
    below = std::max(below, r.descent + leading / 2);
    line.ascent = std::max(line.ascent, r.ascent);
    line.descent = std::max(line.descent, r.descent);
    any = true;
  }
  if (!any) {
    float leading = empty_line_height_ - (empty_ascent_ + empty_descent_);
    above = std::max(above, empty_ascent_ + leading / 2);
    below = std::max(below, empty_descent_ + leading / 2);
    line.ascent = empty_ascent_;
    line.descent = empty_descent_;
  }
  if (quantise_) {
    // The line keeps its rounded height; the baseline moves to the nearest pixel within it.
    const float height = std::round(above + below);
    // With 14.6 above and 5.7 below, the height is 20 and the baseline 15, leaving 5 below;
    // rounding both parts separately would give 21.
    above = std::round(above);
    below = height - above;
  }
  line.top = 0;
  line.baseline = above;
  line.bottom = above + below;

  // Runs in visual order: reverse every maximal sequence at or above each odd level (rule L2).
  line.runs.clear();
  for (uint32_t i = line.cluster_start; i < line.cluster_end; ++i) {
    uint32_t run = runs_.empty() ? 0 : clusters_[i].run;
    if (line.runs.empty() || line.runs.back().run != run) line.runs.push_back({run, i, i + 1, 0, 0});
    else line.runs.back().cluster_end = i + 1;
  }
  if (!runs_.empty()) {
    // If lowest_odd stays 255 there is no right-to-left run and the loop below is skipped. Levels
    // 0, 1, 2, 0 reverse the third run alone at level 2, then the second and third together at
    // level 1: the order becomes first, third, second, fourth.
    uint8_t highest = 0, lowest_odd = 255;
    for (const LineRun& r : line.runs) {
      uint8_t level = runs_[r.run].level;
      highest = std::max(highest, level);
      if (level & 1) lowest_odd = std::min(lowest_odd, level);
    }
    for (int level = highest; level >= int(lowest_odd) && level > 0; --level) {
      for (size_t a = 0; a < line.runs.size();) {
        if (runs_[line.runs[a].run].level < level) {
          ++a;
          continue;
        }
        size_t b = a;
        while (b < line.runs.size() && runs_[line.runs[b].run].level >= level) ++b;
        std::reverse(line.runs.begin() + long(a), line.runs.begin() + long(b));
        a = b;
      }
    }
  }
  line.boxes.clear();
  for (uint32_t i = line.cluster_start; i < line.cluster_end; ++i) {
    if (clusters_[i].box < 0) continue;
    const InlineBox& box = boxes_[size_t(clusters_[i].box)];
    // x is filled in by place_runs; y is relative to a line top of 0 until break_next shifts it.
    line.boxes.push_back({box.id, box.index, 0, line.baseline - box.height * scale_, box.width * scale_,
                          box.height * scale_});
  }
  place_runs(line);
}

// Run positions start at 0 within the line, while box positions include line.x. A caller that
// changes line.x therefore has to move the boxes itself, as align does.
void Layout::place_runs(Line& line) {
  float pen = 0;
  std::vector<PositionedBox> placed;
  placed.reserve(line.boxes.size());
  for (LineRun& r : line.runs) {
    r.x = pen;
    bool rtl = !runs_.empty() && (runs_[r.run].level & 1);
    float run_pen = pen;
    for (uint32_t k = 0; k < r.cluster_end - r.cluster_start; ++k) {
      // Clusters are stored in logical order, so a run of odd level is walked from its last
      // cluster to its first.
      uint32_t i = rtl ? r.cluster_end - 1 - k : r.cluster_start + k;
      const Cluster& c = clusters_[i];
      if (c.box >= 0) {
        // Boxes are listed in visual order; their vertical place is kept.
        const InlineBox& box = boxes_[size_t(c.box)];
        auto it = std::find_if(line.boxes.begin(), line.boxes.end(),
                               [&](const PositionedBox& b) { return b.id == box.id && b.index == box.index; });
        if (it != line.boxes.end()) {
          PositionedBox b = *it;
          b.x = line.x + run_pen;
          placed.push_back(b);
        }
      }
      run_pen += c.advance;
    }
    r.advance = run_pen - pen;
    pen = run_pen;
  }
  line.boxes = std::move(placed);
}

void Layout::unjustify() {
  if (!justified_) return;
  justified_ = false;
  for (Line& line : lines_) {
    float extra = 0;
    for (uint32_t i = line.cluster_start; i < line.cluster_end; ++i) {
      Cluster& c = clusters_[i];
      extra += c.justify;
      c.advance -= c.justify;
      c.justify = 0;
    }
    if (extra == 0) continue;
    line.width -= extra;
    line.full_advance -= extra;
    place_runs(line);
  }
  for (Cluster& c : clusters_) {
    c.advance -= c.justify;
    c.justify = 0;
  }
}

void Layout::align(Alignment alignment) {
  unjustify();
  if (alignment == Alignment::Justified) {
    for (Line& line : lines_) justify(line);
  }
  for (Line& line : lines_) {
    float free = std::isfinite(line.align_width) ? line.align_width - line.width : 0;
    float share = 0;
    switch (alignment) {
      case Alignment::End:
      case Alignment::Right: share = free; break;
      case Alignment::Middle: share = free / 2; break;
      default: break;
    }
    // A line wider than its alignment width stays at its offset instead of starting left of it.
    float x = line.offset + std::max(share, 0.0f);
    // Relative to the present x, so aligning repeatedly does not add up.
    float delta = x - line.x;
    line.x = x;
    for (PositionedBox& b : line.boxes) b.x += delta;
  }
}

// Spreads a wrapped line's free width evenly over its white space, trailing white space and
// the last line of a paragraph excepted. A line without inner white space keeps its width.
void Layout::justify(Line& line) {
  if (line.reason == kParagraph || line.reason == kNone || !std::isfinite(line.align_width)) return;
  float free = line.align_width - line.offset - line.width;
  // Written as a negation so that NaN also leaves the line unchanged.
  if (!(free > 0)) return;
  uint32_t content_end = line.cluster_start;
  for (uint32_t i = line.cluster_start; i < line.cluster_end; ++i) {
    const Cluster& c = clusters_[i];
    if (!(c.whitespace || c.newline) || c.box >= 0) content_end = i + 1;
  }
  uint32_t spaces = 0;
  for (uint32_t i = line.cluster_start; i < content_end; ++i) {
    const Cluster& c = clusters_[i];
    if (c.whitespace && !c.newline && c.box < 0) ++spaces;
  }
  if (spaces == 0) return;
  // A free width of 12 over 3 inner spaces gives 4 each.
  const float extra = free / float(spaces);
  float added = 0;
  for (uint32_t i = line.cluster_start; i < content_end; ++i) {
    Cluster& c = clusters_[i];
    if (c.whitespace && !c.newline && c.box < 0) {
      c.justify = extra;
      c.advance += extra;
      added += extra;
    }
  }
  justified_ = true;
  line.width += added;
  line.full_advance += added;
  place_runs(line);
}

}  // namespace sys::paragraph
