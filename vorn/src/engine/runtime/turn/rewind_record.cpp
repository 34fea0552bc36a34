// The rewind tape's frame: where every named element was drawn this frame and how opaque it
// was. The tape sits behind a lock that tooling shares; it is held only while the frame is
// written, never across a call into the application.
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

void Runtime::record_rewind() {
  if (!motion.tape) return;
  rewind::Rewind::Guard recording = motion.tape->lock();
  if (recording->suspended) return;  // the reader holds the tape still
  recording->begin(clock.now, window.viewport[0], window.viewport[1]);
  // Only a paint that covered the applied list says where its nodes were drawn.
  const size_t n = tree.nodes.size();
  if (drawn.current && n != 0 && drawn.boxes.size() == n && drawn.opacity.size() == n) {
    for (size_t i = 0; i < n; ++i) {
      const types::Node& node = tree.nodes[i];
      const char* trace_name = node.cold->trace_label;
      if (!node.key && !trace_name) continue;
      if (i < drawn.drew.size() && !drawn.drew[i]) continue;  // a missing flag counts as drawn
      recording->sample(node.id, rewind::tape::quantize(drawn.boxes[i], drawn.opacity[i]),
                        {trace_name, node.path, node.key});
    }
  }
  recording->end();
}

}  // namespace vorn::runtime
