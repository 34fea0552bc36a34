#include "sys/paragraph/builder.h"

#include <hb-ot.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <atomic>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>

#include "sys/font_collection/face_handles.h"
#include "sys/paragraph/mark_runs.h"

namespace sys::paragraph {

using sys::font_collection::FaceHandles;
using sys::font_collection::FamilyId;
using sys::font_collection::FontCollection;

namespace {

std::atomic<uint64_t> g_shape_count{0};

// Between two printable ASCII characters, browsers decide breaks from a pairwise table rather
// than the full UAX #14 rules; using the same table keeps English lines where they put them.
constexpr char kAsciiPairs[] =
#include "sys/paragraph/ascii_break_pairs.inc"
    ;
static_assert(sizeof(kAsciiPairs) == 94 * 94 + 1);

bool printable_ascii(uint8_t c) { return c >= 0x21 && c <= 0x7E; }

// Shaping fonts are kept per face and variation set, at a scale of one unit per font unit.
hb_font_t* shaping_font(const Face& face, const std::vector<Variation>& variations) {
  uint64_t key = 1469598103934665603ull;
  for (const Variation& v : variations) {
    uint32_t bits;
    std::memcpy(&bits, &v.value, 4);
    key = (key ^ v.tag) * 1099511628211ull;
    key = (key ^ bits) * 1099511628211ull;
  }
  auto& fonts = face.handles->fonts;
  if (auto it = fonts.find(key); it != fonts.end()) return it->second;
  hb_font_t* font = hb_font_create(face.handles->hb);
  hb_font_set_scale(font, face.units_per_em, face.units_per_em);
  if (!variations.empty()) {
    std::vector<hb_variation_t> hv;
    for (const Variation& v : variations) hv.push_back({v.tag, v.value});
    hb_font_set_variations(font, hv.data(), unsigned(hv.size()));
  }
  fonts.emplace(key, font);
  return font;
}

struct VerticalMetrics {
  float ascent, descent, line_height;  // pixels
};

// Ascent and descent of a face at a style's size, and the line height the style asks for
// (relative to the size, absolute, or the face's own when neither is set).
VerticalMetrics vertical_metrics(hb_font_t* font, const Face& face, const Style& s, float scale) {
  hb_font_extents_t ext{};
  hb_font_get_h_extents(font, &ext);
  float px = s.size * scale / float(face.units_per_em);
  VerticalMetrics m{float(ext.ascender) * px, float(-ext.descender) * px, 0};
  float normal = m.ascent + m.descent + float(ext.line_gap) * px;
  m.line_height = s.line_height_relative > 0 ? s.line_height_relative * s.size * scale
                  : s.line_height > 0        ? s.line_height * scale
                                             : normal;
  return m;
}

bool is_newline(uint32_t cp) { return cp == '\n' || cp == '\r' || cp == 0x0B || cp == 0x0C || cp == 0x85 || cp == 0x2028 || cp == 0x2029; }

bool is_whitespace(uint32_t cp) {
  return cp == ' ' || cp == '\t' || cp == 0x3000 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A && cp != 0x2007) ||
         cp == 0x205F || is_newline(cp);
}

// Characters that take the font of the character before them when it has a glyph for them.
bool joins_previous(uint32_t cp) {
  int8_t category = u_charType(UChar32(cp));
  return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK ||
         cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF) ||
         (cp >= 0x1F3FB && cp <= 0x1F3FF);
}

}  // namespace

uint64_t shape_count() { return g_shape_count.load(std::memory_order_relaxed); }

// One glyph as the shaper gave it, in font units; the cluster is a byte offset in the text.
struct ShapedGlyph {
  uint32_t id = 0, cluster = 0;
  int32_t x_advance = 0, x_offset = 0, y_offset = 0;
};

// What a shaped word depends on besides its bytes: the face, its variations, the script,
// the language and the features.
struct WordSetting {
  uint64_t blob = 0;
  uint32_t face_index = 0;
  uint32_t script = 0;
  std::vector<Variation> variations;
  std::string language;
  std::vector<Feature> features;
  bool operator==(const WordSetting&) const = default;
};

struct ShapedWord {
  WordSetting setting;
  std::string text;
  std::vector<ShapedGlyph> glyphs;  // clusters relative to the word's first byte
};

