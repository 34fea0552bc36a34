#pragma once
// The text of a node that leaves the tree but is still drawn while its exit runs: it must be safe
// to show and must no longer react to the model. An input loses its handlers, its focus and its
// input-method composition; a secret that was shown in clear is hidden again before the first
// exit frame.
#include "vorn/src/engine/runtime/types.h"

namespace vorn::text { class TextSystem; }

namespace vorn::runtime::exiting_text {

// Prepares `node`'s text for its exit. `text` may be null (no text system: layouts stay as they
// are); `scale` is the pixel scale.
void prepare(types::Node& node, text::TextSystem* text, float scale);

}  // namespace vorn::runtime::exiting_text
