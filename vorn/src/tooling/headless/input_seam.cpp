/*
 * Builds the process-wide table of script input entries, whose defaults log every call to the
 * runtime but print their kind only once. The table is handed out by mutable reference, so an
 * entry assigned there serves later calls made through it.
 */
#include "vorn/src/tooling/headless/input_seam.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "vorn/src/runtime/runtime.h"

namespace vorn::tooling::headless {

InputEntry not_delivered(std::string kind) {
  // std::function needs a copyable callable and a once_flag cannot be copied, so the flag is
  // shared: copies of one entry print once between them.
  auto said = std::make_shared<std::once_flag>();
  return [kind = std::move(kind), said](runtime::Runtime& runtime, const Ev& ev, std::array<float, 2> at) {
    runtime.log_event("script " + kind + " at " + std::to_string(ev.t) + " s (" + std::to_string(at[0]) + ", " +
                      std::to_string(at[1]) + ")");
    std::call_once(*said, [&] { std::fprintf(stderr, "vorn: script: %s not delivered yet\n", kind.c_str()); });
  };
}

InputSeams& input_seams() {
  // Matched to the fields of InputSeams by position; all have one type, so a swapped pair would
  // still compile and log the wrong kind.
  static InputSeams table{
      not_delivered("pointer move"),      not_delivered("pointer down"),     not_delivered("pointer up"),
      not_delivered("secondary down"),    not_delivered("secondary up"),     not_delivered("key"),
      not_delivered("key repeat"),        not_delivered("physical key"),     not_delivered("paste"),
      not_delivered("wheel"),             not_delivered("phased wheel"),     not_delivered("fling"),
      not_delivered("magnify"),           not_delivered("rotate"),           not_delivered("smart magnify"),
      not_delivered("file drag"),         not_delivered("file drop"),        not_delivered("file leave"),
      not_delivered("button down"),       not_delivered("button up"),        not_delivered("key up"),
      not_delivered("coded key"),         not_delivered("file-dialog answer"), not_delivered("shortcut"),
  };
  return table;
}

}  // namespace vorn::tooling::headless