struct LayoutContext::Scratch {
  hb_buffer_t* buffer = hb_buffer_create();
  std::map<std::string, UBreakIterator*> breakers;
  std::u16string utf16;
  std::vector<ShapedGlyph> glyphs;
  // Shaped words by a hash of setting and bytes; each bucket holds the words with that hash.
  bool keep_words = true;
  vorn::FxHashMap<uint64_t, std::vector<ShapedWord>> words;
  size_t word_count = 0;
  ~Scratch() {
    hb_buffer_destroy(buffer);
    for (auto& [locale, it] : breakers) ubrk_close(it);
  }
  UBreakIterator* breaker(const std::string& locale) {
    auto it = breakers.find(locale);
    if (it != breakers.end()) return it->second;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* b = ubrk_open(UBRK_LINE, locale.c_str(), nullptr, 0, &status);
    if (U_FAILURE(status)) b = nullptr;
    breakers.emplace(locale, b);
    return b;
  }
};

LayoutContext::LayoutContext(bool keep_words) : scratch_(std::make_unique<Scratch>()) {
  scratch_->keep_words = keep_words;
}
LayoutContext::~LayoutContext() = default;

void LayoutContext::forget_words() {
  scratch_->words.clear();
  scratch_->word_count = 0;
}

Builder::Builder(LayoutContext& context, const FontCollection& fonts, std::string_view text, float scale,
                 bool quantise)
    : context_(context), fonts_(fonts), text_(text), scale_(scale), quantise_(quantise) {
  defaults_.families = std::make_shared<FamilyStack>();
}

namespace {

void apply(Style& s, const Property& p, bool& no_wrap) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, prop::Families>) s.families = v.value;
        else if constexpr (std::is_same_v<T, prop::Locale>) s.locale = v.value;
        else if constexpr (std::is_same_v<T, prop::Size>) s.size = v.value;
        else if constexpr (std::is_same_v<T, prop::Weight>) s.weight = v.value;
        else if constexpr (std::is_same_v<T, prop::Italic>) s.italic = v.value;
        else if constexpr (std::is_same_v<T, prop::Features>) s.features = v.value;
        else if constexpr (std::is_same_v<T, prop::Variations>) s.variations = v.value;
        else if constexpr (std::is_same_v<T, prop::LineHeight>) { s.line_height = v.points; s.line_height_relative = 0; }
        else if constexpr (std::is_same_v<T, prop::LineHeightScale>) { s.line_height_relative = v.factor; }
        else if constexpr (std::is_same_v<T, prop::LetterSpacing>) s.letter_spacing = v.value;
        else if constexpr (std::is_same_v<T, prop::WordSpacing>) s.word_spacing = v.value;
        else if constexpr (std::is_same_v<T, prop::Brush>) s.brush = v.value;
        else if constexpr (std::is_same_v<T, prop::NoWrap>) no_wrap = v.value;
      },
      p);
}

}  // namespace

void Builder::push_default(Property property) { apply(defaults_, property, no_wrap_); }

void Builder::push(Property property, uint32_t start, uint32_t end) {
  uint32_t len = uint32_t(text_.size());
  start = std::min(start, len);
  end = std::min(end, len);
  if (start >= end) return;
  ranged_.push_back({std::move(property), start, end});
}

void Builder::push_inline_box(InlineBox box) {
  box.index = std::min<uint32_t>(box.index, uint32_t(text_.size()));
  boxes_.push_back(box);
}

namespace {

struct Segment {
  uint32_t start, end, style;
};

// The state of itemising: which face serves a character in a style.
class FaceChooser {
 public:
  FaceChooser(const FontCollection& fonts, const std::vector<Style>& styles) : fonts_(fonts), styles_(styles) {}

