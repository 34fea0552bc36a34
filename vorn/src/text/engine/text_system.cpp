/*
 * Turns text, style and width into broken and aligned layouts, and keeps them in caches that last
 * across commits. A request enters layout_keyed, which looks for the finished layout, then for the
 * same shaping broken differently, and calls shape only when both are absent. Cache entries record
 * the commit that last used them; end_commit evicts by that number and then advances it, so it
 * belongs after the layouts of a commit. A change of family or language goes through drop_shaped,
 * because old shapings no longer fit.
 */
#include "vorn/src/text/engine/text_system.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "vorn/src/text/engine/fallback.h"
#include "vorn/src/text/engine/families.h"
#include "vorn/src/text/engine/hash.h"
#include "vorn/src/text/engine/hidden_axes.h"
#include "vorn/src/text/engine/inter_faces.h"
#include "vorn/src/text/engine/missing_axes.h"
#include "vorn/src/text/engine/line_break.h"
#include "vorn/src/text/engine/settings.h"
#include "vorn/src/text/engine/tab_stops.h"
#include "vorn/src/core/diagnostics/interaction.h"
#include "vorn/src/core/diagnostics/perf_warn_budget.h"

namespace vorn::text {

namespace fc = sys::font_collection;
namespace pg = sys::paragraph;

namespace {

// The interface roles (text, symbols, monospaced, emoji) by the platform's own file stems and
// family names first; then this machine's stand-ins for the symbol and emoji roles, so the same
// walk finds whichever set is installed.
constexpr std::string_view kInterfaceStems[] = {"sfnsttf",          "sfnsitalic",    "applesymbols",
                                                "sfnssymbols",      "menlo",         "applecoloremoji",
                                                "notosanssymbols2", "dejavusansttf", "notocoloremoji"};
// Older releases of the symbol family spell its name without the space before the 2.
constexpr std::string_view kInterfaceNames[] = {
    "System Font", ".SF NS",      "Apple Symbols",   ".SF NS Symbols", "Menlo", "Apple Color Emoji",
    "Noto Sans Symbols 2", "Noto Sans Symbols2", "DejaVu Sans", "Noto Color Emoji"};
constexpr std::string_view kMonoStems[] = {"sfnsmono", "menlo"};
// Both names are kept when present, in this order, so the first one found leads the system mono
// list.
constexpr std::string_view kMonoNames[] = {".SF NS Mono", "Menlo"};

// The negated test also catches NaN. The float constant rounds to 2 to the power 32, so the second
// test stops the first value that does not fit; converting such a value would be undefined.
uint32_t saturate_u32(float v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  return uint32_t(v);
}

// Zeroes a working copy of a text when it is released.
struct WipedString {
  std::string value;
  ~WipedString() {
    if (!value.empty()) {
      // The writes are volatile because the compiler could otherwise drop stores to memory that is
      // about to be freed. This body runs before the string's own destructor releases the buffer.
      volatile char* p = value.data();
      for (size_t i = 0; i < value.size(); ++i) p[i] = 0;
    }
  }
};

// Layout time of one shaping or re-break, added to the text phase (slot 3) of the commit budget
// and of the interaction being timed. Runs only while one of them is switched on; a layout made
// inside another (measuring a space for tab stops) is already inside the outer one's time.
class LayoutTimer {
 public:
  LayoutTimer() {
    // The depth is counted even when no timing is switched on, so that the decrement in the
    // destructor balances. It is per thread, so layouts on different threads do not hide each
    // other.
    if (depth_++ > 0) return;
    if (diagnostics::perf_warn::budget::BUDGET.load(std::memory_order_relaxed) || diagnostics::interaction::ACTIVE) {
      start_ = std::chrono::steady_clock::now();
    }
  }
  ~LayoutTimer() {
    depth_ -= 1;
    // Without a start time this timer was a nested one, or nothing was being timed when it began.
    if (!start_) return;
    auto elapsed = std::chrono::steady_clock::now() - *start_;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    double ms = double(secs.count()) * 1000.0 + double(nanos.count()) / 1000000.0;
    // Both switches are read again, since either may have changed since the start.
    if (diagnostics::perf_warn::budget::BUDGET.load(std::memory_order_relaxed)) diagnostics::perf_warn::budget::add(3, ms);
    if (diagnostics::interaction::ACTIVE) diagnostics::interaction::add(3, ms);
  }
  LayoutTimer(const LayoutTimer&) = delete;
  LayoutTimer& operator=(const LayoutTimer&) = delete;

