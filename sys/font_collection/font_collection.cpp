#include "sys/font_collection/font_collection.h"

#include <hb-ft.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>

#include FT_TRUETYPE_TABLES_H

#include "sys/font_collection/face_handles.h"
#include "sys/font_collection/font_tables.h"
#include "sys/font_collection/strikes.h"

namespace sys::font_collection {

uint64_t next_blob_id() {
  static std::atomic<uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

FaceHandles::~FaceHandles() {
  for (auto& [key, font] : fonts) hb_font_destroy(font);
  if (hb) hb_face_destroy(hb);
  if (ft) FT_Done_Face(ft);
}

Face::Face() = default;
Face::~Face() = default;
Face::Face(Face&&) noexcept = default;
Face& Face::operator=(Face&&) noexcept = default;

std::vector<uint8_t> Face::table(uint32_t tag) const {
  if (!handles || !handles->ft) return {};
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(handles->ft, tag, 0, nullptr, &length) != 0 || length == 0) return {};
  std::vector<uint8_t> out(length);
  if (FT_Load_Sfnt_Table(handles->ft, tag, 0, out.data(), &length) != 0) return {};
  return out;
}

bool Face::covers(uint32_t code_point) const {
  return handles && handles->ft && FT_Get_Char_Index(handles->ft, code_point) != 0;
}

std::optional<float> Face::strike_advance(uint32_t glyph, float px) const {
  if (!bitmap_only || !handles || !handles->ft || !(px > 0)) return std::nullopt;
  FT_Face ft = handles->ft;
  // The same strike the colour rasteriser draws from, so the advance matches the image.
  const int best = nearest_strike(ft, px);
  if (best < 0) return std::nullopt;
  const float ppem = float(ft->available_sizes[best].y_ppem) / 64;
  if (!(ppem > 0)) return std::nullopt;
  const uint64_t key = (uint64_t(uint32_t(best)) << 32) | glyph;
  auto it = handles->strike_advances.find(key);
  if (it == handles->strike_advances.end()) {
    float advance = 0;
    if (FT_Select_Size(ft, best) == 0 && FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR | FT_LOAD_BITMAP_METRICS_ONLY) == 0)
      advance = float(ft->glyph->metrics.horiAdvance) / 64;
    it = handles->strike_advances.emplace(key, advance).first;
  }
  if (!(it->second > 0)) return std::nullopt;  // no strike metrics: the font's own advance stays
  return it->second * px / ppem;
}

struct FontCollection::Library {
  FT_Library ft = nullptr;
  Library() { FT_Init_FreeType(&ft); }
  ~Library() { FT_Done_FreeType(ft); }
};

FontCollection::FontCollection() : library_(std::make_unique<Library>()) {}

FontCollection::~FontCollection() {
  faces_.clear();  // faces hold FreeType objects of the library
}