  const Face* choose(uint32_t style, uint32_t cp, UScriptCode script, const Face* previous) {
    if (previous && (joins_previous(cp) || is_newline(cp)) &&
        (previous->covers(cp) || is_newline(cp) || u_hasBinaryProperty(UChar32(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)))
      return previous;  // selectors and joiners stay with their base even when its font lacks them
    uint64_t key = (uint64_t(style) << 32) | cp;
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    const Face* face = find(style, cp, script);
    cache_.emplace(key, face);
    return face;
  }

  const Face* primary(uint32_t style) {
    const Style& s = styles_[style];
    for (const FamilyName& f : *s.families) {
      if (f.generic) continue;
      if (auto id = fonts_.family_id(f.name)) {
        if (const Face* face = fonts_.best_face(*id, s.weight, s.italic)) return face;
      }
    }
    if (fonts_.face_count() == 0) return nullptr;
    const Face& first = fonts_.face(0);
    return first.loaded() ? &first : nullptr;
  }

 private:
  const Face* find(uint32_t style, uint32_t cp, UScriptCode script) {
    const Style& s = styles_[style];
    // A character drawn as an emoji by default takes a colour font of the stack first, so a
    // monochrome symbol font earlier in the stack does not take it.
    if (u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI_PRESENTATION)) {
      for (const FamilyName& f : *s.families) {
        if (f.generic) continue;
        auto id = fonts_.family_id(f.name);
        if (!id) continue;
        const Face* face = fonts_.best_face_covering(*id, s.weight, s.italic, cp);
        if (face && face->color) return face;
      }
    }
    for (const FamilyName& f : *s.families) {
      if (f.generic) {
        // The generic serif family stands for the script's fallbacks that have serifs, so a
        // serif face's missing characters (Chinese in a Latin serif) keep serifs.
        if (f.name == "serif") {
          if (const Face* face = from_fallbacks(s, cp, script, /*serif_only=*/true)) return face;
        }
        continue;
      }
      auto id = fonts_.family_id(f.name);
      if (!id) continue;
      if (const Face* face = fonts_.best_face_covering(*id, s.weight, s.italic, cp)) return face;
    }
    if (const Face* face = from_fallbacks(s, cp, script, /*serif_only=*/false)) return face;
    // Last resort: any family that has the character, then the primary face (.notdef).
    for (FamilyId id : fonts_.family_ids()) {
      if (const Face* face = fonts_.best_face_covering(id, s.weight, s.italic, cp)) return face;
    }
    return primary(style);
  }

  // The first face of the script's fallback lists (the style's locale first) that has `cp`.
  const Face* from_fallbacks(const Style& s, uint32_t cp, UScriptCode script, bool serif_only) {
    const char* tag = uscript_getShortName(script);
    if (!tag) return nullptr;
    std::optional<std::string_view> locale;
    if (!s.locale.empty()) locale = s.locale;
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0 && !locale) continue;
      auto list = fonts_.fallbacks(FontCollection::fallback_key(tag, pass == 0 ? locale : std::nullopt));
      for (FamilyId id : list) {
        const Face* face = fonts_.best_face_covering(id, s.weight, s.italic, cp);
        if (face && (!serif_only || face->serif)) return face;
      }
    }
    return nullptr;
  }

  const FontCollection& fonts_;
  const std::vector<Style>& styles_;
  vorn::FxHashMap<uint64_t, const Face*> cache_;
};

}  // namespace

namespace {

// Scripts whose shaping of a word does not depend on the text around it.
bool context_free(UScriptCode script) {
  switch (script) {
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_COMMON:
      return true;
    default:
      return false;
  }
}

// Whether any substitution or positioning lookup of the face reads or writes the space glyph:
// then words cannot be shaped apart from the spaces between them.
bool space_in_lookups(const Face& face, hb_font_t* font) {
  FaceHandles& handles = *face.handles;
  if (handles.space_in_lookups >= 0) return handles.space_in_lookups != 0;
  hb_codepoint_t space = 0;
  bool found = !hb_font_get_nominal_glyph(font, ' ', &space);  // no space glyph: stay whole
  hb_set_t* sets[4] = {hb_set_create(), hb_set_create(), hb_set_create(), hb_set_create()};
  for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    const unsigned count = hb_ot_layout_table_get_lookup_count(handles.hb, table);
    for (unsigned i = 0; i < count && !found; ++i) {
      for (hb_set_t* set : sets) hb_set_clear(set);
      hb_ot_layout_lookup_collect_glyphs(handles.hb, table, i, sets[0], sets[1], sets[2], sets[3]);
      for (hb_set_t* set : sets) found = found || hb_set_has(set, space);
    }
  }
  for (hb_set_t* set : sets) hb_set_destroy(set);
  handles.space_in_lookups = found ? 1 : 0;
  return found;
}