 private:
  static inline thread_local int depth_ = 0;
  std::optional<std::chrono::steady_clock::time_point> start_;
};

// A named family's own stack: the name may be a CSS family list ("Fraunces, serif"), whose
// generic families then stand where they are named; a name that does not parse as one stays whole.
pg::FamilyStack named_stack(const std::string& name) {
  if (auto list = system_fonts::parse_family_list(name)) return std::move(*list);
  return {{name, false}};
}

// The framework's own faces, used when an application embeds none: Inter Regular, Medium and
// SemiBold, built into the program.
const std::vector<fc::FontBytes>& default_fonts() {
  // The buffers are filled once per process, when the first system without fonts of its own is
  // built.
  static const std::vector<fc::FontBytes> fonts = [] {
    std::vector<fc::FontBytes> out;
    for (const std::span<const unsigned char> file : inter_faces::files())
      out.push_back(fc::font_bytes(std::vector<uint8_t>(file.begin(), file.end())));
    return out;
  }();
  return fonts;
}

}  // namespace

TextSystem::TextSystem(std::vector<fc::FontBytes> fonts, std::pair<std::string, std::string> families,
                       Options options)
    : collection_(std::make_unique<fc::FontCollection>()),
      layout_context_(std::make_unique<pg::LayoutContext>()) {
  // A list that is present but empty still counts as given: the system then uses no installed
  // fonts and does not start the walk.
  if (options.system_files) {
    // Held on the heap so that files_ still points at the list after the system has been moved.
    own_files_ = std::make_unique<std::vector<fc::FontFile>>(std::move(*options.system_files));
    files_ = own_files_.get();
  } else {
    files_ = &system_fonts::files();
  }
  if (fonts.empty()) fonts = default_fonts();
  std::vector<fc::FamilyId> app_families;
  for (auto& blob : fonts) {
    // The ids are collected so that the CJK registration below can put embedded families ahead of
    // installed ones.
    for (fc::FamilyId id : collection_->register_blob(blob)) app_families.push_back(id);
  }
  system_fonts::register_cjk_fallbacks(*collection_, font_files_, *files_, app_families, families.first,
                                       families.second);
  collection_->load_files(system_fonts::system_font_files(*files_, kInterfaceStems));
  system_families_ = system_fonts::load_families(*collection_, kInterfaceNames);
  // The first match wins, so the order of kInterfaceNames decides: Apple Color Emoji is taken
  // before Noto Color Emoji.
  for (const auto& name : system_families_) {
    if (name.find("Emoji") != std::string::npos) {
      emoji_family_ = name;
      break;
    }
  }
  family_slots_ = families::slots(families.first, families.second);
  families_ = std::move(families);
  // Only notes that ui-monospace is named. The mono files themselves are loaded by
  // ensure_system_mono when a layout needs them.
  names_system_mono_ =
      system_fonts::names_system_mono(families_.first) || system_fonts::names_system_mono(families_.second);
}

TextSystem::~TextSystem() {
  // Layouts in the caches point at faces of the collection: drop them first.
  drop_shaped();
}

// Layouts point at faces of the collection; it is held by pointer, so its address survives the
// move.
TextSystem::TextSystem(TextSystem&&) noexcept = default;

// A recorded choice wins over the families passed in. Its version is noted, so families_behind is
// false until the choice changes again.
TextSystem TextSystem::for_window(std::vector<fc::FontBytes> fonts, std::pair<std::string, std::string> families,
                                  Options options) {
  const auto& record = families::chosen();
  TextSystem system(std::move(fonts), record.chosen ? *record.chosen : std::move(families), std::move(options));
  system.seen_version_ = record.version;
  return system;
}

bool TextSystem::families_behind() const { return families::chosen().version != seen_version_; }

bool TextSystem::follow_chosen() {
  const auto& record = families::chosen();
  if (record.version == seen_version_) return false;
  // Noted before the outcome is known, so a record without a choice, or with the families already
  // in use, is not examined again. The result is true only when the families changed and the
  // shapings were dropped.
  seen_version_ = record.version;
  if (!record.chosen) return false;
  return set_families(record.chosen->first, record.chosen->second);
}

// Returns false and keeps the caches when nothing differs. Otherwise the slots and the
// ui-monospace flag must be renewed together with the names, since both are derived from them.
bool TextSystem::set_families(const std::string& sans, const std::string& mono) {
  if (families_.first == sans && families_.second == mono) return false;
  families_ = {sans, mono};
  family_slots_ = families::slots(sans, mono);
  names_system_mono_ = system_fonts::names_system_mono(sans) || system_fonts::names_system_mono(mono);
  drop_shaped();
  return true;
}

// Clears what depends on the chosen families or the locale. trak_by_font_ stays, because its
// entries depend on the face alone.
void TextSystem::drop_shaped() {
  layouts_.clear();
  layouts_lost_ = true;
  if (layout_context_) layout_context_->forget_words();  // absent in a moved-from system
  glyph_cache_.map.clear();
  glyph_cache_.bytes = 0;
  runs_.clear();
  aliases_.clear();
  released_.clear();
  axes_.clear();
  trak_by_family_.clear();
}

void TextSystem::ensure_system_mono() {
  // Once set, the list counts as resolved even when it is empty, so the search runs only once.
  if (system_mono_) return;
  auto paths = system_fonts::system_font_files(*files_, kMonoStems);
  system_fonts::load_files(*collection_, font_files_, paths, 12);
  system_mono_ = system_fonts::load_families(*collection_, kMonoNames);
  // Without the platform's monospaced family the application's own monospaced one stands in.
  if (system_mono_->empty()) {
    for (const auto& f : system_fonts::parse_family_list(family_slots_.second).value_or(pg::FamilyStack{})) {
      // Generic entries are passed over, as they name no family of the collection; the first named
      // family present is enough.
      if (!f.generic && collection_->family_id(f.name)) {
        system_mono_->push_back(f.name);
        break;
      }
    }
  }
}

// Lists the named families in the order in which shape stacks them, without generic entries and
// without the system and math families added there. primary_font queries with this list.
std::vector<std::string> TextSystem::family_names(const Family& family) {
  if (family.kind == Family::Kind::SystemMono || names_system_mono_) ensure_system_mono();
  std::vector<std::string> mono = system_mono_ ? *system_mono_ : std::vector<std::string>{};
  auto named = [](const pg::FamilyStack& stack) {
    std::vector<std::string> out;
    for (const auto& f : stack) {
      if (!f.generic) out.push_back(f.name);
    }
    return out;
  };
  std::vector<std::string> out;
  switch (family.kind) {
    case Family::Kind::Sans:
      out = named(system_fonts::family_list(family_slots_.first, mono, family_slots_.first));
      break;
    case Family::Kind::Mono:
      // The sans slot is the fallback for the mono slot. family_list appends it only when
      // ui-monospace was named and no named family came out.
      out = named(system_fonts::family_list(family_slots_.second, mono, family_slots_.first));
      break;
    case Family::Kind::Named:
      // For "Fraunces, serif" this gives Fraunces, then the families of the sans slot; serif is
      // dropped.
      out = named(named_stack(family.name));
      for (auto& n : named(system_fonts::family_list(family_slots_.first, mono, family_slots_.first))) out.push_back(n);
      break;
    case Family::Kind::SystemMono:
      out = mono;
      for (auto& n : named(system_fonts::family_list(family_slots_.second, mono, family_slots_.first))) out.push_back(n);
      break;
  }
  return out;
}

// May return null; the callers here test for it.
const fc::Face* TextSystem::primary_font(const Family& family, bool italic, float weight) {
  auto names = family_names(family);
  return collection_->query(names, weight, italic);
}

Variations TextSystem::primary_axes(const Family& family, bool italic, float weight) {
  // The weight enters the key as its bit pattern, so only exactly equal floats share an entry.
  FamilyKey key{family, std::bit_cast<uint32_t>(weight), italic};
  if (auto it = axes_.find(key); it != axes_.end()) return it->second;
  std::vector<pg::Variation> list;
  if (const fc::Face* face = primary_font(family, italic, weight)) list = hidden_axes::hidden_axes(*face, weight);
  // The pointer is set even when no face was found or the face has no hidden axes. shape
  // dereferences it without a test.
  auto shared = std::make_shared<const std::vector<pg::Variation>>(std::move(list));
  axes_.emplace(key, shared);
  return shared;
}

void TextSystem::report_missing_axes(const FontSpec& font) {
  std::string key = std::to_string(int(font.family.kind)) + font.family.name + (font.italic ? "/i/" : "//") +
                    font.variation_settings;
  // The key goes in before the face is looked up, so one combination is checked once even when no
  // face is found. The weight is not part of the key, so other weights print nothing further.
  if (!axis_checks_.insert(std::move(key)).second) return;
  const fc::Face* face = primary_font(font.family, font.italic, font.weight);
  if (!face) return;
  for (uint32_t tag : missing_axes::missing_axes(*face, parse_variation_settings(font.variation_settings))) {
    std::fprintf(stderr, "vorn: font \"%s\" has no %s axis; that variation setting is not applied\n",
                 face->family.c_str(), missing_axes::quoted_tag(tag).c_str());
  }
}

SharedTrak TextSystem::face_trak(const fc::Face& face) {
  auto key = std::make_pair(face.blob_id, face.index);
  if (auto it = trak_by_font_.find(key); it != trak_by_font_.end()) return it->second;
  SharedTrak out;
  if (auto t = trak::font_trak(face)) out = std::make_shared<const trak::Trak>(std::move(*t));
  // Null means that the font has no tracking, and it is cached too, so the font is not examined
  // again for later runs.
  trak_by_font_.emplace(key, out);
  return out;
}

// A null result covers both no matching face and a face without tracking; spacing_with then uses
// just the caller's letter spacing.
SharedTrak TextSystem::primary_trak(const Family& family, bool italic, float weight) {
  FamilyKey key{family, std::bit_cast<uint32_t>(weight), italic};
  if (auto it = trak_by_family_.find(key); it != trak_by_family_.end()) return it->second;
  SharedTrak out;
  if (const fc::Face* face = primary_font(family, italic, weight)) out = face_trak(*face);
  trak_by_family_.emplace(key, out);
  return out;
}

// Plain ASCII needs none of these fonts and leaves at once. Other text is decoded in one pass that
// only notes what is needed; loading follows afterwards.
void TextSystem::register_lazy_fallbacks(std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
  if (ascii) return;
  auto rows = system_fonts::script_fallbacks();
  uint64_t noted = 0;
  bool symbol = false;
  for (size_t i = 0; i < text.size();) {
    uint8_t b = uint8_t(text[i]);
    // The lead byte gives the length: for E2 88 91, E2 shifted right by 4 is 14, so 3 bytes. A
    // stray continuation byte counts as one character with its own value, which lies below the
    // table's ranges.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // Each further byte adds six bits: 2, then 0x88, then 0x2211 for E2 88 91. The bound on i + k
    // keeps a sequence cut off at the end of the text from reading past it.
    for (size_t k = 1; k < len && i + k < text.size(); ++k) cp = (cp << 6) | (uint8_t(text[i + k]) & 0x3F);
    i += len;
    if (cp < 0x80) continue;
    for (size_t r = 0; r < rows.size(); ++r) {
      // Skips rows registered earlier or already noted in this text.
      if ((fallback_scripts_ | noted) & (uint64_t(1) << r)) continue;
      for (auto [lo, hi] : rows[r].ranges) {
        if (cp >= lo && cp <= hi) noted |= uint64_t(1) << r;
      }
    }
    // Once math_families_ is set, even to an empty list, symbols start no further search.
    if (!math_families_ && system_fonts::is_symbol(cp)) symbol = true;
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    if (!(noted & (uint64_t(1) << r))) continue;
    fallback_scripts_ |= uint64_t(1) << r;  // marked first: a missing font is not tried again
    system_fonts::register_script_fallbacks(*collection_, font_files_, *files_, rows[r]);
  }
  if (symbol) {
    const std::string_view stems[] = {"stixtwomath"};
    collection_->load_files(system_fonts::system_font_files(*files_, stems));
    const std::string_view names[] = {"STIX Two Math"};
    math_families_ = system_fonts::load_families(*collection_, names);
  }
}

// Measures by laying out a single space through layout_keyed. This cannot recurse further, because
// that text holds no tab.
float TextSystem::space_width(const FontSpec& font, float scale, float size, float weight, bool italic) {
  FontSpec copy = font;
  copy.size = size;
  copy.weight = weight;
  copy.italic = italic;
  // In proportional text the tabs being measured lie inside monospaced spans, so the space is
  // taken from the mono family.
  if (!font.family.monospaced()) copy.family = Family{Family::Kind::Mono, {}};
  LayoutRequest req;
  req.text = " ";
  req.scale = scale;
  req.font = copy;
  uint32_t built = built_;
  SharedLayout space = layout_keyed(req);
  built_ = built;  // measuring is not shaping a text of the caller's
  auto clusters = space->clusters();
  // Advances are in scaled units; dividing gives the unscaled width. Zero makes the caller leave
  // the tab as a plain space.
  return clusters.empty() ? 0 : clusters[0].advance / scale;
}

SharedLayout TextSystem::shape(const LayoutRequest& r, std::string_view text, std::span<const PillBox> pill_boxes) {
  ++shaped_layouts_;
  const FontSpec& font = r.font;
  const float scale = r.scale;
  const uint32_t len = uint32_t(text.size());
  FeatureList features = feature_list(font.feature_settings);

  // Tabs: columns of four in monospaced text, widened through word spacing on the space.
  std::vector<std::tuple<uint32_t, uint32_t, float>> tab_spacings;
  // Tabs are looked for in r.text because text already has spaces in their place. Both have the
  // same length, so offsets found in one hold in the other.
  if (r.text.find('\t') != std::string_view::npos) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    if (font.family.monospaced()) {
      ranges.push_back({0, len});
    } else {
      for (const Span& s : r.spans) {
        uint32_t end = std::min(s.end, len);
        if (s.mono && s.start < end) ranges.push_back({s.start, end});
      }
      // Spans may come in another order; ranges that do not overlap then yield their tabs in
      // ascending order, which the joining of neighbours below relies on.
      std::sort(ranges.begin(), ranges.end());
    }
    std::optional<std::tuple<float, float, bool>> measured_style;
    float space = 0;
    for (const TabStop& tab : tab_stops_in(r.text, ranges)) {
      // A tab of one column is exactly the space that replaced it.
      if (tab.spaces < 2) continue;
      float size = font.size, weight = font.weight;
      bool italic = font.italic;
      for (const Span& s : r.spans) {
        // Where spans overlap, the later one decides size and weight, while italic from one of
        // them is enough.
        if (s.start <= tab.offset && tab.offset < s.end) {
          if (s.size) size = *s.size;
          if (s.weight) weight = *s.weight;
          italic = italic || s.italic;
        }
      }
      auto style = std::make_tuple(size, weight, italic);
      // Only the last style is remembered, which saves measuring again for tabs that follow in the
      // same style.
      if (!measured_style || *measured_style != style) {
        space = space_width(font, scale, size, weight, italic);
        measured_style = style;
      }
      if (space <= 0) continue;
      // One column is already drawn by the space itself. With a space 8 wide, a tab of 3 columns
      // gets 16 extra.
      float extra = float(tab.spaces - 1) * space;
      // Adjoining tabs with equal extra width share one range, so two tabs at a line start become
      // one entry.
      if (!tab_spacings.empty() && std::get<1>(tab_spacings.back()) == tab.offset &&
          std::fabs(std::get<2>(tab_spacings.back()) - extra) < 0.0001f) {
        std::get<1>(tab_spacings.back()) += 1;
      } else {
        tab_spacings.push_back({tab.offset, tab.offset + 1, extra});
      }
    }
  }

