#pragma once
// One window's text engine: its fonts, its family choice, and the shaped layouts it caches
// under their shape and break keys.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/font_collection/font_collection.h"
#include "sys/paragraph/builder.h"
#include "sys/paragraph/layout.h"
#include "base/src/fx_hash.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/text/engine/color_icon.h"
#include "vorn/src/text/engine/font_spec.h"
#include "vorn/src/text/engine/glyph_cache.h"
#include "vorn/src/text/engine/glyph_emit.h"
#include "vorn/src/text/engine/language_choice.h"
#include "vorn/src/text/engine/line_walk.h"
#include "vorn/src/text/engine/layout_cache.h"
#include "vorn/src/text/engine/run_layout.h"
#include "vorn/src/text/engine/smoothing/smoothing.h"
#include "vorn/src/text/engine/system_fonts.h"
#include "vorn/src/text/engine/trak.h"

namespace vorn::text {

using SharedLayout = std::shared_ptr<sys::paragraph::Layout>;
using Variations = std::shared_ptr<const std::vector<sys::paragraph::Variation>>;
using SharedTrak = std::shared_ptr<const trak::Trak>;
using SharedRun = std::shared_ptr<const run::RunLayout>;

// One styled text to lay out.
struct LayoutRequest {
  std::optional<uint64_t> key;       // a shape key computed earlier for the same input
  std::string_view text;
  std::span<const Span> spans;  // non-overlapping, in text order
  float scale = 1;
  std::optional<float> width;
  std::span<const Block> blocks;
  std::span<const PillChip> pills;
  FontSpec font;
  uint8_t alignment = 0;
  bool no_wrap = false;
  // Wrapped paragraphs do not end on a lone word (line_break::break_lines); off by default,
  // where lines break as a browser breaks them.
  bool avoid_orphans = false;
  bool concealed = false;
  bool cached = true;
};

// The two inline boxes around a usable pill chip's label; their ids come from the chip's index
// in the request, so skipped chips leave gaps instead of shifting the later ones.
struct PillBox {
  uint32_t chip = 0;
  uint32_t start = 0, end = 0;
  uint32_t leading = 0, trailing = 0;  // device pixels
};

class TextSystem {
 public:
  struct Options {
    // The installed font files to draw from; the process-wide walk when absent.
    std::optional<std::vector<sys::font_collection::FontFile>> system_files;
  };

  TextSystem(std::vector<sys::font_collection::FontBytes> fonts, std::pair<std::string, std::string> families,
             Options options = {});
  static TextSystem for_window(std::vector<sys::font_collection::FontBytes> fonts,
                               std::pair<std::string, std::string> families, Options options = {});
  ~TextSystem();
  TextSystem(TextSystem&&) noexcept;

  SharedLayout layout_keyed(const LayoutRequest& request);
  SharedLayout layout_rich(std::string_view text, std::span<const Span> spans, const FontSpec& font, float scale,
                           std::optional<float> width);
  SharedLayout layout_live(std::string_view text, const FontSpec& font, float scale);
  // One shared single-line text shaped once and indexed by grapheme (run_layout.cpp builds it).
  SharedRun run_layout(std::string_view text, uint64_t text_hash, const FontSpec& style, float scale);
  void end_commit();
  // Shape keys whose layouts the layout pass let go of during this commit.
  void release(uint64_t shape_key) { released_.insert(shape_key); }

  // --- shortened texts: a clamped or truncated layout with its cut, under its elide key ---
  struct Elided {
    SharedLayout layout;
    uint32_t cut = 0, resume = 0;
  };
  // A stored result, marked used in this commit.
  std::optional<Elided> find_elided(uint64_t elide_key);
  // `shape_key` is the full text's, so edits that supersede it sweep this entry too.
  void store_elided(uint64_t elide_key, Elided value, uint64_t shape_key, size_t shortened_bytes);
  const layout_cache::Cache<Elided>& elisions() const { return elisions_; }

