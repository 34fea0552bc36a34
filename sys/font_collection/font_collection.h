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
// A font file's bytes: owned, or a read-only mapping of the file, so that a system collection
// of tens of megabytes is paged in as its glyphs are read instead of copied whole.
class FontData {
 public:
  explicit FontData(std::vector<uint8_t> bytes) : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()) {}
  // Takes a mapping made by mmap; it is unmapped with this object.
  static std::shared_ptr<const FontData> adopt_mapping(const uint8_t* mapped, size_t size);
  ~FontData();
  FontData(const FontData&) = delete;
  FontData& operator=(const FontData&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  FontData() = default;
  std::vector<uint8_t> owned_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};
using FontBytes = std::shared_ptr<const FontData>;

// Bytes held in memory (built, embedded or read) as font bytes.
inline FontBytes font_bytes(std::vector<uint8_t> bytes) { return std::make_shared<const FontData>(std::move(bytes)); }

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
  bool serif = false;            // its 'OS/2' classes it as a face with serifs
  bool variable_weight = false;  // has a 'wght' axis
  bool color = false;            // has colour glyphs (layers or bitmap strikes)
  bool bitmap_only = false;      // bitmap strikes and no outlines: the reader cannot scale it
  float weight_min = 400, weight_max = 400;
  uint16_t units_per_em = 1000;
  // Null until the face is loaded: faces registered from a file's catalogue are loaded when
  // the collection first hands them out.
  std::unique_ptr<FaceHandles> handles;
  uint32_t file_slot = UINT32_MAX;  // the collection's record of the file read on first need
  bool failed = false;              // loading was tried and the file or face did not load

  Face();
  ~Face();
  Face(Face&&) noexcept;
  Face& operator=(Face&&) noexcept;

  // The raw bytes of a table, empty when the face has none.
  bool loaded() const { return handles != nullptr; }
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
  // Registers each file's faces from its catalogue and returns the families they belong to
  // (ascending); a file's bytes are read when one of its faces is first handed out. Files the
  // catalogue reader does not understand are read and registered whole at once; unreadable
  // files register nothing.
  std::vector<FamilyId> register_file(const std::string& path);
  void load_files(std::span<const std::string> paths);

  std::optional<FamilyId> family_id(std::string_view name) const;
  std::optional<std::string_view> family_name(FamilyId id) const;
  std::vector<FamilyId> family_ids() const;

  // Fallback keys: the script alone, or the script with a canonical locale ("zh-TW").
  static std::string fallback_key(std::string_view script, std::optional<std::string_view> locale);
  void append_fallbacks(const std::string& key, std::span<const FamilyId> families);
  std::span<const FamilyId> fallbacks(std::string_view key) const;

  // The face of a family closest to a weight and slant (italic first, then weight distance),
  // loaded; a face that fails to load is passed over.
  const Face* best_face(FamilyId family, float weight, bool italic) const;
  // The family's best face for the weight and slant when it has a glyph for `cp`, else null:
  // what `best_face` then `covers` answer, except that a face not loaded yet is first asked
  // through its file's character map, so a family without the character is never read.
  const Face* best_face_covering(FamilyId family, float weight, bool italic, uint32_t cp) const;
  // First family of the list the collection knows, and its best face.
  const Face* query(std::span<const std::string> families, float weight, bool italic) const;

  size_t face_count() const { return faces_.size(); }
  // How many files registered from their catalogue have been read so far.
  size_t files_read() const;
  // The face, loaded first when it was registered from a catalogue (check `loaded`).
  const Face& face(size_t i) const;

 private:
  struct Family {
    std::string name;
    std::vector<size_t> faces;
  };
  // Opens a face's FreeType and HarfBuzz objects over its file's bytes; false when it cannot.
  bool load(Face& face) const;
  // Index of the family's best face not known to fail, SIZE_MAX when none is left.
  size_t choose_face(FamilyId family, float weight, bool italic) const;
  // False only when the face's character map surely lacks `cp` (read once per face).
  bool may_cover(size_t face_index, uint32_t cp) const;
  // Adds a face to its family (made when new) and returns the family.
  FamilyId add_face(std::unique_ptr<Face> face);

  // A file registered from its catalogue; its bytes are read once, for its first face needed.
  struct LazyFile {
    std::string path;
    FontBytes bytes;
    bool failed = false;
  };
  // Faces and files loaded on demand change behind const queries: they are caches of the disk.
  mutable std::vector<LazyFile> lazy_files_;
  // Character ranges of faces not loaded yet, by face index; absent ranges mean unknown.
  mutable vorn::FxHashMap<size_t, std::optional<std::vector<std::pair<uint32_t, uint32_t>>>> coverage_;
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
