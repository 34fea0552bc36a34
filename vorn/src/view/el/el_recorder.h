#pragma once
// A recorder element in the tree: a box (role "recorder") whose "level" child follows the
// recorder's normalised input level with its opacity, from whatever thread records, without a
// rebuild of the view. The element is the model's handle (recorder/alsa/recorder_element.h).
#include "vorn/src/view/el/el.h"
#include "vorn/src/media/recorder_alsa/recorder_element.h"

namespace vorn::el {

El recorder(const recorder::Element& element);

}  // namespace vorn::el
