/*
 * Keeps the chosen pair in a thread-local record that needs no lock; the first choice counts as a
 * change, taking version from 0 to 1.
 */
#include "vorn/src/text/engine/families.h"

namespace vorn::text::families {

Chosen& chosen() {
  thread_local Chosen record;
  return record;
}

void choose_families(const std::string& sans, const std::string& mono) {
  Chosen& c = chosen();
  if (c.chosen && c.chosen->first == sans && c.chosen->second == mono) return;
  c.chosen = std::make_pair(sans, mono);
  c.version += 1;
}

}  // namespace vorn::text::families