  // Fallback fonts for the scripts and symbols of the text.
  auto routes = fallback::routes(text);
  // Has to run before the stacks are put together, since it may set math_families_, and before
  // build, since it adds fonts to the collection.
  register_lazy_fallbacks(text);

  // Family stacks.
  if (font.family.kind == Family::Kind::SystemMono || names_system_mono_) ensure_system_mono();
  std::vector<std::string> mono_names = system_mono_ ? *system_mono_ : std::vector<std::string>{};
  pg::FamilyStack sans_stack = system_fonts::family_list(family_slots_.first, mono_names, family_slots_.first);
  pg::FamilyStack mono_stack = system_fonts::family_list(family_slots_.second, mono_names, family_slots_.first);
  pg::FamilyStack element;
  switch (font.family.kind) {
    case Family::Kind::Sans: element = sans_stack; break;
    case Family::Kind::Mono: element = mono_stack; break;
    case Family::Kind::Named:
      element = named_stack(font.family.name);
      element.insert(element.end(), sans_stack.begin(), sans_stack.end());
      break;
    case Family::Kind::SystemMono:
      for (const auto& n : mono_names) element.push_back({n, false});
      element.insert(element.end(), mono_stack.begin(), mono_stack.end());
      break;
  }
  pg::FamilyStack mono_list = mono_stack;
  // The system and math families go last in both lists, behind the families the application asked
  // for.
  for (auto* stack : {&element, &mono_list}) {
    for (const auto& n : system_families_) stack->push_back({n, false});
    if (math_families_) {
      for (const auto& n : *math_families_) stack->push_back({n, false});
    }
  }
  auto element_stack = std::make_shared<const pg::FamilyStack>(element);
  auto mono_shared = std::make_shared<const pg::FamilyStack>(mono_list);