void run_shaper(hb_buffer_t* buf, hb_font_t* font, std::string_view text, uint32_t start, uint32_t end, bool rtl,
                UScriptCode script, hb_language_t language, const std::vector<hb_feature_t>& features,
                std::vector<ShapedGlyph>& out) {
  hb_buffer_clear_contents(buf);
  hb_buffer_add_utf8(buf, text.data(), int(text.size()), start, int(end - start));
  hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, hb_script_from_string(uscript_getShortName(script), -1));
  if (language) hb_buffer_set_language(buf, language);
  hb_shape(font, buf, features.data(), unsigned(features.size()));
  g_shape_count.fetch_add(1, std::memory_order_relaxed);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  for (unsigned k = 0; k < count; ++k)
    out.push_back({info[k].codepoint, info[k].cluster, pos[k].x_advance, pos[k].x_offset, pos[k].y_offset});
}

uint64_t word_hash(const WordSetting& setting, std::string_view word) {
  vorn::FxState h;
  h.write_str(word);
  h.add(setting.blob);
  h.add((uint64_t(setting.face_index) << 32) | setting.script);
  for (const Variation& v : setting.variations) h.add((uint64_t(v.tag) << 32) | std::bit_cast<uint32_t>(v.value));
  for (const Feature& f : setting.features) h.add((uint64_t(f.tag) << 32) | f.value);
  h.write_str(setting.language);
  return h.finish();
}

constexpr size_t kMaxWords = 16384;  // a few megabytes at most; dropped whole when full

// A stretch of text in one style, bidi level, script and face, shaped as one run.
struct Item {
  uint32_t start, end, style;
  uint8_t level;
  UScriptCode script;
  const Face* face;
};

// One build: the builder's inputs, the layout being filled and what each step hands the next,
// in the order the steps find it.
struct Build {
  const std::string& text;
  const uint32_t len;
  const Style& defaults;
  const std::vector<Builder::Ranged>& ranged;
  std::vector<InlineBox>& boxes;
  const FontCollection& fonts;
  const float scale;
  LayoutContext::Scratch& scratch;
  // What the layout receives.
  std::vector<Style>& styles;
  std::vector<ShapedRun>& runs;
  std::vector<Cluster>& clusters;
  std::vector<Glyph>& glyphs;
  std::vector<InlineBox>& placed_boxes;
  std::optional<VerticalMetrics> empty_metrics;  // an empty text's, from the default style's face

  // The style of each stretch of text between two range ends (`resolve_segment_styles`).
  std::vector<Segment> segments;
  // The text in UTF-16 is `scratch.utf16`; the byte of each of its units, and one past the end
  // (`copy_to_utf16`).
  std::vector<uint32_t> u16_to_byte;
  bool complex_bidi = false;      // right-to-left characters may be present
  std::vector<uint8_t> levels;    // bidi level per UTF-16 unit
  std::vector<uint8_t> break_at;  // per byte offset: a line may break before it
  // The items in text order, and the number of characters they cover (`itemise`).
  std::vector<Item> items;
  size_t characters = 0;
  // Each style's primary face, whose metrics make the line box under a set line height
  // (`itemise`).
  std::vector<const Face*> primary_faces;
};

using Step = void (*)(Build& b);

// 1. Styles per segment: the defaults with every covering range applied in push order.
void resolve_segment_styles(Build& b) {
  std::vector<uint32_t> cuts = {0, b.len};
  for (const Builder::Ranged& r : b.ranged) {
    cuts.push_back(r.start);
    cuts.push_back(r.end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  auto style_index = [&](const Style& s) {
    for (size_t i = 0; i < b.styles.size(); ++i) {
      if (b.styles[i] == s) return uint32_t(i);
    }
    b.styles.push_back(s);
    return uint32_t(b.styles.size() - 1);
  };
  style_index(b.defaults);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    Style s = b.defaults;
    bool ignored = false;
    for (const Builder::Ranged& r : b.ranged) {
      if (r.start <= cuts[i] && r.end >= cuts[i + 1]) apply(s, r.property, ignored);
    }
    b.segments.push_back({cuts[i], cuts[i + 1], style_index(s)});
  }
}

// 2. UTF-16 copy for the Unicode algorithms, with a map from UTF-16 units to bytes.
void copy_to_utf16(Build& b) {
  const std::string& text = b.text;
  std::u16string& u16 = b.scratch.utf16;
  u16.clear();
  for (int32_t i = 0; i < int32_t(b.len);) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(b.len), c);
    if (c < 0) c = 0xFFFD;
    if (c >= 0x590) b.complex_bidi = true;
    if (c <= 0xFFFF) {
      u16.push_back(char16_t(c));
      b.u16_to_byte.push_back(uint32_t(start));
    } else {
      u16.push_back(U16_LEAD(c));
      u16.push_back(U16_TRAIL(c));
      b.u16_to_byte.push_back(uint32_t(start));
      b.u16_to_byte.push_back(uint32_t(start));
    }
  }
  b.u16_to_byte.push_back(b.len);
}