  bool follow_chosen();
  bool families_behind() const;
  bool set_families(const std::string& sans, const std::string& mono);
  void drop_shaped();
  // How many layouts this text system has shaped so far; a frame reads how many it shaped.
  uint64_t shaped_layouts() const { return shaped_layouts_; }

  const sys::font_collection::Face* primary_font(const Family& family, bool italic, float weight);
  Variations primary_axes(const Family& family, bool italic, float weight);
  // Each axis the font's variation settings name that its face lacks, told once per family and
  // settings text on standard error: the shaper would drop it without a word.
  void report_missing_axes(const FontSpec& font);
  SharedTrak primary_trak(const Family& family, bool italic, float weight);
  SharedTrak face_trak(const sys::font_collection::Face& face);

  // Glyph emission: quads of laid-out text in device pixels (glyph_emit.cpp).
  glyph_emit::Emitted push_glyph(const glyph_emit::Face& face, std::span<const int16_t> coords, uint32_t glyph,
                                 float scale, float x, float y, uint32_t text_index,
                                 std::vector<atlas::GlyphQuad>& out);
  // Appends the quads of every line overlapping the band [top, bottom] (layout units).
  void glyphs_in_band(const sys::paragraph::Layout& layout, float origin_x, float origin_y, bool with_indices,
                      std::vector<atlas::GlyphQuad>& out, float scale, float top, float bottom);
  // The same from the per-layout glyph cache: unchanged glyphs are appended without emission.
  void glyphs_in_band_cached(const SharedLayout& layout, float origin_x, float origin_y, bool with_indices,
                             std::vector<atlas::GlyphQuad>& out, float scale, float top, float bottom);
  void glyphs_for_layout(const sys::paragraph::Layout& layout, float origin_x, float origin_y, bool with_indices,
                         std::vector<atlas::GlyphQuad>& out);
  void glyphs_for_layout_scaled(const sys::paragraph::Layout& layout, float origin_x, float origin_y,
                                bool with_indices, std::vector<atlas::GlyphQuad>& out, float scale);
  // The glyphs of the one grapheme of a run layout that starts at `at`.
  void glyphs_in(const run::RunLayout& run, uint32_t at, float origin_x, float origin_y,
                 std::vector<atlas::GlyphQuad>& out);
  // A monochrome icon's quad from the glyph atlas; none when it draws nothing or finds no room.
  std::optional<atlas::GlyphQuad> icon_quad(const icon::Icon& icon, uint32_t size, float origin_x, float origin_y);
  // A colour icon's pixels for a size and colour, cached per frame; none for single-colour icons
  // and when rendering failed.
  const vorn::pixels::Pixels* color_icon(const icon::Icon& icon, uint32_t size, const vorn::color::Color& color);
  // The inks of the text about to be emitted: its default colour and each span's colour.
  void set_glyph_inks(const vorn::color::Color& default_color,
                      std::span<const std::optional<vorn::color::Color>> spans);
  // A fractional device-pixel offset added to every glyph; callers reset it to 0 afterwards.
  void set_glyph_phase(float x, float y) { glyph_phase_[0] = x; glyph_phase_[1] = y; }
  // Frame start of the glyph caches: atlas budget, cache ageing, colour images.
  void begin_frame_pinned(uint32_t pinned);

  atlas::Atlas& atlas() { return atlas_; }
  // Colour glyph images: quads with `color` n draw the n-th image.
  const std::vector<vorn::pixels::Pixels>& color_glyph_images() const { return color_images_; }
  macos::smoothing::Smoothing& smoothing() { return smoothing_; }
  uint64_t frame() const { return glyph_cache_.frame; }
  const glyph_cache::GlyphCache& glyph_cache() const { return glyph_cache_; }