  // Letter spacing from the fonts' tracking tables.
  auto reference = [&](float size) {
    if (font.optical_mode == OpticalSize::Fixed && std::isfinite(font.optical_size) && font.optical_size > 0 &&
        font.size > 0) {
      // At the base size the fixed value is returned untouched, free of rounding. Other sizes
      // scale with it: size 16 fixed at 12 gives 24 for a span of size 32.
      if (std::fabs(size - font.size) <= font.size * 0.000001f) return font.optical_size;
      return font.optical_size * (size / font.size);
    }
    return size;
  };
  auto spacing_with = [&](const trak::Trak* t, float size) {
    float value = font.letter_spacing;
    // Tracking is looked up at the scaled size, and the answer is divided back to match the
    // unscaled letter_spacing.
    if (t) value += t->spacing(features.whole, size * scale, reference(size)) / scale;
    return value;
  };
  float base_spacing = spacing_with(primary_trak(font.family, font.italic, font.weight).get(), font.size);
  std::vector<std::optional<float>> span_spacing(r.spans.size());
  std::vector<Variations> span_axes(r.spans.size());
  Variations auto_axes = primary_axes(font.family, font.italic, font.weight);
  for (size_t i = 0; i < r.spans.size(); ++i) {
    const Span& s = r.spans[i];
    Family family = s.mono ? Family{Family::Kind::Mono, {}} : font.family;
    bool italic = s.italic || font.italic;
    float weight = s.weight.value_or(font.weight);
    // Filled for each span, including those without a style change, because build compares through
    // this pointer.
    span_axes[i] = primary_axes(family, italic, weight);
    if (s.mono || s.weight || s.size || s.italic) {
      float value = spacing_with(primary_trak(family, italic, weight).get(), s.size.value_or(font.size));
      // Left empty when equal to the base, so such a span pushes no spacing of its own.
      if (value != base_spacing) span_spacing[i] = value;
    }
  }