// 3. Bidi levels per UTF-16 unit (all 0 for text without right-to-left characters).
void find_bidi_levels(Build& b) {
  const std::u16string& u16 = b.scratch.utf16;
  b.levels.assign(u16.size(), 0);
  if (!b.complex_bidi || u16.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(u16.data()), int32_t(u16.size()), UBIDI_DEFAULT_LTR, nullptr,
                &status);
  if (U_SUCCESS(status)) {
    const UBiDiLevel* l = ubidi_getLevels(bidi, &status);
    if (U_SUCCESS(status) && l) std::copy(l, l + u16.size(), b.levels.begin());
  }
  ubidi_close(bidi);
}

// 4. Line-break opportunities (UAX #14), as byte offsets.
void find_break_opportunities(Build& b) {
  const std::string& text = b.text;
  const std::u16string& u16 = b.scratch.utf16;
  b.break_at.assign(b.len + 1, 0);
  if (u16.empty()) return;
  std::string locale = b.styles[0].locale;
  if (UBreakIterator* it = b.scratch.breaker(locale)) {
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(it, reinterpret_cast<const UChar*>(u16.data()), int32_t(u16.size()), &status);
    if (U_SUCCESS(status)) {
      for (int32_t k = ubrk_first(it); k != UBRK_DONE; k = ubrk_next(it)) b.break_at[b.u16_to_byte[size_t(k)]] = 1;
    }
  }
  for (uint32_t k = 1; k < b.len; ++k) {
    uint8_t before = uint8_t(text[k - 1]), after = uint8_t(text[k]);
    if (printable_ascii(before) && printable_ascii(after)) {
      b.break_at[k] = kAsciiPairs[(before - 0x21) * 94 + (after - 0x21)] == '1';
      // A hyphen before a digit starts a negative number unless it follows a letter or digit.
      if (before == '-' && after >= '0' && after <= '9') b.break_at[k] = k >= 2 && std::isalnum(uint8_t(text[k - 2]));
    }
  }
}

// 5. Itemise: a new item wherever the style, the bidi level, the script or the face changes.
void itemise(Build& b) {
  const std::string& text = b.text;
  const uint32_t len = b.len;
  std::vector<Item>& items = b.items;
  FaceChooser chooser(b.fonts, b.styles);
  b.primary_faces.resize(b.styles.size());
  for (size_t i = 0; i < b.primary_faces.size(); ++i) b.primary_faces[i] = chooser.primary(uint32_t(i));
  // Scripts: Common and Inherited characters take the script around them.
  std::vector<UScriptCode> scripts;
  std::vector<uint32_t> starts;
  std::vector<uint32_t> cps;
  std::vector<uint8_t> char_levels;
  size_t unit = 0;
  for (int32_t i = 0; i < int32_t(len);) {
    starts.push_back(uint32_t(i));
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(len), c);
    if (c < 0) c = 0xFFFD;
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode sc = uscript_getScript(c, &status);
    scripts.push_back(U_FAILURE(status) ? USCRIPT_COMMON : sc);
    cps.push_back(uint32_t(c));
    char_levels.push_back(b.levels.empty() ? 0 : b.levels[unit]);
    unit += c > 0xFFFF ? 2 : 1;
  }
  UScriptCode last = USCRIPT_COMMON;
  for (auto& sc : scripts) {
    if (sc == USCRIPT_COMMON || sc == USCRIPT_INHERITED) sc = last;
    else last = sc;
  }
  UScriptCode next = USCRIPT_LATIN;
  for (size_t k = scripts.size(); k-- > 0;) {
    if (scripts[k] == USCRIPT_COMMON) scripts[k] = next;
    else next = scripts[k];
  }
  const std::vector<Segment>& segments = b.segments;
  size_t seg = 0;
  const Face* previous = nullptr;
  // Over-long runs of combining marks start a new item every few marks.
  const std::vector<uint32_t> mark_cuts = mark_run_cuts(text);
  size_t next_mark_cut = 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    while (seg + 1 < segments.size() && segments[seg].end <= starts[k]) ++seg;
    uint32_t style = segments.empty() ? 0 : segments[seg].style;
    const Face* face = chooser.choose(style, cps[k], scripts[k], previous);
    previous = face;
    uint32_t end = k + 1 < starts.size() ? starts[k + 1] : len;
    const bool mark_cut = next_mark_cut < mark_cuts.size() && mark_cuts[next_mark_cut] == starts[k];
    if (mark_cut) ++next_mark_cut;
    if (!mark_cut && !items.empty() && items.back().style == style && items.back().level == char_levels[k] &&
        items.back().script == scripts[k] && items.back().face == face) {
      items.back().end = end;
    } else {
      items.push_back({starts[k], end, style, char_levels[k], scripts[k], face});
    }
  }
  b.characters = starts.size();
  // Metrics for an empty text come from the default style's primary face.
  if (const Face* face = chooser.primary(0)) {
    b.empty_metrics = vertical_metrics(shaping_font(*face, {}), *face, b.styles[0], b.scale);
  }
}