  // Counters and state read by tests and tooling.
  uint32_t built() const { return built_; }
  uint32_t rebroken() const { return rebroken_; }
  uint32_t commit() const { return commit_; }
  void set_commit_for_testing(uint32_t commit) { commit_ = commit; }
  const layout_cache::Cache<SharedLayout>& layouts() const { return layouts_; }
  const layout_cache::Cache<SharedRun>& runs() const { return runs_; }
  const vorn::FxHashMap<uint64_t, uint64_t>& aliases() const { return aliases_; }
  const sys::font_collection::FontCollection& collection() const { return *collection_; }
  const std::vector<std::string>& system_families() const { return system_families_; }
  const std::optional<std::vector<std::string>>& math_families() const { return math_families_; }
  uint64_t fallback_scripts() const { return fallback_scripts_; }
  size_t loaded_file_count() const { return font_files_.size(); }
  const std::pair<std::string, std::string>& families() const { return families_; }
  uint64_t language_epoch() const { return language_epoch_; }
  const std::optional<language::PackedLocale>& language() const { return language_; }

 private:
  struct FamilyKey {
    Family family;
    uint32_t weight_bits;
    bool italic;
    bool operator==(const FamilyKey&) const = default;
    template <class H>
    friend H AbslHashValue(H h, const FamilyKey& k) {
      return H::combine(std::move(h), uint8_t(k.family.kind), k.family.name, k.weight_bits, k.italic);
    }
  };

  void check_language();
  void register_lazy_fallbacks(std::string_view text);
  void ensure_system_mono();
  std::vector<std::string> family_names(const Family& family);
  SharedLayout shape(const LayoutRequest& request, std::string_view working_text, std::span<const PillBox> pill_boxes);
  float space_width(const FontSpec& font, float scale, float size, float weight, bool italic);

  std::unique_ptr<sys::font_collection::FontCollection> collection_;
  std::unique_ptr<sys::paragraph::LayoutContext> layout_context_;
  // Held on the heap so that `files_` still points at them after the system is moved.
  std::unique_ptr<std::vector<sys::font_collection::FontFile>> own_files_;
  const std::vector<sys::font_collection::FontFile>* files_ = nullptr;
  system_fonts::LoadMemo font_files_;
  std::pair<std::string, std::string> families_;
  std::pair<std::string, std::string> family_slots_;
  uint64_t seen_version_ = 0;
  bool names_system_mono_ = false;
  std::optional<std::vector<std::string>> system_mono_;
  std::vector<std::string> system_families_;
  std::optional<std::string> emoji_family_;
  std::optional<std::vector<std::string>> math_families_;
  uint64_t fallback_scripts_ = 0;
  uint64_t language_epoch_ = 0;
  std::optional<language::PackedLocale> language_;

  layout_cache::Cache<SharedLayout> layouts_;
  uint64_t shaped_layouts_ = 0;
  layout_cache::Cache<SharedRun> runs_;
  layout_cache::Cache<Elided> elisions_;
  vorn::FxHashMap<uint64_t, uint64_t> aliases_;
  // An entry left `layouts_` since the aliases were last swept. Every alias is made pointing at a
  // held layout, so only a lost entry can leave one pointing at nothing.
  bool layouts_lost_ = false;
  vorn::FxHashSet<uint64_t> released_;
  absl::flat_hash_map<std::pair<uint64_t, uint32_t>, SharedTrak> trak_by_font_;
  absl::flat_hash_map<FamilyKey, SharedTrak> trak_by_family_;
  absl::flat_hash_map<FamilyKey, Variations> axes_;
  vorn::FxHashSet<std::string> axis_checks_;
  double glyph_dilation(uint16_t style, float px) const;

  atlas::Atlas atlas_;
  macos::smoothing::Smoothing smoothing_;
  float glyph_phase_[2] = {0, 0};
  glyph_cache::GlyphCache glyph_cache_;
  color_icon::ColorIcons color_icons_;
  vorn::FxHashMap<atlas::GlyphKey, atlas::ColorGlyph> color_glyphs_;
  std::vector<vorn::pixels::Pixels> color_images_;
  uint64_t color_bytes_ = 0;
  std::vector<line_walk::VisualCluster> scratch_clusters_;
  std::vector<int16_t> scratch_coords_;

  uint32_t commit_ = 0;
  uint32_t built_ = 0;
  uint32_t rebroken_ = 0;
};

}  // namespace vorn::text
