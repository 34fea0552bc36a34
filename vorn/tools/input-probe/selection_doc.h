#pragma once
// The input probe's text selection keys, beside the recording keys of recorders.h:
//
//   "selectable": true         the element's text can be selected
//   "select_group": true       the element starts a selection group
//   "keeps_selection": true    a press on the element (or inside it) leaves the selection be
//   "uncopied": [[S, E], ...]  byte ranges of the text left out of copies
//   "links": [{"start": S, "end": E, "url": U}, ...]  inline links; a press records "link P URL"
//   "copy_hook": true          copies of selections inside the element become "HOOK:" and the
//                              selection's text; records "hook P"
//   "on_selection_change": true  records "change P selecting|done|none"
//
// A document that uses any of them gains, after the keyboard fields, the selection:
//   "selection":{"ranges":[["page/doc/a",2,11]],"text":"llo world","backward":false,
//                "selecting":false,"pinned":{"page/doc/feed":["r3"]}}
// ("text" is the snapshot's, or null; "selection" is null while nothing is selected).
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json_strict.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::tools::input_probe {

struct Recording;

bool selection_key(std::string_view key);
// Whether the document uses a selection key or virtual rows, so its lines show the selection.
bool shows_selection(const std::vector<Recording>& recordings);

// Puts one of the keys above on `e` (at key path `path`).
std::expected<void, std::string> attach_selection(el::El& e, const std::string& path, const std::string& key,
                                                  const json::Json& value);

// The line's selection field, preceded by a comma.
std::string selection_fields(runtime::Runtime& rt);

}  // namespace vorn::tools::input_probe