// An item without a font: one empty cluster per character keeps offsets readable.
void add_unshaped_clusters(Build& b, const Item& item, bool rtl) {
  for (uint32_t k = item.start; k < item.end;) {
    uint32_t e = k + 1;
    while (e < item.end && (uint8_t(b.text[e]) & 0xC0) == 0x80) ++e;
    Cluster c;
    c.start = k;
    c.end = e;
    c.run = uint32_t(b.runs.size());
    c.glyph_start = uint32_t(b.glyphs.size());
    c.rtl = rtl;
    b.clusters.push_back(c);
    k = e;
  }
}

// Left-to-right text of context-free scripts is shaped a word at a time (a word keeps the
// spaces after it), and a word shaped before in the same setting is reused. Fonts whose lookups
// involve the space are shaped whole-item, as one word.
void shape_by_words(Build& b, const Item& item, const Face& face, hb_font_t* font, WordSetting setting,
                    hb_language_t language, const std::vector<hb_feature_t>& features,
                    std::vector<ShapedGlyph>& shaped) {
  const std::string& text = b.text;
  LayoutContext::Scratch& scratch = b.scratch;
  const bool spaced = std::string_view(text.data() + item.start, item.end - item.start).find(' ') != std::string_view::npos;
  const bool split = spaced && !space_in_lookups(face, font);
  uint32_t word_start = item.start;
  while (word_start < item.end) {
    uint32_t word_end = item.end;
    if (split) {
      uint32_t k = word_start;
      while (k < item.end && text[k] != ' ') ++k;
      while (k < item.end && text[k] == ' ') ++k;
      // A space followed by a mark or joiner stays with what follows it.
      if (k < item.end) {
        int32_t at = int32_t(k);
        UChar32 next;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, int32_t(b.len), next);
        if (!joins_previous(uint32_t(next < 0 ? 0xFFFD : next))) word_end = k;
      }
    }
    const std::string_view word(text.data() + word_start, word_end - word_start);
    const uint64_t key = word_hash(setting, word);
    auto& bucket = scratch.words[key];
    const ShapedWord* hit = nullptr;
    for (const ShapedWord& w : bucket) {
      if (w.text == word && w.setting == setting) hit = &w;
    }
    if (!hit) {
      ShapedWord fresh{setting, std::string(word), {}};
      run_shaper(scratch.buffer, font, text, word_start, word_end, false, item.script, language, features, fresh.glyphs);
      for (ShapedGlyph& g : fresh.glyphs) g.cluster -= word_start;
      if (scratch.word_count >= kMaxWords) {
        scratch.words.clear();
        scratch.word_count = 0;
      }
      auto& again = scratch.words[key];
      again.push_back(std::move(fresh));
      scratch.word_count += 1;
      hit = &again.back();
    }
    for (ShapedGlyph g : hit->glyphs) {
      g.cluster += word_start;
      shaped.push_back(g);
    }
    word_start = word_end;
  }
}