  const bool monospaced = font.family.monospaced();
  constexpr uint32_t kLiga = pg::make_tag('l', 'i', 'g', 'a'), kClig = pg::make_tag('c', 'l', 'i', 'g'),
                     kCalt = pg::make_tag('c', 'a', 'l', 't'), kDlig = pg::make_tag('d', 'l', 'i', 'g');
  // Ligatures and contextual alternates are off because a joined glyph would break the column
  // grid. The caller's features come after these four.
  auto mono_features = std::make_shared<std::vector<pg::Feature>>(
      std::vector<pg::Feature>{{kLiga, 0}, {kClig, 0}, {kCalt, 0}, {kDlig, 0}});
  mono_features->insert(mono_features->end(), features.features.begin(), features.features.end());
  // A line height that is not above zero means automatic: size 16 gives 20.
  const float default_line_height = font.line_height > 0 ? font.line_height : 1.25f * font.size;
  auto explicit_vars = variations(font, font.size);
  if (!font.variation_settings.empty()) report_missing_axes(font);
  // Settings already in the list win; an automatic axis is added only for a tag the list lacks. An
  // explicit wght 500 with automatic wght 400 keeps 500.
  auto merged = [&](std::vector<pg::Variation> list, const std::vector<pg::Variation>& automatic) {
    std::vector<pg::Variation> out = list;
    for (const auto& a : automatic) {
      if (std::none_of(list.begin(), list.end(), [&](const pg::Variation& v) { return v.tag == a.tag; })) out.push_back(a);
    }
    return out;
  };

  // Route stacks: the route's own families first, built once per (kind, monospaced).
  std::shared_ptr<const pg::FamilyStack> route_stacks[4];
  auto route_stack = [&](const fallback::Route& route) -> std::shared_ptr<const pg::FamilyStack> {
    std::vector<std::string> lead;
    if (route.kind == fallback::RouteKind::Math) {
      if (math_families_) lead = *math_families_;
    } else if (emoji_family_) {
      lead.push_back(*emoji_family_);
    }
    // Without a family for the route there is nothing to put first, and its text keeps the stack
    // it already has.
    if (lead.empty()) return nullptr;
    bool mono = monospaced || std::any_of(r.spans.begin(), r.spans.end(), [&](const Span& s) {
                  // Both ranges exclude their end, so a span ending at 5 does not touch a route
                  // starting at 5. One overlapping mono span is enough for the whole route to use
                  // the mono list.
                  return s.mono && s.start < route.end && route.start < s.end;
                });
    // The index is twice the kind plus one for mono, so the four slots hold exactly two kinds,
    // numbered 0 and 1. A further kind needs a larger array.
    auto& slot = route_stacks[size_t(route.kind) * 2 + (mono ? 1 : 0)];
    if (!slot) {
      auto stack = std::make_shared<pg::FamilyStack>();
      for (const auto& n : lead) stack->push_back({n, false});
      const auto& rest = mono ? mono_list : element;
      stack->insert(stack->end(), rest.begin(), rest.end());
      slot = stack;
    }
    return slot;
  };

