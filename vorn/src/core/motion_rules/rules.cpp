/*
 * Holds the table of thresholds and the small measures the rules share. A rule looks up its limit
 * by name through rule() and reports a Finding, and findings_text turns a list of those into
 * lines. The other functions are stateless helpers that read a path, a snap or a Recording without
 * changing it. Table names act as keys, so renaming a row also means changing its lookups, such as
 * those for snap, flash and changes-twice.
 */
#include "vorn/src/core/motion_rules/rules.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

namespace vorn::motion_gate::check {

// The bound has to match the number of rows and the declaration: a spare row would have a null
// name, which rule() cannot compare.
const RuleRow RULES[27] = {
    {"pop-in", 0.5f, "mounts at or above this opacity, at full size, with no fade, growth or scale (and no ancestor transitioning)"},
    {"pop-out", 0.5f, "unmounts at or above this opacity: it vanished instead of leaving"},
    {"cut-exit", 0.05f, "unmounts above this opacity, below pop-out's: a fade cut short"},
    {"jump", 2.0f, "an edge moves at least this many pt in one frame between still frames, where it shows (its visible part, or what it holds that shows, moves with it, or it brings what it holds into view with no input)"},
    {"offset-jump", 2.0f, "a jump of a scroll's content: every row in it moved by the same delta in one frame"},
    {"appear-then-jump", 2.0f, "mounts, then moves at least this many pt on its next frame"},
    {"jerk", 10.0f, "a moving edge's per-frame step changes by more than this many pt from one frame to the next"},
    {"stop-start", 3.0f, "a travelling edge rests (under 0.5 s) and sets off again the same way this many times in 2 s, with no input but data arriving: it moves in kicks, not one glide"},
    {"reversal", 1.0f, "a travelling edge heads this many pt the wrong way and turns back, with no input mid-flight (one monotonic path)"},
    {"overshoot", 1.0f, "passes where it comes to rest by this many pt (bounce 0)"},
    {"jiggle", 1.0f, "an edge reverses twice or more within one motion, over at least this many pt"},
    {"text-swap", 0.5f, "a text element's words change in one frame at or above this opacity, with no roll or crossfade (streaming text excepted)"},
    {"fade-snap", 0.5f, "a mounted element's opacity steps by at least this in one frame: it blinks on or off instead of fading"},
    {"flicker", 0.3f, "opacity dips by at least this much and comes back within 0.3 s, or an element vanishes and comes back at its place"},
    {"faint", 0.25f, "geometry checks skip frames fainter than this opacity: a row fading out can't be seen to lurch"},
    {"load-motion", 1.0f, "a row that loaded with the view moves or fades by more than this after its first frame (no animation on load)"},
    {"never-settles", 0.05f, "still changing by more than this in the last half second of the run, long after the last input (loops excepted)"},
    {"loop-jump", 0.03f, "a loop's phase steps this many periods off its usual step in one frame: it restarted or skipped (a remount, or a new loop where one was running)"},
    {"wakes-after-end", 1.0f, "still asking for frames this many seconds after the cell's motion ended (a run that finished)"},
    {"lands-unseen", 40.0f, "travels at least this many pt in plain view, then its clip cuts it from view in one frame where it rests: it flew somewhere you can't see"},
    {"remount", 2.0f, "words start leaving while the same words mount elsewhere within this many frames: one thing fades out at its old place as its copy fades in (its row lost its key)"},
    {"unpinned", 2.0f, "a scroll pinned to its end has its content's bottom this many pt below the viewport with no input since: it stopped following"},
    {"scroll-commit", 0.25f, "the app ran its view (its `poll`, a handler or a layout read) on 6 or more of a scroll's frames and at least this share of them: a scroll needs no commit, so each one is a frame's whole view rebuilt mid-gesture"},
    {"snap", 1.0f, "a painted property steps by at least this in one frame between frames that hold still, with no input, `Tx::instant` commit or mark asking for it: a colour by OKLab ΔE 0.08 (weighted by the area that shows and its opacity), a corner by 3 pt, a blur by 2 pt, a border by 1 pt, a new image, or two surfaces trading places (z-order). `(pixels)`: a region of the composited window, where no element changed"},
    {"flash", 0.5f, "a painted property (or a region of the window) steps out by at least this and comes at least halfway back within 0.4 s, or drifts out and snaps back: a surface that drops out for a frame, or blinks before what replaces it fades in"},
    {"changes-twice", 0.25f, "a painted property (or region) changes, rests from 2 frames to this many seconds, then carries on the same way with no input between: one change landed as two"},
    {"twice", 0.0f, "two siblings share one key (Vorn's `#dup`), so one thing shows twice, as an optimistic copy beside the server's"},
};

// The match is exact and case-sensitive. An unknown name gives infinity, so a test such as size >=
// rule(name) does not fire for finite sizes; a misspelt name goes quiet instead of failing.
float rule(std::string_view name) {
  for (const RuleRow& row : RULES) {
    if (name == row.name) return row.threshold;
  }
  return std::numeric_limits<float>::infinity();
}

// The widths are minimums: short fields are padded to line up, longer ones push the rest to the
// right uncut. The rule name appear-then-jump has 16 characters and just fills its column.
std::string Finding::text() const { return fmt::format("{:<16} {:<44} @{:<4} {}", rule, element, frame, message); }

// Segments starting with # are kept but do not count as named. In app/list/#3/row/#0 the named
// ones are app, list and row, so the result is list/#3/row/#0. With one named segment the result
// starts there, and with none the whole path comes back. Different paths can share a short name.
std::string short_name(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::vector<size_t> named;
  for (size_t i = 0; i < segments.size(); ++i) {
    // An empty segment counts as named, and testing for it first keeps the index valid.
    if (segments[i].empty() || segments[i][0] != '#') named.push_back(i);
  }
  const size_t from = named.size() >= 2 ? named[named.size() - 2] : named.size() == 1 ? named[0] : 0;
  std::string out;
  for (size_t i = from; i < segments.size(); ++i) {
    if (i > from) out += '/';
    out += segments[i];
  }
  return out;
}

// Just the first digit of a run writes the mark, as in_digits remembers the previous character:
// 12:05 becomes #:#.
std::string ticks(std::string_view text) {
  std::string out;
  bool in_digits = false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    if (digit && !in_digits) out += '#';
    if (!digit) out += c;
    in_digits = digit;
  }
  return out;
}