// The shaped glyphs of one item grouped into clusters in logical order, with their advances in
// pixels, letter and word spacing included.
void add_shaped_clusters(Build& b, const Item& item, const ShapedRun& run, const Face& face, const Style& s,
                         float px, bool rtl, const std::vector<ShapedGlyph>& shaped) {
  const std::string& text = b.text;
  const unsigned count = unsigned(shaped.size());
  // Glyph indices in logical order of their clusters (reversed for right-to-left runs).
  std::vector<unsigned> order(count);
  for (unsigned g = 0; g < count; ++g) order[g] = rtl ? count - 1 - g : g;
  float letter = s.letter_spacing * b.scale;
  float word = s.word_spacing * b.scale;
  size_t g = 0;
  while (g < count) {
    uint32_t cluster_start = shaped[order[g]].cluster;
    size_t h = g;
    while (h < count && shaped[order[h]].cluster == cluster_start) ++h;
    // The cluster ends where the next one starts in logical order.
    uint32_t cluster_end = h < count ? shaped[order[h]].cluster : item.end;
    if (cluster_end < cluster_start) cluster_end = item.end;
    Cluster c;
    c.start = cluster_start;
    c.end = cluster_end;
    c.run = uint32_t(b.runs.size());
    c.rtl = rtl;
    c.glyph_start = uint32_t(b.glyphs.size());
    int32_t first = cluster_start;
    UChar32 cp;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), first, int32_t(b.len), cp);
    c.newline = is_newline(uint32_t(cp));
    c.whitespace = is_whitespace(uint32_t(cp));
    if (!c.newline) {
      // Glyphs keep their visual order inside the cluster.
      size_t lo = rtl ? count - h : g, hi = rtl ? count - g : h;
      for (size_t k = lo; k < hi; ++k) {
        Glyph glyph;
        glyph.id = shaped[k].id;
        glyph.advance = float(shaped[k].x_advance) * px;
        // A bitmap-only face advances by its strike scaled to the size, as its image is drawn.
        if (face.bitmap_only) {
          if (auto strike = face.strike_advance(shaped[k].id, run.font_size)) glyph.advance = *strike;
        }
        glyph.x = float(shaped[k].x_offset) * px;
        glyph.y = -float(shaped[k].y_offset) * px;
        c.advance += glyph.advance;
        b.glyphs.push_back(glyph);
      }
      c.glyph_count = uint32_t(b.glyphs.size()) - c.glyph_start;
      c.advance += letter;
      if (cp == ' ' || cp == 0xA0) c.advance += word;
    }
    b.clusters.push_back(c);
    g = h;
  }
}