  bool any_spacing = base_spacing != 0 ||
                     std::any_of(span_spacing.begin(), span_spacing.end(), [](auto& v) { return v && *v != 0; });
  // Runs once with assumed spacings and, if those prove wrong, a second time with corrections.
  // Properties go in from general to particular: defaults, spans, routes, then the measured run
  // and tab spacings.
  auto build = [&](const std::vector<std::tuple<uint32_t, uint32_t, float>>& run_spacings) {
    pg::Builder b(*layout_context_, *collection_, text, scale, /*quantise=*/true);
    b.push_default(pg::prop::Families{element_stack});
    if (language_) {
      if (std::string tag = language_->tag(); !tag.empty()) b.push_default(pg::prop::Locale{std::move(tag)});
    }
    b.push_default(pg::prop::Size{font.size});
    b.push_default(pg::prop::Weight{font.weight});
    if (font.italic) b.push_default(pg::prop::Italic{true});
    bool spaced = any_spacing || std::any_of(run_spacings.begin(), run_spacings.end(),
                                             [](auto& t) { return std::get<2>(t) != 0; });
    if (monospaced) {
      b.push_default(pg::prop::Features{mono_features});
    } else if (spaced && font.letter_spacing == 0) {
      // Here the spacing comes from tracking and not from the caller's letter_spacing, so the
      // standard ligatures are requested explicitly. The caller's features follow them.
      auto list = std::make_shared<std::vector<pg::Feature>>(std::vector<pg::Feature>{{kLiga, 1}, {kClig, 1}});
      list->insert(list->end(), features.features.begin(), features.features.end());
      b.push_default(pg::prop::Features{list});
    } else if (features.removed_trak || !font.feature_settings.empty()) {
      b.push_default(pg::prop::Features{std::make_shared<std::vector<pg::Feature>>(features.features)});
    }
    auto defaults = merged(explicit_vars, *auto_axes);
    if (!defaults.empty()) {
      b.push_default(pg::prop::Variations{std::make_shared<std::vector<pg::Variation>>(defaults)});
    }
    b.push_default(pg::prop::LineHeight{default_line_height});
    if (r.no_wrap) b.push_default(pg::prop::NoWrap{true});
    if (base_spacing != 0) b.push_default(pg::prop::LetterSpacing{base_spacing});
    for (size_t i = 0; i < r.spans.size(); ++i) {
      const Span& s = r.spans[i];
      uint32_t start = std::min(s.start, len), end = std::min(s.end, len);
      // Skips spans that are empty, reversed or past the end of the text. The index i still counts
      // them, so brush numbers keep matching positions in r.spans.
      if (start >= end) continue;
      // Span 0 gets brush 1, so 0 is not the number of a span. Spans beyond the 16-bit range share
      // 65535.
      b.push(pg::prop::Brush{uint16_t(std::min<size_t>(i + 1, 0xFFFF))}, start, end);
      if (s.mono) {
        b.push(pg::prop::Families{mono_shared}, start, end);
        b.push(pg::prop::Features{mono_features}, start, end);
      }
      if (s.weight) b.push(pg::prop::Weight{*s.weight}, start, end);
      if (s.italic) b.push(pg::prop::Italic{true}, start, end);
      if (s.size) {
        b.push(pg::prop::Size{*s.size}, start, end);
        // Keeps the proportion of the base text: a line height of 20 at size 16 is passed on as
        // 1.25.
        b.push(pg::prop::LineHeightScale{default_line_height / font.size}, start, end);
      }
      bool differs = *span_axes[i] != *auto_axes;
      // New axis values are needed when the span's face has other hidden axes, or when its size
      // changes while the optical size follows the size.
      if ((s.size && font.optical_mode == OpticalSize::Auto) || differs) {
        auto list = merged(variations(font, s.size.value_or(font.size)), *span_axes[i]);
        b.push(pg::prop::Variations{std::make_shared<std::vector<pg::Variation>>(list)}, start, end);
      }
      if (span_spacing[i]) b.push(pg::prop::LetterSpacing{*span_spacing[i]}, start, end);
    }
    for (const auto& route : routes) {
      auto stack = route_stack(route);
      if (stack) b.push(pg::prop::Families{stack}, route.start, route.end);
    }
    for (const auto& [start, end, value] : run_spacings) b.push(pg::prop::LetterSpacing{value}, start, end);
    for (const auto& [start, end, value] : tab_spacings) b.push(pg::prop::WordSpacing{value}, start, end);
    for (const PillBox& pill : pill_boxes) {
      // The lowest bit tells the two boxes apart: chip 3 adds 6 for the leading box and 7 for the
      // trailing one. The widths were rounded in scaled units and are divided back here.
      const uint64_t id = line_break::kPillBit | (2 * uint64_t(pill.chip));
      b.push_inline_box({id, pill.start, float(pill.leading) / scale, 0});
      b.push_inline_box({id | 1, pill.end, float(pill.trailing) / scale, 0});
    }
    return std::make_shared<pg::Layout>(b.build());
  };

  SharedLayout layout = build({});
  // Tracking check: runs set in a fallback font may track differently from what was assumed.
  std::vector<std::tuple<uint32_t, uint32_t, float>> run_spacings;
  for (const pg::ShapedRun& run : layout->runs()) {
    // A run without a face has no tracking to compare.
    if (!run.face) continue;
    SharedTrak t = face_trak(*run.face);
    float size = layout->style_of(run).size;
    float actual = spacing_with(t.get(), size);
    float assumed = base_spacing;
    for (size_t i = 0; i < r.spans.size(); ++i) {
      // The last span that covers the start of the run and has its own spacing decides, matching
      // the order in which build pushed them.
      if (r.spans[i].start <= run.start && run.start < r.spans[i].end && span_spacing[i]) assumed = *span_spacing[i];
    }
    if (std::fabs(actual - assumed) > 0.0001f) {
      // Adjoining runs that need the same spacing become one range.
      if (!run_spacings.empty() && std::get<1>(run_spacings.back()) == run.start &&
          std::get<2>(run_spacings.back()) == actual) {
        std::get<1>(run_spacings.back()) = run.end;
      } else {
        run_spacings.push_back({run.start, run.end, actual});
      }
    }
  }
  // The corrected layout replaces the first and is not checked again, so shaping takes at most two
  // builds.
  if (!run_spacings.empty()) layout = build(run_spacings);
  return layout;
}

