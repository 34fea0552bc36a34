// Feeds arbitrary bytes to every table reader and to the collection, which must neither crash
// nor read outside the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sys/font_collection/font_collection.h"
#include "sys/font_collection/font_tables.h"

using namespace sys::font_collection;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes bytes(data, size);
  (void)read_units_per_em(bytes);
  (void)read_os2(bytes);
  (void)read_family_name(bytes);
  (void)read_fvar(bytes);
  (void)read_trak(bytes);
  static FontCollection* collection = new FontCollection();
  if (collection->face_count() > 64) {
    delete collection;
    collection = new FontCollection();
  }
  auto copy = font_bytes(std::vector<uint8_t>(data, data + size));
  for (FamilyId id : collection->register_blob(copy)) {
    if (const Face* face = collection->best_face(id, 400, false)) {
      (void)read_trak(face->table(tag("trak")));
      (void)face->covers('a');
    }
  }
  return 0;
}
