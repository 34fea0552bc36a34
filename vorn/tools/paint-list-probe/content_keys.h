#pragma once
// The probe document's element content: pictures, icons, vector shapes and how much of them is
// drawn, paragraph blocks, highlights, strikes, chips, and text inputs with their placeholder.
//
// Element key (instead of "text"):
//   "input": {"text":T,"caret":BYTE,"focused":B,"secure":B,"single_line":B}
// "paint" keys:
//   "image": {"path":FILE,"fit":"cover"|"contain"|"fill","align":[H,V]}  H, V "start"|"centre"|"end"
//   "icon": {"svg":BODY,"size":DESIGN_SIZE,"color":C,"turn":RADIANS}
//   "shape": [{"op":"fill"|"stroke","points":[[x,y],...],"color":C,"width":W,"closed":B,"round":B},...]
//   "draw_progress": 0 to 1
//   "blocks": [{"kind":"paragraph"|"bullet"|"numbered"|"quote"|"code","level":0-3},...]  one per paragraph
//   "highlights": [{"start":S,"end":E,"color":C,"text_color":C,"ring":{"color":C,"width":W},"margin":M},...]
//   "strikes": [{"start":S,"end":E,"color":C},...]
//   "chips": [{"start":S,"end":E,"color":C,"text_color":C,"icon_color":C,"icon":{"svg":BODY,"size":S}},...]
//   "placeholder": {"text":T,"color":C}
// Ranges are byte offsets into the text as shown. An image path is opened as given; the file
// must be a regular file holding a PNG, and a document's pictures take at most
// kMaxDecodedImageBytes decoded.
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/json_strict.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/text/engine/icon.h"

namespace vorn::tools::paint_list_probe {

// What elements point at and must outlive the runtime that shows them.
struct Kept {
  std::deque<std::string> texts;
  std::deque<el::IconRecord> icons;
  std::deque<text::icon::Icon> chip_icons;
};

// The decoded RGBA bytes of all of a document's pictures: each is held whole in memory, so many
// large ones (or one large file named many times) would otherwise take gigabytes. 256 MiB is the
// largest window the probe draws (8192 x 8192 device pixels) four bytes a pixel.
inline constexpr uint64_t kMaxDecodedImageBytes = uint64_t(256) << 20;

struct Content {
  std::shared_ptr<Kept> kept = std::make_shared<Kept>();
  uint64_t decoded_image_bytes = 0;  // counted against kMaxDecodedImageBytes
  // How much of an element's shape is drawn, by the element's key path.
  std::vector<std::pair<std::string, float>> draw_progress;
};

// The text input an "input" key describes.
std::expected<el::El, std::string> read_input(const json::Json& v);

// Applies `key` when it is a content key (the element's key path is `path`); nothing when it is
// not one.
std::optional<std::expected<void, std::string>> apply_content_key(el::El& e, std::string_view key,
                                                                  const json::Json& v, std::string_view path,
                                                                  Content& content);

}  // namespace vorn::tools::paint_list_probe