// The process-wide choice is read only when its epoch moved; a different choice invalidates
// every shaping made with the old locale.
void TextSystem::check_language() {
  uint64_t epoch = language::EPOCH.load(std::memory_order_acquire);
  if (epoch == language_epoch_) return;
  language_epoch_ = epoch;
  std::optional<language::PackedLocale> chosen = language::CHOSEN.read();
  // The epoch can move without changing the choice; the caches are then kept.
  if (chosen == language_) return;
  language_ = chosen;
  drop_shaped();
}

SharedLayout TextSystem::layout_keyed(const LayoutRequest& r) {
  // Comes before the lookups, so that a cached layout from the old locale cannot be returned.
  check_language();
  // Uncached requests shape on a fresh context that is dropped afterwards.
  std::unique_ptr<pg::LayoutContext> set_aside;
  if (!r.cached) {
    set_aside = std::move(layout_context_);
    layout_context_ = std::make_unique<pg::LayoutContext>(false);  // keeps none of the text's words
  }
  // Puts the lasting context back on every way out, exceptions included. For a cached request
  // nothing was set aside and the slot is left alone.
  struct Restore {
    std::unique_ptr<pg::LayoutContext>& slot;
    std::unique_ptr<pg::LayoutContext>& saved;
    ~Restore() {
      if (saved) slot = std::move(saved);
    }
  } restore{layout_context_, set_aside};

  const bool blocks_on = hash::has_blocks(r.blocks);
  // Blocks that have no effect are replaced by an empty span, so the key and the line breaker see
  // the same input.
  std::span<const Block> blocks = blocks_on ? r.blocks : std::span<const Block>{};
  // A key passed in is used unchecked, so it must match the text, spans, font and other shaping
  // inputs of the request.
  const uint64_t shape_key =
      r.key ? *r.key : hash::shape_key(r.text, r.spans, r.font, r.no_wrap, r.scale, 0, r.pills, r.concealed);
  // Adds what affects only line breaking and alignment. Requests that differ just in these share a
  // shape key and can reuse one shaping.
  const uint64_t break_key = hash::break_key(shape_key, r.width, r.alignment, blocks, r.avoid_orphans);
  const uint32_t bytes = layout_cache::bytes_for(r.text.size());

  if (r.cached) {
    if (auto it = layouts_.find(break_key); it != layouts_.end()) {
      it->second.last_used = commit_;
      // Adds an alias only if there is none; an existing one may name another break of the same
      // shaping.
      aliases_.try_emplace(shape_key, break_key);
      return it->second.value;
    }
  }

  // Pill boxes around each usable chip label.
  std::vector<PillBox> pill_boxes;
  const float s = r.font.size;
  // At size 16 outer is 1.92 and inner 5.76, so the trailing box is 7.68 wide. Below size 12.5 the
  // minimum of 1.5 takes over for outer.
  const float outer = std::max(0.12f * s, 1.5f), inner = std::max(0.36f * s, 3.0f);
  const float icon_size = std::round(0.95f * s), icon_gap = std::max(0.22f * s, 2.0f);
  const uint32_t len = uint32_t(r.text.size());
  auto boundary = [&](uint32_t at) { return at >= len || (uint8_t(r.text[at]) & 0xC0) != 0x80; };
  for (uint32_t index = 0; index < r.pills.size(); ++index) {
    const PillChip& chip = r.pills[index];
    uint32_t start = std::min(chip.start, len), end = std::min(chip.end, len);
    // A label that is empty after clamping or cuts a character gets no boxes, but its text is
    // still laid out.
    if (start >= end || !boundary(start) || !boundary(end)) continue;
    if (r.text.substr(start, end - start).find('\n') != std::string_view::npos) continue;
    float leading, trailing;
    if (chip.bare) {
      // A bare chip brings its own leading widths and has no trailing box width.
      leading = chip.bare->first + chip.bare->second;
      trailing = 0;
    } else {
      trailing = outer + inner;
      leading = (chip.icon ? icon_size + icon_gap : 0.0f) + trailing;
    }
    // The index is the chip's place in r.pills, so box ids stay right when earlier chips were
    // skipped.
    pill_boxes.push_back({index, start, end, saturate_u32(std::round(leading * r.scale)),
                          saturate_u32(std::round(trailing * r.scale))});
  }

  auto finish = [&](SharedLayout& layout) {
    // The breaker is told the number of inline boxes, two per pill. Alignment follows, since it
    // works on finished lines.
    line_break::break_lines(*layout, blocks, pill_boxes.size() * 2, r.font.size, r.scale, r.width, r.avoid_orphans);
    layout->align(pg::Alignment(std::min<uint8_t>(r.alignment, 5)));
  };

  // Re-break a cached shaping at the new width, alignment or blocks.
  if (r.cached) {
    auto alias = aliases_.find(shape_key);
    if (alias != aliases_.end()) {
      auto it = layouts_.find(alias->second);
      // An alias may outlive its layout until end_commit removes it; the request then goes on to a
      // full shaping.
      if (it != layouts_.end()) {
        rebroken_ += 1;
        LayoutTimer timer;
        // Break in place when the cache is the only holder and the entry is not in use this
        // commit; otherwise break a copy, so earlier holders keep their lines.
        SharedLayout layout;
        if (it->second.last_used != commit_ && it->second.value.use_count() == 1) {
          layout = std::move(it->second.value);
          glyph_cache_.forget(layout.get());  // its lines are about to change
          // The entry is empty after the move and must go. Other aliases may still name it, so the
          // flag asks end_commit to look through them.
          layouts_.erase(it);
          layouts_lost_ = true;
        } else {
          layout = std::make_shared<pg::Layout>(*it->second.value);
        }
        finish(layout);
        layouts_[break_key] = {layout, shape_key, commit_, bytes};
        // The alias now names the newest break, which is the one the next change of width starts
        // from.
        aliases_[shape_key] = break_key;
        return layout;
      }
    }
  }

  built_ += 1;
  LayoutTimer timer;
  WipedString working;
  std::string_view text = r.text;
  if (r.text.find('\t') != std::string_view::npos) {
    working.value.assign(r.text);
    // One byte replaces one byte, so span, chip and tab offsets stay valid. Text without tabs is
    // shaped from the caller's memory without a copy.
    std::replace(working.value.begin(), working.value.end(), '\t', ' ');
    text = working.value;
  }
  SharedLayout layout = shape(r, text, pill_boxes);
  finish(layout);
  if (r.cached) {
    layouts_[break_key] = {layout, shape_key, commit_, bytes};
    aliases_[shape_key] = break_key;
  }
  return layout;
}

