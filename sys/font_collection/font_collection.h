#pragma once
// The system font collection: every registered font face grouped into families, family lookup
// by name, first-available queries over a family stack, and fallback lists keyed by script and
// locale. Font bytes are untrusted; a file that cannot be read registers nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/fx_hash.h"

namespace sys::font_collection {

using FamilyId = uint32_t;
using FontBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct FaceHandles;  // the font reader's and shaper's objects, see face_handles.h

// One face of one font file.
struct Face {
  FontBytes data;
  uint64_t blob_id = 0;   // unique per loaded file within the process
  uint32_t index = 0;     // face index inside the file
  std::string path;       // empty for embedded fonts
  std::string family;
  FamilyId family_id = 0;
  uint16_t weight = 400;
  bool italic = false;
  bool variable_weight = false;  // has a 'wght' axis
  bool color = false;            // has colour glyphs (layers or bitmap strikes)
  bool bitmap_only = false;      // bitmap strikes and no outlines: the reader cannot scale it
  float weight_min = 400, weight_max = 400;
  uint16_t units_per_em = 1000;
  std::unique_ptr<FaceHandles> handles;

  Face();
  ~Face();
  Face(Face&&) noexcept;
  Face& operator=(Face&&) noexcept;

  // The raw bytes of a table, empty when the face has none.
  std::vector<uint8_t> table(uint32_t tag) const;
  bool covers(uint32_t code_point) const;
  // For a bitmap-only face: a glyph's advance at `px` pixels per em, taken from the strike
  // nearest above `px` (else the largest) and scaled to `px`. Absent for other faces.
  std::optional<float> strike_advance(uint32_t glyph, float px) const;
};

class FontCollection {
 public:
  FontCollection();
  ~FontCollection();
  FontCollection(const FontCollection&) = delete;
  FontCollection& operator=(const FontCollection&) = delete;

  // Registers every face of a font file held in memory. Returns the ids of the families the
  // faces belong to (new or existing), ascending.
  std::vector<FamilyId> register_blob(FontBytes bytes, std::string path = {});
  // Reads and registers each file; unreadable files are skipped.
  void load_files(std::span<const std::string> paths);

  std::optional<FamilyId> family_id(std::string_view name) const;
  std::optional<std::string_view> family_name(FamilyId id) const;
  std::vector<FamilyId> family_ids() const;

  // Fallback keys: the script alone, or the script with a canonical locale ("zh-TW").
  static std::string fallback_key(std::string_view script, std::optional<std::string_view> locale);
  void append_fallbacks(const std::string& key, std::span<const FamilyId> families);
  std::span<const FamilyId> fallbacks(std::string_view key) const;

  // The face of a family closest to a weight and slant (italic first, then weight distance).
  const Face* best_face(FamilyId family, float weight, bool italic) const;
  // First family of the list the collection knows, and its best face.
  const Face* query(std::span<const std::string> families, float weight, bool italic) const;

  size_t face_count() const { return faces_.size(); }
  const Face& face(size_t i) const { return *faces_[i]; }

 private:
  struct Family {
    std::string name;
    std::vector<size_t> faces;
  };
  std::vector<std::unique_ptr<Face>> faces_;
  std::vector<Family> families_;
  vorn::FxHashMap<std::string, FamilyId> by_name_;
  vorn::FxHashMap<std::string, std::vector<FamilyId>> fallbacks_;
  struct Library;
  std::unique_ptr<Library> library_;
};

// A process-unique id for a newly loaded font file.
uint64_t next_blob_id();

}  // namespace sys::font_collection
