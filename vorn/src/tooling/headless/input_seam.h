#pragma once
// Where scripted input enters the runtime. Pointer, keys, wheel, gestures, paste, files,
// file-dialog answers and shortcut firing reach the runtime through the entries below, one
// per runtime call a script can make. Until the runtime takes such input, an entry logs the
// call in the runtime's event log and says once per kind, on standard error,
// "vorn: script: {kind} not delivered yet".
#include <array>
#include <functional>
#include <string>

#include "vorn/src/tooling/script.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::tooling::headless {

// The runtime, the scripted event, and where it acts in window points.
using InputEntry = std::function<void(runtime::Runtime&, const Ev&, std::array<float, 2>)>;

struct InputSeams {
  InputEntry move_pointer, pointer_down, release_capture, secondary_down, secondary_up;
  InputEntry queue_key, key_repeat, physical_key, paste;
  InputEntry wheel, wheel_event, fling, magnify, rotate, smart_magnify;
  InputEntry drag_files, drop_files, drag_files_leave;
  InputEntry button_down, button_up, key_up, coded_key;
  InputEntry resolve_file_dialog, invoke_shortcut;
};

// The process's table, its entries at their defaults until filled.
InputSeams& input_seams();

// The default of one entry: logs and reports `kind` the first time.
InputEntry not_delivered(std::string kind);

}  // namespace vorn::tooling::headless
