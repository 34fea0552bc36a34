// Keeping a text input's text record in line with its document: pills, styled runs, strikes,
// links and line blocks.
#include "vorn/src/el/el.h"

namespace vorn::el {

// The text record does not hold pills, strikes, links or blocks yet; until the text attributes
// bring them, a text input shows its document's display text unstyled and these leave it as is.
El El::sync_input_pills() && { return std::move(*this); }

El El::sync_input_rich() && { return std::move(*this); }

}  // namespace vorn::el
