/*
 * Reads font files at two depths: whole, as a mapping for the font reader, or just the few tables
 * needed to list faces and their characters. Both table readers go from face_offsets to
 * face_tables to read_table, taking small ranges with pread. An absent result means this code
 * cannot tell and the caller should let the font reader decide; an empty catalogue is a definite
 * answer. classify_face is shared with the full registration path, so both derive weight and slant
 * from the same tables.
 */
#include "sys/font_collection/font_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sys/font_collection/font_tables.h"

namespace sys::font_collection {

namespace {

// An open file descriptor closed on scope exit.
struct File {
  // Stays negative when open fails; the functions below check it before reading.
  int fd = -1;
  explicit File(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd >= 0) ::close(fd);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Exactly `size` bytes at `offset`, or nothing.
  bool read_at(uint64_t offset, size_t size, uint8_t* out) const {
    // pread may return fewer bytes than asked, so the loop continues until all have arrived. End
    // of file and errors both count as failure, so a truncated file never yields a partly filled
    // result.
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd, out + done, size - done, off_t(offset + done));
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
  std::vector<uint8_t> read_range(uint64_t offset, size_t size) const {
    // The result is empty both on failure and when size is 0, so a caller that must tell these
    // apart compares sizes.
    std::vector<uint8_t> out(size);
    if (!read_at(offset, size, out.data())) out.clear();
    return out;
  }
};

// Tables are read only when this small: a catalogue never reads glyph data.
constexpr uint32_t kMaxCatalogueTable = 1 << 20;
// These limits bound what a damaged header can make the reader allocate: 512 records of 16 bytes
// are 8 KiB. The face limit equals the one in register_blob.
constexpr uint32_t kMaxTables = 512;
constexpr uint32_t kMaxFaces = 256;

// One entry of a face's table directory. offset counts from the start of the file, also inside a
// collection.
struct TableRecord {
  uint32_t tag = 0, offset = 0, length = 0;
};

}  // namespace

// Takes ownership, so the caller must not unmap the memory, and size must be the mapped length
// because the destructor passes it to munmap. The default constructor is private, which rules out
// make_shared.
std::shared_ptr<const FontData> FontData::adopt_mapping(const uint8_t* mapped, size_t size) {
  std::shared_ptr<FontData> data(new FontData());
  data->data_ = mapped;
  data->size_ = size;
  data->mapped_ = true;
  return data;
}

// Only adopted mappings need releasing by hand; owned bytes go with the vector.
FontData::~FontData() {
  if (mapped_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

// Returns null for anything but a regular file with content. Directories and pipes are turned
// away, and so are empty files, which mmap cannot map.
FontBytes read_whole_file(const std::string& path) {
  File file(path);
  if (file.fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
  // Mapped, not copied: the mapping outlives the descriptor, and only the pages the reader and
  // shaper touch are ever read.
  const size_t size = size_t(st.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
  // Some file systems cannot map files, so the bytes are then copied into memory instead.
  if (mapped == MAP_FAILED) {
    std::vector<uint8_t> bytes(size);
    if (!file.read_at(0, bytes.size(), bytes.data())) return nullptr;
    return font_bytes(std::move(bytes));
  }
  return FontData::adopt_mapping(static_cast<const uint8_t*>(mapped), size);
}

// weight, italic and serif keep the caller's values when 'OS/2' cannot be read. The return value
// reports only on that table; the variable weight results are filled in either way.
bool classify_face(std::span<const uint8_t> os2, std::span<const uint8_t> fvar, uint16_t& weight, bool& italic,
                   bool& serif, bool& variable_weight, float& weight_min, float& weight_max) {
  auto style = read_os2(os2);
  if (style) {
    weight = style->weight;
    italic = style->italic;
    serif = style->serif;
  }
  variable_weight = false;
  if (auto axes = read_fvar(fvar)) {
    for (const Axis& axis : axes->axes) {
      if (axis.tag == tag("wght")) {
        variable_weight = true;
        weight_min = axis.minimum;
        weight_max = axis.maximum;
        // A weight axis replaces the 'OS/2' weight with its default: 100 to 900 with default 400
        // gives weight 400 and that range. Clamping comes first because converting an out-of-range
        // float to uint16_t is undefined.
        weight = uint16_t(std::clamp(axis.default_value, 1.0f, 1000.0f));
      }
    }
  }
  // A static face gets a range of one point, such as 700 to 700, so choose_face can measure
  // distance the same way for both kinds.
  if (!variable_weight) weight_min = weight_max = weight;
  return style.has_value();
}

namespace {

// Where each face's table directory starts: one face for a plain file, several for a
// collection; absent for files of any other kind.
std::optional<std::vector<uint32_t>> face_offsets(const File& file) {
  // Twelve bytes cover both layouts: the signature at 0 in either, and the face count at 8 in a
  // collection. Both reads below therefore lie inside the buffer.
  uint8_t head[12];
  if (!file.read_at(0, sizeof head, head)) return std::nullopt;
  Reader header(head);
  const uint32_t signature = *header.u32(0);
  if (signature == 0x00010000u || signature == tag("OTTO") || signature == tag("true"))
    return std::vector<uint32_t>{0};
  if (signature != tag("ttcf")) return std::nullopt;  // compressed or unknown: read whole
  const uint32_t count = *header.u32(8);
  if (count == 0 || count > kMaxFaces) return std::nullopt;
  std::vector<uint8_t> list = file.read_range(12, size_t(count) * 4);
  if (list.empty()) return std::nullopt;
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(*Reader(list).u32(size_t(i) * 4));
  return out;
}

// The directory has a 12-byte header, with the table count at 4, followed by 16-byte records: tag,
// checksum, offset, length. The checksum is not read.
std::optional<std::vector<TableRecord>> face_tables(const File& file, uint32_t offset) {
  uint8_t directory[12];
  if (!file.read_at(offset, sizeof directory, directory)) return std::nullopt;
  const uint16_t table_count = *Reader(directory).u16(4);
  if (table_count > kMaxTables) return std::nullopt;
  std::vector<uint8_t> records = file.read_range(uint64_t(offset) + 12, size_t(table_count) * 16);
  // Sizes are compared, not emptiness, because a count of zero correctly gives no records.
  if (records.size() != size_t(table_count) * 16) return std::nullopt;
  std::vector<TableRecord> tables;
  Reader r(records);
  for (uint16_t t = 0; t < table_count; ++t)
    tables.push_back({*r.u32(size_t(t) * 16), *r.u32(size_t(t) * 16 + 8), *r.u32(size_t(t) * 16 + 12)});
  return tables;
}

// A table above the limit is treated like a missing one, and so is one whose range runs past the
// end of the file.
std::vector<uint8_t> read_table(const File& file, const std::vector<TableRecord>& tables, uint32_t name,
                                uint32_t limit) {
  for (const TableRecord& t : tables) {
    if (t.tag == name && t.length <= limit) return file.read_range(t.offset, t.length);
  }
  return {};
}

// Looks only at the directory, so it costs no read and says nothing about whether the table's
// content is usable.
bool has_table(const std::vector<TableRecord>& tables, const char (&name)[5]) {
  return std::any_of(tables.begin(), tables.end(), [&](const TableRecord& t) { return t.tag == tag(name); });
}

}  // namespace

// One face with an unreadable directory or 'OS/2' table makes the whole catalogue absent, so the
// file goes to the full reader instead of being registered in part.
std::optional<std::vector<CatalogueFace>> read_catalogue(const std::string& path) {
  File file(path);
  if (file.fd < 0) return std::nullopt;
  auto offsets = face_offsets(file);
  if (!offsets) return std::nullopt;
  std::vector<CatalogueFace> out;
  for (uint32_t index = 0; index < offsets->size(); ++index) {
    auto tables = face_tables(file, (*offsets)[index]);
    if (!tables) return std::nullopt;
    auto table = [&](const char (&name)[5]) { return read_table(file, *tables, tag(name), kMaxCatalogueTable); };
    CatalogueFace face;
    face.index = index;
    auto family = read_family_name(table("name"));
    // Unnamed faces are dropped as in register_blob, but index still counts them: if the second of
    // three has no name, the entries carry 0 and 2, which is what FreeType expects when opening
    // them.
    if (!family || family->empty()) continue;
    face.family = std::move(*family);
    auto upem = read_units_per_em(table("head"));
    if (!upem) continue;
    face.units_per_em = *upem;
    if (!classify_face(table("OS/2"), table("fvar"), face.weight, face.italic, face.serif, face.variable_weight,
                       face.weight_min, face.weight_max))
      return std::nullopt;  // the font reader's own style flags stand in then
    const auto& t = *tables;
    // 'COLR' layers take their colours from 'CPAL', so they count only when both are present.
    // load() later replaces this guess and the next one with FreeType's answer.
    face.color = (has_table(t, "COLR") && has_table(t, "CPAL")) || has_table(t, "sbix") || has_table(t, "CBDT") ||
                 has_table(t, "SVG ");
    const bool outlines = has_table(t, "glyf") || has_table(t, "CFF ") || has_table(t, "CFF2");
    face.bitmap_only = !outlines && (has_table(t, "CBLC") || has_table(t, "EBLC") || has_table(t, "sbix"));
    out.push_back(std::move(face));
  }
  return out;
}

// Collects the ranges of all Unicode subtables together. They may be too wide, since a format 4
// segment can contain characters mapped to glyph 0, so a hit only means the face is worth loading
// and covers() settles it.
std::optional<std::vector<CharRange>> read_char_ranges(const std::string& path, uint32_t face_index) {
  File file(path);
  if (file.fd < 0) return std::nullopt;
  auto offsets = face_offsets(file);
  if (!offsets || face_index >= offsets->size()) return std::nullopt;
  auto tables = face_tables(file, (*offsets)[face_index]);
  if (!tables) return std::nullopt;
  // Character maps of large fonts can exceed the catalogue's 1 MiB limit, so this read allows 16
  // MiB. An empty result fails the count check below and is reported as unknown.
  const std::vector<uint8_t> cmap = read_table(file, *tables, tag("cmap"), 1u << 24);
  Reader r(cmap);
  auto count = r.u16(2);
  if (!count) return std::nullopt;
  std::vector<CharRange> out;
  bool any = false;
  for (uint16_t i = 0; i < *count; ++i) {
    // Encoding records are 8 bytes each from offset 4: platform, encoding, then the subtable's
    // offset from the start of 'cmap'.
    auto platform = r.u16(4 + size_t(i) * 8), encoding = r.u16(6 + size_t(i) * 8);
    auto offset = r.u32(8 + size_t(i) * 8);
    if (!platform || !encoding || !offset) return std::nullopt;
    const bool unicode = *platform == 0 || (*platform == 3 && (*encoding == 1 || *encoding == 10));
    if (!unicode) continue;
    auto format = r.u16(*offset);
    if (!format) return std::nullopt;
    if (*format == 14) continue;  // variation sequences, not a map of characters
    if (*format == 4) {
      auto seg_x2 = r.u16(size_t(*offset) + 6);
      if (!seg_x2) return std::nullopt;
      for (size_t k = 0; k < *seg_x2 / 2; ++k) {
        // All end codes come first, then 2 bytes of padding, then all start codes. With four
        // segments seg_x2 is 8, so ends start at 14 and starts at 16 + 8 = 24.
        auto end = r.u16(size_t(*offset) + 14 + 2 * k), start = r.u16(size_t(*offset) + 16 + *seg_x2 + 2 * k);
        if (!end || !start) return std::nullopt;
        // A segment starting at 0xFFFF is the terminator the format requires, not a real
        // character.
        if (*start <= *end && *start != 0xFFFF) out.push_back({*start, *end});
      }
    } else if (*format == 12 || *format == 13) {
      auto groups = r.u32(size_t(*offset) + 12);
      // Checking the whole group array here lets the loop read each start and end without testing
      // them, and stops a huge count before any work is done.
      if (!groups || !r.has(size_t(*offset) + 16, size_t(*groups) * 12)) return std::nullopt;
      for (size_t k = 0; k < *groups; ++k) {
        const size_t at = size_t(*offset) + 16 + k * 12;
        auto start = r.u32(at), end = r.u32(at + 4);
        if (*start <= *end) out.push_back({*start, *end});
      }
    } else {
      return std::nullopt;  // a rarer format: the font reader answers
    }
    any = true;
  }
  // Without a Unicode subtable the answer is unknown, not "no characters", so may_cover lets the
  // face be loaded.
  if (!any) return std::nullopt;
  // Sorted and merged, so one binary search answers.
  std::sort(out.begin(), out.end());
  // may_cover looks only at the last range starting at or before a character. If 0x20-0xFF and
  // 0x41-0x5A stayed separate, 0x61 would be checked against the second and wrongly missed.
  std::vector<CharRange> merged;
  for (const CharRange& range : out) {
    if (!merged.empty() && range.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, range.second);
    else merged.push_back(range);
  }
  return merged;
}

}  // namespace sys::font_collection
