#include "vorn-layout/tools/css_style.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <type_traits>

#include <fmt/format.h>

namespace vorn_layout::tools {

using namespace layout_engine;

namespace {

std::optional<float> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  float v = 0.0f;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

enum Accept : unsigned { kPoints = 1, kPercent = 2, kAuto = 4, kNone = 8 };

std::optional<Dim> parse_dim(std::string_view v, unsigned accept) {
  if ((accept & kAuto) && v == "auto") return Dim::auto_();
  if ((accept & kNone) && v == "none") return Dim::auto_();
  if ((accept & kPoints) && v.ends_with("px")) {
    if (auto n = parse_number(v.substr(0, v.size() - 2))) return Dim::points(*n);
  }
  if ((accept & kPoints) && v == "0") return Dim::zero();
  if ((accept & kPercent) && v.ends_with("%")) {
    if (auto n = parse_number(v.substr(0, v.size() - 1))) return Dim::percent(*n / 100.0f);
  }
  return std::nullopt;
}

template <class E>
struct Keyword {
  std::string_view name;
  E value;
};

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
    int code = static_cast<int>(*k);
    bool positional = std::is_same_v<K, AlignKeyword> ? code >= 1 && code <= 7 : code >= 1 && code <= 5;
    if (!positional) return std::nullopt;
  }
  return std::pair{*k, safety};
}

}  // namespace

Style initial_div_style() {
  Style s;
  s.display = Display::Block;
  return s;
}

std::expected<void, std::string> apply_css(Style& s, std::string_view property, std::string_view raw) {
  std::string_view v = trim(raw);
  auto bad_value = [&] {
    return std::unexpected(fmt::format("unsupported value \"{}\" for property \"{}\"", raw, property));
  };
  auto dim = [&](Dim& field, unsigned accept) -> std::expected<void, std::string> {
    auto d = parse_dim(v, accept);
    if (!d) return bad_value();
    field = *d;
    return {};
  };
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

  if (property == "display") {
    constexpr Keyword<Display> table[] = {
        {"flex", Display::Flex}, {"block", Display::Block}, {"flow-root", Display::FlowRoot}, {"none", Display::None}};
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
    if (v != "border-box") return bad_value();
    return {};
  }
  if (property == "width") return dim(s.width, kSize);
  if (property == "height") return dim(s.height, kSize);
  if (property == "min-width") return dim(s.min_width, kSize);
  if (property == "min-height") return dim(s.min_height, kSize);
  if (property == "max-width") return dim(s.max_width, kLength | kNone);
  if (property == "max-height") return dim(s.max_height, kLength | kNone);
  if (property == "margin-left") return dim(s.margin.left, kSize);
  if (property == "margin-right") return dim(s.margin.right, kSize);
  if (property == "margin-top") return dim(s.margin.top, kSize);
  if (property == "margin-bottom") return dim(s.margin.bottom, kSize);
  if (property == "padding-left") return dim(s.padding.left, kLength);
  if (property == "padding-right") return dim(s.padding.right, kLength);
  if (property == "padding-top") return dim(s.padding.top, kLength);
  if (property == "padding-bottom") return dim(s.padding.bottom, kLength);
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
  if (property == "flex-basis") return dim(s.flex_basis, kSize);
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
  if (property == "align-items" || property == "align-self") {
    if (property == "align-self" && v == "auto") {
      s.align_self.reset();
      return {};
    }
    auto a = parse_aligned(v, kItemKeywords);
    if (!a) return bad_value();
    ItemAlign ia{a->first, a->second};
    if (property == "align-items") s.align_items = ia;
    else s.align_self = ia;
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
      if (!a || !b || *a <= 0.0f || *b <= 0.0f) return bad_value();
      ratio = *a / *b;
    } else {
      auto a = parse_number(v);
      if (!a || *a <= 0.0f) return bad_value();
      ratio = *a;
    }
    s.aspect_ratio = ratio;
    return {};
  }
  if (property == "overflow") {
    if (auto r = overflow(s.overflow_x); !r) return r;
    s.overflow_y = s.overflow_x;
    return {};
  }
  if (property == "overflow-x") return overflow(s.overflow_x);
  if (property == "overflow-y") return overflow(s.overflow_y);
  return std::unexpected(fmt::format("unknown property \"{}\"", property));
}

}  // namespace vorn_layout::tools