std::vector<FamilyId> FontCollection::register_blob(FontBytes bytes, std::string path) {
  std::vector<FamilyId> out;
  if (!bytes || bytes->empty() || !library_->ft) return out;
  uint64_t blob = next_blob_id();
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(library_->ft, bytes->data(), FT_Long(bytes->size()), -1, &probe) != 0) return out;
  FT_Long count = probe->num_faces;
  FT_Done_Face(probe);
  for (FT_Long i = 0; i < count && i < 256; ++i) {
    FT_Face ft = nullptr;
    if (FT_New_Memory_Face(library_->ft, bytes->data(), FT_Long(bytes->size()), i, &ft) != 0) continue;
    auto face = std::make_unique<Face>();
    face->handles = std::make_unique<FaceHandles>();
    face->handles->ft = ft;
    face->data = bytes;
    face->blob_id = blob;
    face->index = uint32_t(i);
    face->path = path;
    face->color = FT_HAS_COLOR(ft);
    face->bitmap_only = !FT_IS_SCALABLE(ft) && ft->num_fixed_sizes > 0;
    auto name = read_family_name(face->table(tag("name")));
    if (!name && ft->family_name) name = std::string(ft->family_name);
    if (!name || name->empty()) continue;  // an unnamed face cannot be asked for
    face->family = *name;
    auto head = face->table(tag("head"));
    auto upem = read_units_per_em(head);
    if (!upem) continue;  // no usable metrics: not a font we can lay out with
    face->units_per_em = *upem;
    if (auto os2 = read_os2(face->table(tag("OS/2")))) {
      face->weight = os2->weight;
      face->italic = os2->italic;
    } else {
      face->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
      face->weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    }
    if (auto fvar = read_fvar(face->table(tag("fvar")))) {
      for (const Axis& axis : fvar->axes) {
        if (axis.tag == tag("wght")) {
          face->variable_weight = true;
          face->weight_min = axis.minimum;
          face->weight_max = axis.maximum;
          face->weight = uint16_t(std::clamp(axis.default_value, 1.0f, 1000.0f));
        }
      }
    }
    if (!face->variable_weight) face->weight_min = face->weight_max = face->weight;
    face->handles->hb = hb_ft_face_create_referenced(ft);
    FamilyId id;
    if (auto it = by_name_.find(face->family); it != by_name_.end()) {
      id = it->second;
    } else {
      id = FamilyId(families_.size());
      families_.push_back({face->family, {}});
      by_name_.emplace(face->family, id);
    }
    face->family_id = id;
    families_[id].faces.push_back(faces_.size());
    faces_.push_back(std::move(face));
    out.push_back(id);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void FontCollection::load_files(std::span<const std::string> paths) {
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
    register_blob(std::move(bytes), path);
  }
}

std::optional<FamilyId> FontCollection::family_id(std::string_view name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string_view> FontCollection::family_name(FamilyId id) const {
  if (id >= families_.size()) return std::nullopt;
  return std::string_view(families_[id].name);
}

std::vector<FamilyId> FontCollection::family_ids() const {
  std::vector<FamilyId> out(families_.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = FamilyId(i);
  return out;
}

std::string FontCollection::fallback_key(std::string_view script, std::optional<std::string_view> locale) {
  std::string key(script);
  if (!locale || locale->empty()) return key;
  // Canonical form: lower-case language, upper-case region, '-' separators.
  key += ':';
  bool first = true;
  size_t part = 0;
  for (char c : *locale) {
    if (c == '_' || c == '-') {
      key += '-';
      first = false;
      part = 0;
      continue;
    }
    bool region = !first && part < 2;
    key += region ? char(std::toupper(uint8_t(c))) : char(std::tolower(uint8_t(c)));
    ++part;
  }
  return key;
}

void FontCollection::append_fallbacks(const std::string& key, std::span<const FamilyId> families) {
  auto& list = fallbacks_[key];
  list.insert(list.end(), families.begin(), families.end());
}

std::span<const FamilyId> FontCollection::fallbacks(std::string_view key) const {
  auto it = fallbacks_.find(key);
  if (it == fallbacks_.end()) return {};
  return it->second;
}

const Face* FontCollection::best_face(FamilyId family, float weight, bool italic) const {
  if (family >= families_.size()) return nullptr;
  const Face* best = nullptr;
  float best_score = 0;
  for (size_t index : families_[family].faces) {
    const Face& f = *faces_[index];
    float distance = 0;
    if (weight < f.weight_min) distance = f.weight_min - weight;
    if (weight > f.weight_max) distance = weight - f.weight_max;
    // Lighter-than-asked faces rank behind heavier ones above 500, as CSS matching does.
    bool wrong_side = (weight > 500) ? (f.weight_max < weight) : (f.weight_min > weight);
    float score = (f.italic != italic ? 100000.0f : 0.0f) + (wrong_side ? 1000.0f : 0.0f) + distance;
    if (!best || score < best_score) {
      best = &f;
      best_score = score;
    }
  }
  return best;
}

const Face* FontCollection::query(std::span<const std::string> families, float weight, bool italic) const {
  for (const std::string& name : families) {
    if (auto id = family_id(name)) {
      if (const Face* f = best_face(*id, weight, italic)) return f;
    }
  }
  return nullptr;
}

}  // namespace sys::font_collection