SharedLayout TextSystem::layout_rich(std::string_view text, std::span<const Span> spans, const FontSpec& font,
                                     float scale, std::optional<float> width) {
  LayoutRequest r;
  r.text = text;
  r.spans = spans;
  r.font = font;
  r.scale = scale;
  r.width = width;
  return layout_keyed(r);
}

// Returns a layout without leaving a new entry in the cache. It looks up and erases by the shape
// key, so it relies on an unbounded request having a break key equal to its shape key.
SharedLayout TextSystem::layout_live(std::string_view text, const FontSpec& font, float scale) {
  uint64_t key = hash::shape_key(text, {}, font, false, scale, 0, {});
  bool had = layouts_.contains(key);
  std::optional<uint64_t> alias;
  if (auto it = aliases_.find(key); it != aliases_.end()) alias = it->second;
  LayoutRequest r;
  r.key = key;
  r.text = text;
  r.font = font;
  r.scale = scale;
  SharedLayout layout = layout_keyed(r);
  if (!had) {
    layouts_lost_ = layouts_.erase(key) != 0 || layouts_lost_;
    // layout_keyed has pointed the alias at the entry just erased. The earlier target is put back
    // so that a layout of this text at another width can still be re-broken.
    if (alias) aliases_[key] = *alias;
    else aliases_.erase(key);
  }
  return layout;
}

// text_hash must belong to text: only the hash enters the key, and a hit returns without looking
// at the text.
SharedRun TextSystem::run_layout(std::string_view text, uint64_t text_hash, const FontSpec& style, float scale) {
  hash::Combiner key;
  key.write(text_hash);
  // Hashes the style and scale with an empty text, so the text itself need not be read for a
  // lookup.
  key.write(hash::text_hash({}, {}, style, 0, scale, 0));
  const uint64_t k = key.finish();
  if (auto it = runs_.find(k); it != runs_.end()) {
    it->second.last_used = commit_;
    return it->second.value;
  }
  LayoutRequest request;
  request.text = text;
  request.font = style;
  request.scale = scale;
  request.no_wrap = true;
  auto built = std::make_shared<const run::RunLayout>(run::build(layout_keyed(request)));
  runs_[k] = {built, k, commit_, layout_cache::bytes_for(text.size())};
  return built;
}

std::optional<TextSystem::Elided> TextSystem::find_elided(uint64_t elide_key) {
  auto it = elisions_.find(elide_key);
  if (it == elisions_.end()) return std::nullopt;
  // A lookup counts as use, which protects the entry from the release sweep at the end of this
  // commit.
  it->second.last_used = commit_;
  return it->second.value;
}

void TextSystem::store_elided(uint64_t elide_key, Elided value, uint64_t shape_key, size_t shortened_bytes) {
  // shape_key becomes the entry's source. When that key is among the released ones, end_commit
  // drops the elision unless it was used in the same commit.
  elisions_[elide_key] = {std::move(value), shape_key, commit_, layout_cache::bytes_for(shortened_bytes)};
}

namespace {

// Drops the entries not used in commit `c` that were made from a superseded text.
template <class T>
void sweep_released(layout_cache::Cache<T>& cache, const FxHashSet<uint64_t>& released, uint32_t c) {
  for (auto it = cache.begin(); it != cache.end();) {
    // The iterator steps on before the old position is erased, since erasing invalidates it.
    if (it->second.last_used != c && released.contains(it->second.source)) cache.erase(it++);
    else ++it;
  }
}

}  // namespace

void TextSystem::end_commit() {
  const uint32_t c = commit_;
  // Taken before sweeping, so that a smaller count afterwards shows that layouts went and aliases
  // may point nowhere.
  const size_t held = layouts_.size();
  if (!released_.empty()) {
    sweep_released(layouts_, released_, c);
    sweep_released(elisions_, released_, c);
    released_.clear();
  }
  layout_cache::evict(layouts_, c);
  layout_cache::evict(runs_, c);
  layout_cache::evict(elisions_, c);
  // The pass over the aliases visits the whole map, so it runs only when a layout was lost.
  if (layouts_lost_ || layouts_.size() < held) {
    for (auto it = aliases_.begin(); it != aliases_.end();) {
      if (!layouts_.contains(it->second)) aliases_.erase(it++);
      else ++it;
    }
    layouts_lost_ = false;
  }
  // Advanced last, because the sweeps and evictions above compare against the commit that is
  // ending.
  commit_ = c + 1;
}

}  // namespace vorn::text
