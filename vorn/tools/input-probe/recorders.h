#pragma once
// The input probe's recording handlers: keys of the document's elements that the paint-list
// probe's reader does not know, taken out of the JSON before it reads the document and turned
// into handlers that write one line per call ("NAME PATH [ARG]").
//
//   "key_fn": true          the application's key function (takes every key it is offered)
//   "paste_handler": true   the window's paste handler (takes every paste)
//   "on_window_focus": true the window-focus handler
//   "on_physical": true     a physical-key handler; with "asks" {"o": "file_dialog",
//                           "p": "popup", "b": "blur"} a press of that letter's key asks for a
//                           file dialog, for the pop-up menu "popup": [{"id", "title", "enabled"},
//                           ...], or to clear the focus
//   "on_edit": true         (text inputs) the input edits a document of the model, and each
//                           change of its text is recorded
//   "drop": {"accept": ".txt"}  all six drop slots; paths ending in "accept" are accepted
//   "on_visible": true      the visibility handler
//   "rows": {...}           a virtual list of rows (rows_doc.h)
//   text selection keys: selection_doc.h
#include <expected>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/src/json_strict.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::tools::input_probe {

struct Calls {
  std::vector<std::string> lines;
  std::map<std::string, edit::TextEdit> docs;  // the documents "on_edit" inputs edit, by key path
};

// Records one call line ("NAME PATH [ARG]") for the frame's "calls".
inline void record(states::States& s, std::string line) { s.get<Calls>().lines.push_back(std::move(line)); }

// One element's recording keys, by key path.
struct Recording {
  std::string path;
  json::Json keys;  // an object of the keys above
};

// Takes the recording keys out of the document's element tree ("root" and its "children").
std::expected<std::vector<Recording>, std::string> take_recordings(json::Json& document);

// Puts each recording's handlers on its element of `root`; the application key function goes
// to `rt`.
std::expected<void, std::string> attach(el::El& root, const std::vector<Recording>& recordings,
                                        runtime::ModelRuntime<Calls>& rt);

}  // namespace vorn::tools::input_probe