std::string findings_text(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings) {
    out += f.text();
    out += '\n';
  }
  return out;
}

// Rounds down: 0.99 s at 60 fps is 59.4 and gives 59. The negated test catches NaN along with
// negatives, and the upper check is needed because converting a double beyond the range of size_t
// is undefined.
size_t frame_count(double seconds, double fps) {
  const double product = std::floor(seconds * fps);
  if (!(product > 0)) return 0;
  if (product >= 18446744073709551615.0) return std::numeric_limits<size_t>::max();
  return size_t(product);
}

// A box at x = -10 with width 30 shows from 0 to 20. A NaN width or height sets no limit on that
// side. Clamping both sides to 0 before multiplying keeps two negative sides from giving a
// positive area.
float clipped_area(const Snap& s, float width, float height) {
  const float x = s.vis[0], y = s.vis[1];
  const float left = std::max(x, 0.0f), top = std::max(y, 0.0f);
  const float right = std::isnan(width) ? x + s.vis[2] : std::min(x + s.vis[2], width);
  const float bottom = std::isnan(height) ? y + s.vis[3] : std::min(y + s.vis[3], height);
  return std::max(right - left, 0.0f) * std::max(bottom - top, 0.0f);
}

// The length test keeps the index in range and means a path is not inside itself. Requiring the
// slash keeps a/bc from counting as inside a/b.
bool path_inside(std::string_view other, std::string_view track) {
  return other.size() > track.size() && other[track.size()] == '/' && other.substr(0, track.size()) == track;
}

// The track itself is left out, and a root gives an empty list. A cycle yields tracks.size() + 1
// entries with repeats.
std::vector<size_t> ancestors(const Recording& r, size_t track) {
  std::vector<size_t> out;
  std::optional<size_t> p = r.tracks[track].parent;
  // A parent chain written by the sampler points at earlier tracks; the bound keeps a hand-made
  // recording with a cycle from looping forever.
  while (p && out.size() <= r.tracks.size()) {
    out.push_back(*p);
    p = r.tracks[*p].parent;
  }
  return out;
}

// Compares the bits as signed integers. For a negative float the mask becomes 0x7fffffff and flips
// every bit but the sign, so larger magnitudes sort lower and -2 comes before -1.
bool total_less(float a, float b) {
  int32_t ia, ib;
  std::memcpy(&ia, &a, 4);
  std::memcpy(&ib, &b, 4);
  ia ^= int32_t(uint32_t(ia >> 31) >> 1);
  ib ^= int32_t(uint32_t(ib >> 31) >> 1);
  return ia < ib;
}

// A first greater than last gives false.
bool any_input_in(const Recording& r, size_t first, size_t last) {
  for (const auto& [frame, label] : r.inputs) {
    if (frame >= first && frame <= last) return true;
  }
  return false;
}

}  // namespace vorn::motion_gate::check
