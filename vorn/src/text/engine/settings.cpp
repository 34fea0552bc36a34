/*
 * Parses comma-separated settings text into tags with values. for_each_entry cuts the text,
 * split_tag takes the quoted tag off an entry, and the remainder is read as a number or, for
 * features, a keyword. An entry that fails a step is dropped without affecting the others. On top
 * of this, variations applies the optical-size mode and feature_list takes out the tracking tag.
 */
#include "vorn/src/text/engine/settings.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vorn::text {

namespace {

constexpr uint32_t kOpsz = sys::paragraph::make_tag('o', 'p', 's', 'z');
constexpr uint32_t kTrak = sys::paragraph::make_tag('t', 'r', 'a', 'k');

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Splits "'tag' rest" into the tag and the rest; false when the tag is not four quoted bytes.
bool split_tag(std::string_view entry, uint32_t& tag, std::string_view& rest) {
  entry = trim(entry);
  // The shortest entry is a bare tag: two quotes around four bytes.
  if (entry.size() < 6) return false;
  char q = entry[0];
  if ((q != '"' && q != '\'') || entry[5] != q) return false;
  for (int i = 1; i <= 4; ++i) {
    if (uint8_t(entry[i]) < 0x20 || uint8_t(entry[i]) > 0x7E) return false;
  }
  tag = sys::paragraph::make_tag(entry[1], entry[2], entry[3], entry[4]);
  rest = trim(entry.substr(6));
  return true;
}

bool parse_number(std::string_view s, double& out) {
  if (s.empty()) return false;
  // strtod needs a terminating zero, which a string_view does not promise.
  std::string copy(s);
  char* end = nullptr;
  out = std::strtod(copy.c_str(), &end);
  // The whole text must be consumed, so "12px" fails, as do infinities and NaN.
  return end && *end == 0 && std::isfinite(out);
}

template <class F>
void for_each_entry(std::string_view text, F f) {
  while (!text.empty()) {
    size_t comma = text.find(',');
    // Without a comma, npos makes this the whole remaining text.
    f(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

// NaN fails the first comparison.
bool positive_finite(float v) { return v > 0 && std::isfinite(v); }

}  // namespace

std::vector<Variation> parse_variation_settings(std::string_view text) {
  std::vector<Variation> out;
  for_each_entry(text, [&](std::string_view entry) {
    uint32_t tag;
    std::string_view rest;
    double value;
    if (split_tag(entry, tag, rest) && parse_number(rest, value)) out.push_back({tag, float(value)});
  });
  return out;
}

std::vector<Feature> parse_feature_settings(std::string_view text) {
  std::vector<Feature> out;
  for_each_entry(text, [&](std::string_view entry) {
    uint32_t tag;
    std::string_view rest;
    if (!split_tag(entry, tag, rest)) return;
    // A tag with no value counts as on. A number must be whole and not negative, so 1.5 drops the
    // entry.
    double value = 1;
    if (rest == "on" || rest.empty()) value = 1;
    else if (rest == "off") value = 0;
    else if (!parse_number(rest, value) || value < 0 || value != std::floor(value)) return;
    out.push_back({tag, uint32_t(value)});
  });
  return out;
}

std::vector<Variation> variations(const FontSpec& font, float size) {
  std::vector<Variation> list = parse_variation_settings(font.variation_settings);
  switch (font.optical_mode) {
    case OpticalSize::Auto: {
      bool has = false;
      for (const Variation& v : list) has = has || v.tag == kOpsz;
      // An optical size written in the settings wins over the font size.
      if (!has && positive_finite(size)) list.push_back({kOpsz, size});
      break;
    }
    // Leaves the settings untouched, including an explicit optical size.
    case OpticalSize::None: break;
    case OpticalSize::Fixed: {
      // The written value goes even when the fixed size is unusable, and then the list has no
      // optical size.
      std::erase_if(list, [](const Variation& v) { return v.tag == kOpsz; });
      if (positive_finite(font.optical_size)) list.push_back({kOpsz, font.optical_size});
      break;
    }
  }
  return list;
}

FeatureList feature_list(std::string_view feature_settings) {
  FeatureList out;
  for (const Feature& f : parse_feature_settings(feature_settings)) {
    if (f.tag == kTrak) {
      out.removed_trak = true;
      // Later entries overwrite earlier ones, so 1 followed by 0 leaves `whole` false.
      out.whole = f.value != 0;
    } else {
      out.features.push_back(f);
    }
  }
  return out;
}

}  // namespace vorn::text
