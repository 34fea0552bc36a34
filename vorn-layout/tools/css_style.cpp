/*
 * Turns CSS property and value text into fields of an engine Style, and answers with an error text
 * for what it does not accept. apply_css trims the value, picks a branch by exact property name
 * and passes the text to small parsers that signal failure with an empty optional or false. Grid
 * values take a longer path: split_top_level cuts a list into tokens, and each token goes through
 * the track, line or area parsers. The helpers hand around views into the caller's text, and names
 * and rows that outlive the call are copied into std::string. Nothing is remembered between calls,
 * so a style is built by calling apply_css on the same Style once per declaration, with later ones
 * overwriting earlier ones.
 */
#include "vorn-layout/tools/css_style.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <algorithm>
#include <cctype>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "sys/layout_engine/limits.h"

namespace vorn_layout::tools {

using namespace layout_engine;

namespace {

// A number the engine lays out with: beyond ±kMaxLength (pixels, percent, factors alike) it is
// refused rather than clamped, so a fixture never depends on the engine's limits.
std::optional<float> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  float v = 0.0f;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed, so "5 " or "5x" fails and callers strip the unit first.
  // from_chars also reads "inf" and "nan"; writing the limit as a negated <= refuses both, because
  // any comparison with NaN is false.
  if (ec != std::errc() || end != text.data() + text.size() || !(std::fabs(v) <= kMaxLength)) return std::nullopt;
  return v;
}

// Whether a value holds a number beyond the limit (or one too large for any float), to say so in
// the error.
bool has_number_out_of_range(std::string_view v) {
  // Called only after a value was refused, to choose the error wording. It scans the raw value
  // instead of its parsed parts, so a number nested in minmax() or repeat() is found too.
  for (size_t i = 0; i < v.size(); ++i) {
    bool starts = std::isdigit(static_cast<unsigned char>(v[i])) || v[i] == '.';
    // A digit that follows a letter, digit, underscore or dot belongs to a name or to a number
    // already looked at. In "col2" the 2 is skipped, so a line name cannot trigger the range
    // message.
    bool in_word = i > 0 && (std::isalnum(static_cast<unsigned char>(v[i - 1])) || v[i - 1] == '_' || v[i - 1] == '.');
    if (!starts || in_word) continue;
    // Parsed as double so that a number too big for a float, such as 1e39, still has a value to
    // compare with the limit. One too big even for a double comes back as result_out_of_range.
    double x = 0;
    auto [end, ec] = std::from_chars(v.data() + i, v.data() + v.size(), x);
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && !(std::fabs(x) <= kMaxLength))) return true;
    if (ec == std::errc()) i = size_t(end - v.data());
  }
  return false;
}

// Only the space character is stripped, matching the separator split_top_level uses; a tab stays
// part of the text. The result is a view into the argument's storage.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Bit flags that a property combines with | to tell parse_dim which forms it takes. Each value
// must stay a distinct power of two.
enum Accept : unsigned { kPoints = 1, kPercent = 2, kAuto = 4, kNone = 8, kIntrinsic = 16 };

// The sign is not checked here, because margins and insets may be negative; callers that need
// non-negative values test the result themselves.
std::optional<Dim> parse_dim(std::string_view v, unsigned accept) {
  if ((accept & kAuto) && v == "auto") return Dim::auto_();
  // "none" yields the same Dim as "auto", so the two cannot be told apart once stored. The flags
  // still decide which spelling a property accepts.
  if ((accept & kNone) && v == "none") return Dim::auto_();
  if (accept & kIntrinsic) {
    if (v == "min-content") return Dim::min_content();
    if (v == "max-content") return Dim::max_content();
    if (v == "fit-content") return Dim::fit_content_available();
  }
  if ((accept & kPoints) && v.ends_with("px")) {
    if (auto n = parse_number(v.substr(0, v.size() - 2))) return Dim::points(*n);
  }
  // Zero is the one length allowed without a unit, and only when spelled exactly "0"; "0.0" or "5"
  // is refused.
  if ((accept & kPoints) && v == "0") return Dim::zero();
  if ((accept & kPercent) && v.ends_with("%")) {
    // Percentages are stored as fractions: "50%" becomes 0.5. The range limit applies to the
    // written number, 50, before the division.
    if (auto n = parse_number(v.substr(0, v.size() - 1))) return Dim::percent(*n / 100.0f);
  }
  return std::nullopt;
}

