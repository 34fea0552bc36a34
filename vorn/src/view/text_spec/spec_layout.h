#pragma once
// An element's text laid out by the window's text engine. The engine takes plain layout requests
// and knows nothing of element records; this is where a record becomes one.
#include <cstdint>
#include <optional>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::el::text_spec {

// An element's text at a width: the record's own stored shape key when it was made for this
// scale; secure text stays out of the caches.
text::SharedLayout layout_for_spec(text::TextSystem& text, const TextSpec& spec, std::optional<float> width,
                                   uint8_t alignment, float scale);

}  // namespace vorn::el::text_spec