// 6. Shape each item into a run of clusters and glyphs: about one of each per character.
void shape_items(Build& b) {
  LayoutContext::Scratch& scratch = b.scratch;
  b.clusters.reserve(b.characters + b.boxes.size());
  b.glyphs.reserve(b.characters);
  for (const Item& item : b.items) {
    ShapedRun run;
    run.start = item.start;
    run.end = item.end;
    run.face = item.face;
    run.style = item.style;
    run.level = item.level;
    const Style& s = b.styles[item.style];
    run.font_size = s.size * b.scale;
    run.cluster_start = uint32_t(b.clusters.size());
    bool rtl = (item.level & 1) != 0;
    if (!item.face) {
      add_unshaped_clusters(b, item, rtl);
      run.cluster_end = uint32_t(b.clusters.size());
      b.runs.push_back(std::move(run));
      continue;
    }
    const Face& face = *item.face;
    std::vector<Variation> variations = s.variations ? *s.variations : std::vector<Variation>{};
    if (face.variable_weight &&
        std::none_of(variations.begin(), variations.end(), [](const Variation& v) { return v.tag == make_tag('w', 'g', 'h', 't'); })) {
      variations.push_back({make_tag('w', 'g', 'h', 't'), std::clamp(s.weight, face.weight_min, face.weight_max)});
    }
    hb_font_t* font = shaping_font(face, variations);
    unsigned coord_count = 0;
    const int* coords = hb_font_get_var_coords_normalized(font, &coord_count);
    run.coords.assign(coords, coords + coord_count);
    VerticalMetrics m = vertical_metrics(font, face, s, b.scale);
    // With a set line height, a style's line box is its primary face's, as a browser lays out an
    // inline box: characters drawn from a fallback face (Chinese in a Latin face) sit on the
    // primary face's baseline and neither lower it nor grow the line. Without one, every face
    // used keeps its own metrics.
    const Face* primary = b.primary_faces[item.style];
    if ((s.line_height > 0 || s.line_height_relative > 0) && primary && primary != &face) {
      const VerticalMetrics own = vertical_metrics(shaping_font(*primary, {}), *primary, s, b.scale);
      m.ascent = own.ascent;
      m.descent = own.descent;
    }
    run.ascent = m.ascent;
    run.descent = m.descent;
    run.line_height = m.line_height;
    float px = run.font_size / float(face.units_per_em);

    std::vector<hb_feature_t> features;
    if (s.features) {
      for (const Feature& f : *s.features) features.push_back({f.tag, f.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    }
    const hb_language_t language = s.locale.empty() ? nullptr : hb_language_from_string(s.locale.c_str(), -1);
    std::vector<ShapedGlyph>& shaped = scratch.glyphs;
    shaped.clear();
    if (rtl || !scratch.keep_words || !context_free(item.script)) {
      run_shaper(scratch.buffer, font, b.text, item.start, item.end, rtl, item.script, language, features, shaped);
    } else {
      WordSetting setting{face.blob_id, face.index, uint32_t(item.script), variations, s.locale,
                          s.features ? *s.features : std::vector<Feature>{}};
      shape_by_words(b, item, face, font, std::move(setting), language, features, shaped);
    }
    add_shaped_clusters(b, item, run, face, s, px, rtl, shaped);
    run.cluster_end = uint32_t(b.clusters.size());
    b.runs.push_back(std::move(run));
  }
}

// 7. Inline boxes join the cluster list before the first cluster at or after their byte.
void merge_inline_boxes(Build& b) {
  std::vector<InlineBox>& boxes = b.boxes;
  std::stable_sort(boxes.begin(), boxes.end(), [](const InlineBox& x, const InlineBox& y) { return x.index < y.index; });
  b.placed_boxes = boxes;
  if (boxes.empty()) return;
  std::vector<Cluster> merged;
  merged.reserve(b.clusters.size() + boxes.size());
  size_t k = 0;
  for (const Cluster& c : b.clusters) {
    while (k < boxes.size() && boxes[k].index <= c.start) {
      Cluster box;
      box.start = box.end = boxes[k].index;
      box.box = int32_t(k);
      box.advance = boxes[k].width * b.scale;
      box.run = c.run;
      box.glyph_start = c.glyph_start;
      merged.push_back(box);
      ++k;
    }
    merged.push_back(c);
  }
  while (k < boxes.size()) {
    Cluster box;
    box.start = box.end = boxes[k].index;
    box.box = int32_t(k);
    box.advance = boxes[k].width * b.scale;
    box.run = b.runs.empty() ? 0 : uint32_t(b.runs.size() - 1);
    box.glyph_start = uint32_t(b.glyphs.size());
    merged.push_back(box);
    ++k;
  }
  b.clusters = std::move(merged);
  // Runs own the clusters between their first and last text cluster, boxes included.
  if (!b.runs.empty()) {
    for (auto& r : b.runs) r.cluster_start = r.cluster_end = UINT32_MAX;
    for (uint32_t i = 0; i < b.clusters.size(); ++i) {
      ShapedRun& r = b.runs[b.clusters[i].run];
      if (r.cluster_start == UINT32_MAX) r.cluster_start = i;
      r.cluster_end = i + 1;
    }
  }
}

// 8. A line may start before a cluster at a break opportunity, never before the first.
void mark_line_starts(Build& b) {
  uint32_t previous_start = UINT32_MAX;
  for (Cluster& c : b.clusters) {
    c.break_before = c.start != previous_start && b.break_at[c.start] && c.start != 0;
    previous_start = c.start;
  }
}

constexpr Step kSteps[] = {
    resolve_segment_styles, copy_to_utf16, find_bidi_levels, find_break_opportunities,
    itemise,                shape_items,   merge_inline_boxes, mark_line_starts,
};
static_assert(std::size(kSteps) == 8);

}  // namespace

// Runs the steps above in order over one build record.
Layout Builder::build() {
  Layout layout;
  layout.text_ = text_;
  layout.scale_ = scale_;
  layout.quantise_ = quantise_;
  layout.no_wrap_ = no_wrap_;
  Build b{.text = layout.text_, .len = uint32_t(layout.text_.size()), .defaults = defaults_, .ranged = ranged_,
          .boxes = boxes_, .fonts = fonts_, .scale = scale_, .scratch = context_.scratch(),
          .styles = layout.styles_, .runs = layout.runs_, .clusters = layout.clusters_, .glyphs = layout.glyphs_,
          .placed_boxes = layout.boxes_};
  for (Step step : kSteps) step(b);
  if (b.empty_metrics) {
    layout.empty_ascent_ = b.empty_metrics->ascent;
    layout.empty_descent_ = b.empty_metrics->descent;
    layout.empty_line_height_ = b.empty_metrics->line_height;
  }
  return layout;
}

}  // namespace sys::paragraph