// One row of a spelling table. The name is a view, so it must point at text that outlives the
// table, as the string literals used here do.
template <class E>
struct Keyword {
  std::string_view name;
  E value;
};

// Exact, case-sensitive search; the array size is deduced from the table. Rows are matched by
// name, so their order has no effect as long as names are unique.
template <class E, size_t N>
std::optional<E> parse_keyword(std::string_view v, const Keyword<E> (&table)[N]) {
  for (const auto& k : table)
    if (k.name == v) return k.value;
  return std::nullopt;
}

constexpr Keyword<AlignKeyword> kItemKeywords[] = {
    {"normal", AlignKeyword::Normal},       {"start", AlignKeyword::Start},
    {"end", AlignKeyword::End},             {"flex-start", AlignKeyword::FlexStart},
    {"flex-end", AlignKeyword::FlexEnd},    {"self-start", AlignKeyword::SelfStart},
    {"self-end", AlignKeyword::SelfEnd},    {"center", AlignKeyword::Center},
    {"baseline", AlignKeyword::Baseline},   {"stretch", AlignKeyword::Stretch},
};
// Separate from the item table because the sets differ: the distributed space-* keywords exist
// only here, while self-start, self-end and baseline exist only for items.
constexpr Keyword<ContentKeyword> kContentKeywords[] = {
    {"normal", ContentKeyword::Normal},          {"start", ContentKeyword::Start},
    {"end", ContentKeyword::End},                {"flex-start", ContentKeyword::FlexStart},
    {"flex-end", ContentKeyword::FlexEnd},       {"center", ContentKeyword::Center},
    {"stretch", ContentKeyword::Stretch},        {"space-between", ContentKeyword::SpaceBetween},
    {"space-evenly", ContentKeyword::SpaceEvenly}, {"space-around", ContentKeyword::SpaceAround},
};
constexpr Keyword<Overflow> kOverflow[] = {
    {"visible", Overflow::Visible}, {"clip", Overflow::Clip}, {"hidden", Overflow::Hidden}, {"scroll", Overflow::Scroll}};

// "safe center", "unsafe end" or a bare keyword.
template <class K, size_t N>
std::optional<std::pair<K, Safety>> parse_aligned(std::string_view v, const Keyword<K> (&table)[N]) {
  Safety safety = Safety::Default;
  if (v.starts_with("safe ")) {
    safety = Safety::Safe;
    // Trimming again allows extra spaces after the prefix. "safe" alone has no trailing space, so
    // it misses the prefix test and then fails the table lookup.
    v = trim(v.substr(5));
  } else if (v.starts_with("unsafe ")) {
    safety = Safety::Unsafe;
    v = trim(v.substr(7));
  }
  auto k = parse_keyword(v, table);
  if (!k) return std::nullopt;
  // Overflow safety qualifies positional alignment only (not normal, stretch, baseline or the
  // distributed keywords).
  if (safety != Safety::Default) {
    // This relies on the numeric order of the engine's enums: the positional keywords must be 1 to
    // 7 in AlignKeyword (start, end, flex-start, flex-end, self-start, self-end, center) and 1 to
    // 5 in ContentKeyword, which has no self-* pair. Renumbering either enum changes what "safe"
    // and "unsafe" accept without a compile error.
    int code = static_cast<int>(*k);
    bool positional = std::is_same_v<K, AlignKeyword> ? code >= 1 && code <= 7 : code >= 1 && code <= 5;
    if (!positional) return std::nullopt;
  }
  return std::pair{*k, safety};
}


