/*
 * Keeps font faces grouped by family name and answers which face suits a name, weight, slant and
 * character. Faces come in two ways: a blob is opened with FreeType at once, while a file with a
 * readable catalogue yields faces without handles, which load() opens when a query first picks
 * them. Both ways end in add_face, which ties faces_, families_ and by_name_ together by index.
 * Queries run from choose_face to load and repeat when a face turns out broken. The const queries
 * still write to the lazy files, the coverage cache and the faces themselves.
 */
#include "sys/font_collection/font_collection.h"

#include <hb-ft.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include FT_TRUETYPE_TABLES_H

#include "sys/font_collection/face_handles.h"
#include "sys/font_collection/font_file.h"
#include "sys/font_collection/font_tables.h"
#include "sys/font_collection/strikes.h"

namespace sys::font_collection {

// Counting starts at 1, so the 0 that a new Face carries is not handed out as an id. Relaxed order
// is enough because callers need distinct numbers, not ordering between threads.
uint64_t next_blob_id() {
  static std::atomic<uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// Several faces of one file usually share a family, so the raw list repeats ids: {3, 1, 3} becomes
// {1, 3}. unique only drops neighbours, hence the sort first.
std::vector<FamilyId> sorted_unique(std::vector<FamilyId> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

// Shaping fonts refer to the HarfBuzz face, which holds its own reference to the FreeType face, so
// release runs from the dependent objects down. The font bytes must still be alive here; Face
// declares data before handles, so its destructor frees handles first.
FaceHandles::~FaceHandles() {
  for (auto& [key, font] : fonts) hb_font_destroy(font);
  if (hb) hb_face_destroy(hb);
  if (ft) FT_Done_Face(ft);
}

// Defaulted here and not in the header, because unique_ptr needs the full FaceHandles type to
// delete it and the header only declares that type.
Face::Face() = default;
Face::~Face() = default;
Face::Face(Face&&) noexcept = default;
Face& Face::operator=(Face&&) noexcept = default;

// Returns a copy of the table. The result is also empty while the face is not loaded, so emptiness
// alone does not prove the font lacks the table.
std::vector<uint8_t> Face::table(uint32_t tag) const {
  if (!handles || !handles->ft) return {};
  FT_ULong length = 0;
  // With a null buffer and a length of 0 FreeType only reports the table's size; the second call
  // then fills a buffer of that size.
  if (FT_Load_Sfnt_Table(handles->ft, tag, 0, nullptr, &length) != 0 || length == 0) return {};
  std::vector<uint8_t> out(length);
  if (FT_Load_Sfnt_Table(handles->ft, tag, 0, out.data(), &length) != 0) return {};
  return out;
}

// Glyph 0 is the missing-glyph box, so index 0 means the character is not mapped. A face that is
// not loaded answers false, which is why best_face_covering loads it first.
bool Face::covers(uint32_t code_point) const {
  return handles && handles->ft && FT_Get_Char_Index(handles->ft, code_point) != 0;
}

// Reads the advance at the strike's own size once, caches it, and scales it for each request. The
// test is written as !(px > 0) so that NaN is turned away along with zero and negative sizes.
std::optional<float> Face::strike_advance(uint32_t glyph, float px) const {
  if (!bitmap_only || !handles || !handles->ft || !(px > 0)) return std::nullopt;
  FT_Face ft = handles->ft;
  // The same strike the colour rasteriser draws from, so the advance matches the image.
  const int best = nearest_strike(ft, px);
  if (best < 0) return std::nullopt;
  // y_ppem is in 26.6 fixed point, as is horiAdvance below, so dividing by 64 gives pixels.
  const float ppem = float(ft->available_sizes[best].y_ppem) / 64;
  if (!(ppem > 0)) return std::nullopt;
  // The strike fills the upper 32 bits and the glyph the lower: strike 2, glyph 5 gives
  // 0x200000005. px is left out, since the cached value does not depend on it.
  const uint64_t key = (uint64_t(uint32_t(best)) << 32) | glyph;
  auto it = handles->strike_advances.find(key);
  if (it == handles->strike_advances.end()) {
    float advance = 0;
    // Selecting a strike changes the active size of the shared FT_Face. A failure leaves advance
    // at 0, and that 0 is cached too, so a glyph without metrics is not tried again.
    if (FT_Select_Size(ft, best) == 0 && FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR | FT_LOAD_BITMAP_METRICS_ONLY) == 0)
      advance = float(ft->glyph->metrics.horiAdvance) / 64;
    it = handles->strike_advances.emplace(key, advance).first;
  }
  if (!(it->second > 0)) return std::nullopt;  // no strike metrics: the font's own advance stays
  // An advance of 136 pixels in a 128 ppem strike, asked for at 16 px, gives 136 * 16 / 128 = 17.
  return it->second * px / ppem;
}

// Owns the FreeType library that the faces are opened from. ft can be null if initialisation
// fails, so register_blob and load test it before opening anything.
struct FontCollection::Library {
  FT_Library ft = nullptr;
  Library() { FT_Init_FreeType(&ft); }
  ~Library() { FT_Done_FreeType(ft); }
};

FontCollection::FontCollection() : library_(std::make_unique<Library>()) {}

FontCollection::~FontCollection() {
  // library_ is declared last and would be destroyed before faces_, leaving FT_Done_Face to run on
  // faces whose library is gone.
  faces_.clear();  // faces hold FreeType objects of the library
}

// Opens each face right away, so these faces have handles from the start and keep the default
// file_slot that marks them as not lazy. A face that fails to open or lacks a name or metrics is
// skipped without stopping the others.
std::vector<FamilyId> FontCollection::register_blob(FontBytes bytes, std::string path) {
  std::vector<FamilyId> out;
  if (!bytes || bytes->empty() || !library_->ft) return out;
  uint64_t blob = next_blob_id();
  FT_Face probe = nullptr;
  // A negative face index asks FreeType only to recognise the data and report how many faces it
  // holds.
  if (FT_New_Memory_Face(library_->ft, bytes->data(), FT_Long(bytes->size()), -1, &probe) != 0) return out;
  FT_Long count = probe->num_faces;
  FT_Done_Face(probe);
  for (FT_Long i = 0; i < count && i < 256; ++i) {
    FT_Face ft = nullptr;
    if (FT_New_Memory_Face(library_->ft, bytes->data(), FT_Long(bytes->size()), i, &ft) != 0) continue;
    auto face = std::make_unique<Face>();
    face->handles = std::make_unique<FaceHandles>();
    // From here the handles own ft, so the continue statements below release it along with the
    // face.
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
    face->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;  // unless 'OS/2' says otherwise
    face->weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    // The weight and slant set just above are inputs as well: classify_face overwrites them only
    // when the tables supply values.
    classify_face(face->table(tag("OS/2")), face->table(tag("fvar")), face->weight, face->italic, face->serif,
                  face->variable_weight, face->weight_min, face->weight_max);
    face->handles->hb = hb_ft_face_create_referenced(ft);
    out.push_back(add_face(std::move(face)));
  }
  return sorted_unique(std::move(out));
}

// faces_ and families_ only grow while the collection lives, so a position in them serves as a
// lasting id. Names are matched exactly as spelled.
FamilyId FontCollection::add_face(std::unique_ptr<Face> face) {
  FamilyId id;
  if (auto it = by_name_.find(face->family); it != by_name_.end()) {
    id = it->second;
  } else {
    id = FamilyId(families_.size());
    families_.push_back({face->family, {}});
    by_name_.emplace(face->family, id);
  }
  face->family_id = id;
  // Must run before the push below, while faces_.size() is still the index the new face will get.
  families_[id].faces.push_back(faces_.size());
  faces_.push_back(std::move(face));
  return id;
}

// An absent catalogue sends the file through register_blob, whereas a catalogue that is present
// but empty means no face was usable, and nothing is registered.
std::vector<FamilyId> FontCollection::register_file(const std::string& path) {
  auto catalogue = read_catalogue(path);
  if (!catalogue) {
    FontBytes bytes = read_whole_file(path);
    return bytes ? register_blob(std::move(bytes), path) : std::vector<FamilyId>{};
  }
  std::vector<FamilyId> out;
  if (catalogue->empty()) return out;
  const uint64_t blob = next_blob_id();
  const uint32_t slot = uint32_t(lazy_files_.size());
  // One record serves all faces of the file, so they share a single read and a single copy of the
  // bytes.
  lazy_files_.push_back({path, nullptr, false});
  for (CatalogueFace& entry : *catalogue) {
    auto face = std::make_unique<Face>();
    face->blob_id = blob;
    face->index = entry.index;
    face->path = path;
    face->family = std::move(entry.family);
    face->weight = entry.weight;
    face->italic = entry.italic;
    face->serif = entry.serif;
    face->variable_weight = entry.variable_weight;
    face->weight_min = entry.weight_min;
    face->weight_max = entry.weight_max;
    face->units_per_em = entry.units_per_em;
    face->color = entry.color;
    face->bitmap_only = entry.bitmap_only;
    face->file_slot = slot;
    out.push_back(add_face(std::move(face)));
  }
  return sorted_unique(std::move(out));
}

void FontCollection::load_files(std::span<const std::string> paths) {
  for (const std::string& path : paths) register_file(path);
}

// Opens a catalogued face on first use; later calls return at once. Weight, family and metrics
// stay as the catalogue gave them.
bool FontCollection::load(Face& face) const {
  if (face.handles) return true;
  if (face.failed || face.file_slot >= lazy_files_.size() || !library_->ft) return false;
  LazyFile& file = lazy_files_[face.file_slot];
  if (!file.bytes && !file.failed) {
    file.bytes = read_whole_file(file.path);
    // Remembered per file, so sibling faces do not try to read a bad file again.
    file.failed = !file.bytes;
  }
  FT_Face ft = nullptr;
  if (!file.bytes || FT_New_Memory_Face(library_->ft, file.bytes->data(), FT_Long(file.bytes->size()),
                                        FT_Long(face.index), &ft) != 0) {
    face.failed = true;  // changed or vanished since the walk: passed over from now on
    return false;
  }
  face.handles = std::make_unique<FaceHandles>();
  face.handles->ft = ft;
  face.handles->hb = hb_ft_face_create_referenced(ft);
  face.data = file.bytes;
  // The font reader has the last word on what the table directory suggested.
  face.color = FT_HAS_COLOR(ft);
  face.bitmap_only = !FT_IS_SCALABLE(ft) && ft->num_fixed_sizes > 0;
  return true;
}

size_t FontCollection::files_read() const {
  return size_t(std::count_if(lazy_files_.begin(), lazy_files_.end(), [](const LazyFile& f) { return f.bytes != nullptr; }));
}

// i must be below face_count(). A failed load is not reported here, and the face then comes back
// without handles.
const Face& FontCollection::face(size_t i) const {
  load(*faces_[i]);
  return *faces_[i];
}

std::optional<FamilyId> FontCollection::family_id(std::string_view name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

// The view points into families_, so it should not be kept across a registration that may add a
// family.
std::optional<std::string_view> FontCollection::family_name(FamilyId id) const {
  if (id >= families_.size()) return std::nullopt;
  return std::string_view(families_[id].name);
}

std::vector<FamilyId> FontCollection::family_ids() const {
  std::vector<FamilyId> out(families_.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = FamilyId(i);
  return out;
}

// Joins script and locale so that different spellings meet in one key: "Hani" with "zh_tw" gives
// "Hani:zh-TW". The script is copied unchanged. fallbacks() looks its key up as given, so callers
// should build it here.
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

// Adds behind what the key already has, so earlier calls keep priority; duplicates are kept.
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
  for (;;) {
    const size_t index = choose_face(family, weight, italic);
    if (index == SIZE_MAX) return nullptr;
    // load marks a face whose file or font data does not open, and choose_face then leaves it out
    // on the next round.
    if (load(*faces_[index])) return faces_[index].get();
  }
}

// Only the best match for weight and slant is asked about cp; other faces of the family are not
// tried when it lacks the character.
const Face* FontCollection::best_face_covering(FamilyId family, float weight, bool italic, uint32_t cp) const {
  if (family >= families_.size()) return nullptr;
  for (;;) {
    const size_t index = choose_face(family, weight, italic);
    if (index == SIZE_MAX) return nullptr;
    Face& face = *faces_[index];
    if (!face.loaded() && !may_cover(index, cp)) return nullptr;
    if (!load(face)) continue;
    return face.covers(cp) ? &face : nullptr;
  }
}

// Faces from register_blob have no lazy file and answer true. An absent result is cached as well,
// so an unreadable character map is not parsed again.
bool FontCollection::may_cover(size_t face_index, uint32_t cp) const {
  const Face& face = *faces_[face_index];
  if (face.file_slot >= lazy_files_.size()) return true;
  auto it = coverage_.find(face_index);
  if (it == coverage_.end()) it = coverage_.emplace(face_index, read_char_ranges(face.path, face.index)).first;
  if (!it->second) return true;
  const auto& ranges = *it->second;
  // Finds the first range starting after cp, so only the one before it can hold cp. With 0x20-0x7E
  // and 0xA0-0xFF, 0x80 lands before the second range, and the first ends too early: false.
  auto after = std::upper_bound(ranges.begin(), ranges.end(), cp,
                                [](uint32_t c, const std::pair<uint32_t, uint32_t>& r) { return c < r.first; });
  return after != ranges.begin() && cp <= std::prev(after)->second;
}

// The lowest score wins, and on a tie the face registered first. The steps of 100000 and 1000 make
// slant outweigh side, and side outweigh distance, for ordinary weights up to 1000.
size_t FontCollection::choose_face(FamilyId family, float weight, bool italic) const {
  size_t best = SIZE_MAX;
  float best_score = 0;
  for (size_t index : families_[family].faces) {
    const Face& f = *faces_[index];
    if (f.failed) continue;
    float distance = 0;
    if (weight < f.weight_min) distance = f.weight_min - weight;
    if (weight > f.weight_max) distance = weight - f.weight_max;
    // Lighter-than-asked faces rank behind heavier ones above 500, as CSS matching does.
    bool wrong_side = (weight > 500) ? (f.weight_max < weight) : (f.weight_min > weight);
    // Asked for 600, an upright 500 scores 1000 + 100 = 1100 and an upright 900 scores 300, so 900
    // wins. A variable face whose range includes the weight scores 0.
    float score = (f.italic != italic ? 100000.0f : 0.0f) + (wrong_side ? 1000.0f : 0.0f) + distance;
    if (best == SIZE_MAX || score < best_score) {
      best = index;
      best_score = score;
    }
  }
  return best;
}

// A known family with no loadable face is passed over like an unknown one, and the next name is
// tried.
const Face* FontCollection::query(std::span<const std::string> families, float weight, bool italic) const {
  for (const std::string& name : families) {
    if (auto id = family_id(name)) {
      if (const Face* f = best_face(*id, weight, italic)) return f;
    }
  }
  return nullptr;
}

}  // namespace sys::font_collection
