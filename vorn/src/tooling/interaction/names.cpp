/*
 * Reduces key paths to short, stable names and gives equal names one shared text. normalize()
 * picks the last segments and passes each through stable_segment(); Names builds the result in
 * buffer_, and intern() hashes it and finds or stores the text. Every naming call overwrites
 * buffer_ without a lock, so calls on one Names object must not overlap.
 */
#include "vorn/src/tooling/interaction/names.h"

#include <vector>

namespace vorn::tooling::interaction::names {

namespace {

constexpr size_t kSegmentBytes = 32;

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// The length of the UTF-8 character starting at `s[i]`; a stray byte counts alone.
size_t char_length(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
  // A cut-off or malformed sequence counts as one byte, so the scanning loops always advance and
  // never read past the end.
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 1;
  return n;
}

// Whether the character is white space in Unicode's sense.
bool white_space(std::string_view c) {
  if (c.size() == 1) return c[0] == ' ' || (c[0] >= '\t' && c[0] <= '\r');
  static constexpr std::string_view kWide[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002",
                                               "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                               "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f",
                                               "\u3000"};
  for (const std::string_view w : kWide)
    if (c == w) return true;
  return false;
}

bool has_white_space(std::string_view segment) {
  for (size_t i = 0; i < segment.size(); i += char_length(segment, i))
    if (white_space(segment.substr(i, char_length(segment, i)))) return true;
  return false;
}

// Neighbouring digits collapse into one star, so "item7" and "item42" both become "item*".
void put_star(std::string& seg) {
  if (seg.empty() || seg.back() != '*') seg += '*';
}

std::string stable_segment(std::string_view segment) {
  // A single blank discards the whole segment, so none of the words around it reach the name.
  if (has_white_space(segment)) return "~";
  std::string seg;
  for (size_t i = 0; i < segment.size();) {
    if (ascii_alnum(static_cast<unsigned char>(segment[i]))) {
      size_t j = i;
      bool digits = false;
      for (; j < segment.size() && ascii_alnum(static_cast<unsigned char>(segment[j])); ++j)
        digits = digits || (segment[j] >= '0' && segment[j] <= '9');
      const std::string_view run = segment.substr(i, j - i);
      if (!digits) {
        seg += run;
      } else if (run.size() >= 8) {
        put_star(seg);
      } else {
        for (const char c : run) c >= '0' && c <= '9' ? put_star(seg) : void(seg += c);
      }
      i = j;
    } else {
      const size_t n = char_length(segment, i);
      const char c = segment[i];
      // A multi-byte character gives a single underscore, which keeps the output pure ASCII.
      seg += n == 1 && (c == '-' || c == '.' || c == ':' || c == '_') ? c : '_';
      i += n;
    }
    // One long run can overshoot the limit before this test. The cut cannot split a character,
    // because everything in seg is ASCII.
    if (seg.size() > kSegmentBytes - 1) {
      seg.resize(std::min(seg.size(), kSegmentBytes));
      break;
    }
  }
  return seg;
}

}  // namespace

void normalize(std::string_view path, size_t keep, std::string& out) {
  std::vector<std::string_view> counted;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    // Skipped segments do not use up `keep`: "a/#3/b/c" with 3 gives "a/b/c".
    if (!segment.empty() && segment[0] != '#') counted.push_back(segment);
    start = end + 1;
  }
  const size_t first = counted.size() > keep ? counted.size() - keep : 0;
  for (size_t k = first; k < counted.size(); ++k) {
    if (k > first) out += '/';
    out += stable_segment(counted[k]);
  }
}

Name Names::intern() {
  FxState state;
  state.write(buffer_.data(), buffer_.size());
  const uint64_t hash = state.finish();
  auto [at, fresh] = interned_.try_emplace(hash);
  // The text is copied out of buffer_ only the first time a hash appears; later calls share that
  // copy.
  if (fresh) at->second = std::make_shared<const std::string>(buffer_);
  return Name{at->second, hash};
}

Name Names::fixed(std::string_view text) {
  buffer_.assign(text);
  return intern();
}

Name Names::route(std::optional<std::string_view> route_path, std::optional<std::string_view> modal_path) {
  buffer_.clear();
  if (route_path) normalize(*route_path, 3, buffer_);
  if (buffer_.empty()) buffer_ = "root";
  if (modal_path) {
    buffer_ += "+modal:";
    // The length shows whether the modal's path added anything; with no route and a modal path of
    // "#1" the name is "root+modal:*".
    const size_t before = buffer_.size();
    normalize(*modal_path, 1, buffer_);
    if (buffer_.size() == before) buffer_ += '*';
  }
  return intern();
}

Name Names::control(std::string_view key_path) {
  buffer_.clear();
  normalize(key_path, 4, buffer_);
  return intern();
}

}  // namespace vorn::tooling::interaction::names