// Splits at spaces outside parentheses and brackets.
std::vector<std::string_view> split_top_level(std::string_view v) {
  // The tokens are views into v, so the text behind v must outlive them. Runs of spaces produce no
  // empty tokens, and an empty or blank value gives an empty list.
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = std::string_view::npos;
  // The loop runs one step past the end and pretends to see a space there, which closes the last
  // token without extra code after the loop. For "10px minmax(1px, 2fr)" the space after the comma
  // is at depth 1, so the result is two tokens.
  for (size_t i = 0; i <= v.size(); ++i) {
    char c = i < v.size() ? v[i] : ' ';
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (c == ' ' && depth == 0) {
      if (start != std::string_view::npos) out.push_back(v.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
  }
  return out;
}

// Inside "name(...)": the text between the parentheses.
std::optional<std::string_view> function_args(std::string_view v, std::string_view name) {
  // The minimum size guarantees that the character after the name exists before it is read. An
  // empty result also means "not this function", which lets callers use the call as a test. For
  // "minmax(1px, 2fr)" the text is 16 long, the name 6, so 16 - 6 - 2 = 8 characters remain: "1px,
  // 2fr".
  if (!v.starts_with(name) || v.size() < name.size() + 2 || v[name.size()] != '(' || v.back() != ')') return std::nullopt;
  return trim(v.substr(name.size() + 1, v.size() - name.size() - 2));
}

// A single track breadth: length, percentage, fr, auto, min-content or max-content.
std::optional<Dim> parse_breadth(std::string_view v) {
  if (v == "auto") return Dim::auto_();
  if (v == "min-content") return Dim::min_content();
  if (v == "max-content") return Dim::max_content();
  // A failed fr value returns at once, since no other unit ends in "fr". Zero is allowed: "0fr" is
  // a valid flexible size.
  if (v.ends_with("fr")) {
    auto n = parse_number(v.substr(0, v.size() - 2));
    if (n && *n >= 0.0f) return Dim::fr(*n);
    return std::nullopt;
  }
  auto d = parse_dim(v, kPoints | kPercent);
  // parse_dim lets negative numbers through, but a track cannot have a negative size.
  if (d && d->value < 0.0f) return std::nullopt;
  return d;
}

std::optional<TrackSize> parse_track_size(std::string_view v) {
  if (auto args = function_args(v, "minmax")) {
    // Cutting at the first comma is enough, because a breadth never contains one. With three
    // arguments the second comma lands in the upper part, where parse_breadth refuses it.
    size_t comma = args->find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto lo = parse_breadth(trim(args->substr(0, comma)));
    auto hi = parse_breadth(trim(args->substr(comma + 1)));
    // A flexible minimum is not allowed.
    if (!lo || !hi || lo->kind == DimKind::Fr) return std::nullopt;
    return TrackSize{*lo, *hi};
  }
  if (auto args = function_args(v, "fit-content")) {
    auto limit = parse_dim(*args, kPoints);
    if (!limit || limit->value < 0.0f) return std::nullopt;
    // fit-content(100px) is stored as a pair: an automatic minimum and a maximum holding the limit
    // 100. Only px or a bare 0 is taken as the limit.
    return TrackSize{Dim::auto_(), Dim::fit_content(limit->value)};
  }
  auto b = parse_breadth(v);
  if (!b) return std::nullopt;
  // A lone flexible size cannot serve as its own minimum, so "1fr" means minmax(auto, 1fr). Other
  // breadths fill both ends: "10px" becomes {10px, 10px}.
  if (b->kind == DimKind::Fr) return TrackSize{Dim::auto_(), *b};
  return TrackSize{*b, *b};
}

std::optional<std::vector<std::string>> parse_line_names(std::string_view v) {
  if (!v.starts_with("[") || !v.ends_with("]")) return std::nullopt;
  std::vector<std::string> names;
  for (std::string_view n : split_top_level(trim(v.substr(1, v.size() - 2)))) {
    // "span" and "auto" are words of the placement syntax that parse_grid_line reads, so a line
    // with such a name could not be referred to. "[]" is valid and gives no names.
    if (n == "span" || n == "auto") return std::nullopt;
    names.emplace_back(n);
  }
  return names;
}

// A track list ("none", or sizes with [line names] and repeat(count, ...)) into sizes and the
// names of each line.
bool parse_track_list(std::string_view v, std::vector<TrackSize>& sizes, std::vector<std::vector<std::string>>& names,
                      int depth = 0) {
  // "none" succeeds with both outputs empty, and only as the entire value; inside repeat() it is
  // read as a track size and refused.
  if (depth == 0 && v == "none") return true;
  std::vector<std::string> pending;
  // Moves the waiting names onto the line just before the next track to be added. Line i lies
  // before track i, so n tracks have n + 1 lines. "[a] 10px [b c] 1fr" ends with names {a}, {b,
  // c}, {}. This must run before each push to sizes, or the names would land one line too late.
  auto flush_names = [&] {
    if (names.size() < sizes.size() + 1) names.resize(sizes.size() + 1);
    auto& line = names[sizes.size()];
    // Appends rather than assigns, since a line may already hold names from an earlier bracket or
    // from the previous round of a repeat.
    line.insert(line.end(), pending.begin(), pending.end());
    pending.clear();
  };
  for (std::string_view token : split_top_level(v)) {
    if (token.starts_with("[")) {
      auto n = parse_line_names(token);
      if (!n) return false;
      pending.insert(pending.end(), n->begin(), n->end());
      continue;
    }
    if (auto args = function_args(token, "repeat")) {
      // The depth allows a single level, so a repeat inside a repeat is refused.
      if (depth > 0) return false;
      size_t comma = args->find(',');
      if (comma == std::string_view::npos) return false;
      auto count = parse_number(trim(args->substr(0, comma)));
      // The count must be a whole number from 1 to 1000. The repeat is expanded in full into
      // sizes, so this also bounds how much one repeat can add. Words such as auto-fill already
      // fail in parse_number.
      if (!count || *count < 1.0f || *count > 1000.0f || *count != std::floor(*count)) return false;
      // Names written before the repeat must be stored first: the nested call has its own waiting
      // list and does not see this one.
      flush_names();
      // Each round parses the same text again and appends to the same two lists, so names at the
      // seam share a line. "repeat(2, [a] 10px [b])" gives two tracks and the lines {a}, {b, a},
      // {b}.
      for (int i = 0; i < static_cast<int>(*count); ++i)
        if (!parse_track_list(trim(args->substr(comma + 1)), sizes, names, depth + 1)) return false;
      continue;
    }
    auto t = parse_track_size(token);
    if (!t) return false;
    flush_names();
    sizes.push_back(*t);
  }
  // Places names after the last track on the closing line, and pads the list to n + 1 entries even
  // when there are none. At the outer level a value with names but no track is then refused.
  flush_names();
  return !sizes.empty();
}

bool is_ident(std::string_view v) {
  if (v.empty() || v == "span" || v == "auto") return false;
  // The casts matter: the cctype functions are undefined for negative values, which a plain char
  // may hold for non-ASCII bytes.
  if (!(std::isalpha(static_cast<unsigned char>(v[0])) || v[0] == '_' || v[0] == '-')) return false;
  for (char c : v)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

// auto | <integer> [<name>] | <name> [<integer>] | span [<integer>] [<name>]
std::optional<GridLine> parse_grid_line(std::string_view v) {
  v = trim(v);
  if (v == "auto") return GridLine{};
  GridLine line;
  line.kind = GridLineKind::Line;
  std::optional<float> number;
  for (std::string_view token : split_top_level(v)) {
    // "span" counts only as the first token, so "span 2" works and "2 span" is refused: the word
    // fails both tests below, as is_ident excludes it.
    if (token == "span" && line.kind == GridLineKind::Line && !number && line.name.empty()) {
      line.kind = GridLineKind::Span;
    } else if (auto n = parse_number(token); n && !number) {
      // The bound of 10000 either way keeps the value well inside int16_t for the casts below.
      if (*n != std::floor(*n) || std::fabs(*n) > 10000.0f) return std::nullopt;
      number = *n;
    } else if (is_ident(token) && line.name.empty()) {
      line.name = std::string(token);
    } else {
      return std::nullopt;
    }
  }
  if (line.kind == GridLineKind::Span) {
    if (number && *number <= 0.0f) return std::nullopt;
    // A missing count means one: "span a" is stored as value 1 with name a, "span 3" as value 3
    // without a name.
    line.value = static_cast<int16_t>(number.value_or(1.0f));
    return line;
  }
  // Zero is not a line number, and refusing it frees value 0 to mean "name without a number",
  // which end_for depends on. Negative numbers pass. Empty text reaches the next check and fails
  // there, which also catches an empty part such as the end of "1 /".
  if (number && *number == 0.0f) return std::nullopt;
  if (!number && line.name.empty()) return std::nullopt;
  line.value = static_cast<int16_t>(number.value_or(0.0f));
  return line;
}

// "a / b" into its parts (up to four).
std::vector<std::string_view> split_slash(std::string_view v) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t slash = v.find('/', start);
    // The list has at least one entry, even for empty text, so callers may read the first element
    // unchecked. The number of parts is not limited here; the caller compares it with its own
    // maximum.
    out.push_back(trim(v.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start)));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

// An omitted end line copies a named start line, else is auto.
GridLine end_for(const GridLine& start) {
  // Value 0 marks a name given without a number. So "a" is copied to the end, while "a 2", "3" and
  // "span a" leave the end automatic.
  if (start.kind == GridLineKind::Line && start.value == 0 && !start.name.empty()) return start;
  return GridLine{};
}

// The template areas: quoted rows of equal length, each area a rectangle.
std::optional<std::vector<std::string>> parse_areas(std::string_view v) {
  std::vector<std::string> rows;
  // An empty list here is a success that clears the areas; a value that cannot be read gives an
  // empty optional instead.
  if (v == "none") return rows;
  size_t i = 0;
  size_t width = 0;
  while (i < v.size()) {
    if (v[i] == ' ') {
      ++i;
      continue;
    }
    char quote = v[i];
    if (quote != '"' && quote != '\'') return std::nullopt;
    size_t close = v.find(quote, i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view row = v.substr(i + 1, close - i - 1);
    size_t cells = split_top_level(trim(row)).size();
    // Width 0 means no row has been read yet, so the first row sets the width. Empty rows are
    // refused, which keeps 0 from being a real width.
    if (cells == 0 || (width && cells != width)) return std::nullopt;
    width = cells;
    // Rebuilds the row with exactly one space between cells, so the stored rows do not depend on
    // how the source was aligned.
    std::string text;
    for (std::string_view cell : split_top_level(trim(row))) {
      if (!text.empty()) text += ' ';
      text += cell;
    }
    rows.push_back(text);
    i = close + 1;
  }
  if (rows.empty()) return std::nullopt;
  // Each name must cover a filled rectangle.
  std::vector<std::vector<std::string_view>> grid;
  // The cells are views into the strings in rows, so rows must not change while grid is in use.
  for (const std::string& r : rows) grid.push_back(split_top_level(r));
  for (size_t r = 0; r < grid.size(); ++r) {
    for (size_t c = 0; c < width; ++c) {
      std::string_view name = grid[r][c];
      // A cell made only of dots is unnamed, whether "." or "...", and may form any shape.
      if (name.find_first_not_of('.') == std::string_view::npos) continue;
      // Starting the minimums at the size and the maximums at 0 lets the first matching cell set
      // all four edges.
      size_t r0 = grid.size(), r1 = 0, c0 = width, c1 = 0, count = 0;
      for (size_t rr = 0; rr < grid.size(); ++rr)
        for (size_t cc = 0; cc < width; ++cc)
          if (grid[rr][cc] == name) {
            r0 = std::min(r0, rr), r1 = std::max(r1, rr), c0 = std::min(c0, cc), c1 = std::max(c1, cc), ++count;
          }
      // The name fills its bounding box only if its cell count equals the box area. For rows "a a"
      // and "a b", a has 3 cells in a 2 by 2 box, so 3 is not 4 and the value is refused. The same
      // test catches a name used in two separate places.
      if (count != (r1 - r0 + 1) * (c1 - c0 + 1)) return std::nullopt;
    }
  }
  return rows;
}
}  // namespace

// Only display is set; the other fields keep the defaults of Style. Block is what browsers use for
// a div, whereas the CSS initial value is inline.
Style initial_div_style() {
  Style s;
  s.display = Display::Block;
  return s;
}

// Each branch parses completely before it writes, so a refused value leaves s as it was; a new
// branch should keep to that and return. Order between calls matters where properties overlap:
// "overflow" after "overflow-x" replaces it.
std::expected<void, std::string> apply_css(Style& s, std::string_view property, std::string_view raw) {
  std::string_view v = trim(raw);
  auto bad_value = [&] {
    if (has_number_out_of_range(v))
      return std::unexpected(fmt::format("value \"{}\" for property \"{}\" holds a number beyond ±{}", raw, property, kMaxLength));
    return std::unexpected(fmt::format("unsupported value \"{}\" for property \"{}\"", raw, property));
  };
  auto dim = [&](Dim& field, unsigned accept) -> std::expected<void, std::string> {
    auto d = parse_dim(v, accept);
    if (!d) return bad_value();
    field = *d;
    return {};
  };
  // For the flex factors: plain numbers without a unit, zero allowed, negative refused.
  auto number = [&](float& field) -> std::expected<void, std::string> {
    auto n = parse_number(v);
    if (!n || *n < 0.0f) return bad_value();
    field = *n;
    return {};
  };
  auto overflow = [&](Overflow& field) -> std::expected<void, std::string> {
    auto o = parse_keyword(v, kOverflow);
    if (!o) return bad_value();
    field = *o;
    return {};
  };
  constexpr unsigned kLength = kPoints | kPercent;
  constexpr unsigned kSize = kPoints | kPercent | kAuto;
  // Sizes, their limits and the flex basis also take the content-sizing keywords.
  constexpr unsigned kBoxSize = kSize | kIntrinsic;

  if (property == "display") {
    constexpr Keyword<Display> table[] = {{"flex", Display::Flex},
                                          {"block", Display::Block},
                                          {"flow-root", Display::FlowRoot},
                                          {"grid", Display::Grid},
                                          {"none", Display::None}};
    auto d = parse_keyword(v, table);
    if (!d) return bad_value();
    s.display = *d;
    return {};
  }
  if (property == "position") {
    constexpr Keyword<Position> table[] = {{"static", Position::Static},
                                           {"relative", Position::Relative},
                                           {"absolute", Position::Absolute},
                                           {"fixed", Position::Fixed}};
    auto p = parse_keyword(v, table);
    if (!p) return bad_value();
    s.position = *p;
    return {};
  }
  if (property == "box-sizing") {
    // Nothing is stored: border-box is simply accepted, and other values are reported as
    // unsupported.
    if (v != "border-box") return bad_value();
    return {};
  }
  if (property == "width") return dim(s.width, kBoxSize);
  if (property == "height") return dim(s.height, kBoxSize);
  if (property == "min-width") return dim(s.min_width, kBoxSize);
  if (property == "min-height") return dim(s.min_height, kBoxSize);
  // The maximum sizes take "none" where the others take "auto"; "auto" itself is refused here.
  if (property == "max-width") return dim(s.max_width, kLength | kNone | kIntrinsic);
  if (property == "max-height") return dim(s.max_height, kLength | kNone | kIntrinsic);
  if (property == "margin-left") return dim(s.margin.left, kSize);
  if (property == "margin-right") return dim(s.margin.right, kSize);
  if (property == "margin-top") return dim(s.margin.top, kSize);
  if (property == "margin-bottom") return dim(s.margin.bottom, kSize);
  if (property == "padding-left") return dim(s.padding.left, kLength);
  if (property == "padding-right") return dim(s.padding.right, kLength);
  if (property == "padding-top") return dim(s.padding.top, kLength);
  if (property == "padding-bottom") return dim(s.padding.bottom, kLength);
  // Border widths take only px or a bare 0, not percentages.
  if (property == "border-left-width") return dim(s.border.left, kPoints);
  if (property == "border-right-width") return dim(s.border.right, kPoints);
  if (property == "border-top-width") return dim(s.border.top, kPoints);
  if (property == "border-bottom-width") return dim(s.border.bottom, kPoints);
  if (property == "left") return dim(s.inset.left, kSize);
  if (property == "right") return dim(s.inset.right, kSize);
  if (property == "top") return dim(s.inset.top, kSize);
  if (property == "bottom") return dim(s.inset.bottom, kSize);
  if (property == "row-gap") return dim(s.row_gap, kLength);
  if (property == "column-gap") return dim(s.column_gap, kLength);
  if (property == "flex-basis") return dim(s.flex_basis, kBoxSize);
  if (property == "flex-grow") return number(s.flex_grow);
  if (property == "flex-shrink") return number(s.flex_shrink);
  if (property == "flex-direction") {
    constexpr Keyword<FlexDirection> table[] = {{"row", FlexDirection::Row},
                                                {"column", FlexDirection::Column},
                                                {"row-reverse", FlexDirection::RowReverse},
                                                {"column-reverse", FlexDirection::ColumnReverse}};
    auto d = parse_keyword(v, table);
    if (!d) return bad_value();
    s.flex_direction = *d;
    return {};
  }
  if (property == "flex-wrap") {
    constexpr Keyword<FlexWrap> table[] = {
        {"nowrap", FlexWrap::NoWrap}, {"wrap", FlexWrap::Wrap}, {"wrap-reverse", FlexWrap::WrapReverse}};
    auto w = parse_keyword(v, table);
    if (!w) return bad_value();
    s.flex_wrap = *w;
    return {};
  }
  if (property == "align-items" || property == "align-self" || property == "justify-items" ||
      property == "justify-self") {
    // On the two -self properties "auto" empties the optional field, which undoes an earlier
    // setting. For the -items properties the word is not in the table and is refused.
    if ((property == "align-self" || property == "justify-self") && v == "auto") {
      (property == "align-self" ? s.align_self : s.justify_self).reset();
      return {};
    }
    auto a = parse_aligned(v, kItemKeywords);
    if (!a) return bad_value();
    ItemAlign ia{a->first, a->second};
    if (property == "align-items") s.align_items = ia;
    else if (property == "align-self") s.align_self = ia;
    else if (property == "justify-items") s.justify_items = ia;
    else s.justify_self = ia;
    return {};
  }
  if (property == "grid-template-columns" || property == "grid-template-rows") {
    bool columns = property == "grid-template-columns";
    // Fresh locals are needed because parse_track_list appends to its outputs and may leave them
    // half filled when it fails.
    std::vector<TrackSize> sizes;
    std::vector<std::vector<std::string>> names;
    if (!parse_track_list(v, sizes, names)) return bad_value();
    // Names only on lines beyond the areas' or tracks' count are kept as given.
    (columns ? s.grid_template_columns : s.grid_template_rows) = std::move(sizes);
    // A list with tracks comes back with one entry per line even if no line is named. Storing an
    // empty list in that case makes "no names" look the same for each value, and drops names left
    // by an earlier declaration.
    bool any_name = std::any_of(names.begin(), names.end(), [](const auto& l) { return !l.empty(); });
    (columns ? s.grid_column_names : s.grid_row_names) = any_name ? std::move(names) : decltype(names){};
    return {};
  }
  if (property == "grid-auto-columns" || property == "grid-auto-rows") {
    std::vector<TrackSize> sizes;
    // Implicit tracks are plain sizes: bracketed names and repeat() reach parse_track_size and are
    // refused, as is an empty value.
    for (std::string_view token : split_top_level(v)) {
      auto t = parse_track_size(token);
      if (!t) return bad_value();
      sizes.push_back(*t);
    }
    if (sizes.empty()) return bad_value();
    (property == "grid-auto-columns" ? s.grid_auto_columns : s.grid_auto_rows) = std::move(sizes);
    return {};
  }
  if (property == "grid-template-areas") {
    auto areas = parse_areas(v);
    if (!areas) return bad_value();
    s.grid_template_areas = std::move(*areas);
    return {};
  }
  if (property == "grid-auto-flow") {
    constexpr Keyword<GridAutoFlow> table[] = {{"row", GridAutoFlow::Row},
                                               {"column", GridAutoFlow::Column},
                                               {"dense", GridAutoFlow::RowDense},
                                               {"row dense", GridAutoFlow::RowDense},
                                               {"dense row", GridAutoFlow::RowDense},
                                               {"column dense", GridAutoFlow::ColumnDense},
                                               {"dense column", GridAutoFlow::ColumnDense}};
    auto f = parse_keyword(v, table);
    if (!f) return bad_value();
    s.grid_auto_flow = *f;
    return {};
  }
  if (property == "grid-row-start" || property == "grid-row-end" || property == "grid-column-start" ||
      property == "grid-column-end") {
    auto line = parse_grid_line(v);
    if (!line) return bad_value();
    // Only the named side is written; the opposite side keeps what an earlier declaration gave it.
    GridPlacement& p = property.starts_with("grid-row") ? s.grid_row : s.grid_column;
    (property.ends_with("start") ? p.start : p.end) = *line;
    return {};
  }
  if (property == "grid-row" || property == "grid-column" || property == "grid-area") {
    std::vector<std::string_view> parts = split_slash(v);
    size_t most = property == "grid-area" ? 4 : 2;
    if (parts.size() > most) return bad_value();
    std::vector<GridLine> lines;
    for (std::string_view part : parts) {
      auto line = parse_grid_line(part);
      if (!line) return bad_value();
      lines.push_back(*line);
    }
    if (property == "grid-area") {
      // row-start / column-start / row-end / column-end; omitted ones copy a named line.
      GridLine rs = lines[0];
      // The column start must be settled before the column end, which copies it. "a" sets all four
      // lines to a, while "1 / 2" gives row 1 to auto and column 2 to auto.
      GridLine cs = lines.size() > 1 ? lines[1] : end_for(rs);
      GridLine re = lines.size() > 2 ? lines[2] : end_for(rs);
      GridLine ce = lines.size() > 3 ? lines[3] : end_for(cs);
      s.grid_row = {rs, re};
      s.grid_column = {cs, ce};
    } else {
      GridPlacement& p = property == "grid-row" ? s.grid_row : s.grid_column;
      p = {lines[0], lines.size() > 1 ? lines[1] : end_for(lines[0])};
    }
    return {};
  }
  if (property == "justify-content" || property == "align-content") {
    auto a = parse_aligned(v, kContentKeywords);
    if (!a) return bad_value();
    ContentAlign ca{a->first, a->second};
    if (property == "justify-content") s.justify_content = ca;
    else s.align_content = ca;
    return {};
  }
  if (property == "aspect-ratio") {
    if (v == "auto") {
      s.aspect_ratio.reset();
      return {};
    }
    float ratio = 0.0f;
    if (size_t slash = v.find('/'); slash != std::string_view::npos) {
      auto a = parse_number(trim(v.substr(0, slash))), b = parse_number(trim(v.substr(slash + 1)));
      // Both sides must be above zero, which also rules out a division by zero.
      if (!a || !b || *a <= 0.0f || *b <= 0.0f) return bad_value();
      ratio = *a / *b;
    } else {
      auto a = parse_number(v);
      if (!a || *a <= 0.0f) return bad_value();
      ratio = *a;
    }
    // The bounds apply to the quotient, because two acceptable numbers can still give an extreme
    // ratio. The message is separate since the value was readable and only its size is the
    // problem.
    if (!(ratio >= kMinAspectRatio && ratio <= kMaxAspectRatio))
      return std::unexpected(fmt::format("aspect-ratio \"{}\" is outside {} to {}", raw, kMinAspectRatio, kMaxAspectRatio));
    s.aspect_ratio = ratio;
    return {};
  }
  if (property == "overflow") {
    // The horizontal field is parsed and written first, then copied; on failure the return comes
    // before either field changes.
    if (auto r = overflow(s.overflow_x); !r) return r;
    s.overflow_y = s.overflow_x;
    return {};
  }
  if (property == "overflow-x") return overflow(s.overflow_x);
  if (property == "overflow-y") return overflow(s.overflow_y);
  // Reached by names not handled above, including shorthands such as "margin", "gap" or "flex",
  // which must be written out as their single properties.
  return std::unexpected(fmt::format("unknown property \"{}\"", property));
}

}  // namespace vorn_layout::tools
