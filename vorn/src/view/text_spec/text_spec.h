#pragma once
// The text of a text element or text input: the text as displayed, its styling runs, links,
// decorations and pills, the font, the wrapping and truncation rules, an optional letter-case
// transform with its map back to the source, and for secret text its concealment.
//
// Elements share the record with the retained node made from them and copy it before writing
// (cold::detail::make_unique), so records are copied but never assigned over: assigning would
// let secure content go without the wipe on release.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/cold.h"
#include "base/src/rc.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/text/edit/model.h"
#include "vorn/src/core/callback/callback.h"
#include "vorn/src/core/live_values/live.h"
#include "vorn/src/core/text_case/case.h"
#include "vorn/src/text/engine/font_spec.h"
#include "vorn/src/core/text_span/pill_chip.h"
#include "base/src/secret_buffer.h"
#include "vorn/src/core/text_span/ranges.h"
#include "vorn/src/core/text_span/span.h"

namespace vorn::states { class States; }
namespace vorn::el::tx { class Tx; }

namespace vorn::el::text_spec {

// One grapheme's slice of a text shared by several elements: they share one shaped run and
// each draws its own grapheme from `start`. Mixed into the node's text signature.
// The shared text wipes its bytes when its last holder lets it go, whichever holder that is, so
// a secure text that drops its share never leaves the source in clear behind another holder.
struct RunText {
  Rc<SecretBuffer> text;
  uint64_t text_hash = 0;
  uint64_t start = 0;
};

// A range left out of copied text, in display bytes.
struct NoCopy {
  uint32_t start = 0, end = 0;
  friend bool operator==(const NoCopy&, const NoCopy&) = default;
};

using LinkHandler = Callback<void(states::States&, tx::Tx&, const text::span::Link&)>;
// A secondary press on a link, or the menu key on a focused one: the point (window points) is
// where a menu for the link would open.
using SecondaryLinkHandler = Callback<void(states::States&, tx::Tx&, const text::span::Link&, float x, float y)>;

// The parts of a text record that few texts set: links, decorations, a rich input's blocks and
// pills, live text, link handlers, a shared run and a case transform's source. Kept out of line
// in one shared part (`TextSpec::rare`), so a plain label's record stays small.
struct TextRare {
  // Pooled as the record is, for the texts of a frame that set one.
  static constexpr bool kPooledRc = true;

  std::vector<text::span::Link> links;
  std::vector<NoCopy> no_copy;
  std::vector<text::span::Ring> rings;
  std::vector<text::span::Strike> strikes;
  std::vector<text::span::TextHighlight> highlights;
  std::vector<edit::model::Block> blocks;  // per display line of a rich input
  std::vector<uint32_t> soft_breaks;       // of a text input's document
  std::vector<text::span::PillChip> pills;
  edit::model::RichStyle rich_style;
  std::shared_ptr<live::LiveText> live;  // absent when null
  LinkHandler link_press;
  LinkHandler link_hover;
  SecondaryLinkHandler link_secondary;
  std::optional<RunText> run_text;
  std::optional<text::case_::Source> case_source;  // source and map of an applied case
  // Default text colour of pills in text inputs: unset (outer absent), none, or a colour.
  std::optional<std::optional<color::Color>> pill_color;

  TextRare() = default;
  TextRare(const TextRare&) = default;
  TextRare(TextRare&&) = default;
  TextRare& operator=(const TextRare&) = delete;
  TextRare& operator=(TextRare&&) = delete;
  // The source under a case transform may be a secure text's: it is wiped whenever the last
  // record sharing this part lets it go.
  ~TextRare();
};

struct TextSpec {
  // Every text element makes one and the tree of the frame before drops as many: their memory
  // comes from a per-thread pool (base/src/block_pool.h) rather than the general allocator.
  static constexpr bool kPooledRc = true;

  bool key_valid = false;  // `shape_key` holds the key for `key_scale`
  float key_scale = 0;
  uint64_t shape_key = 0;
  text::FontSpec font = default_font();
  std::string content;  // as displayed: after any case transform or concealment
  std::vector<text::span::Span> spans;  // styling runs over display byte ranges
  color::Color color{1, 1, 1, 1};
  uint64_t max_lines = 0;  // 0: no limit
  color::Color selection_color{1, 1, 1, 0.2f};
  // Every part few texts set; reads answer the defaults while the record has written none.
  cold::Cold<TextRare> rare;
  float pace = -1.0f;  // seconds per revealed word; below 0 (required with live text): no reveal
  float fade_width = 1.5f;  // of `fade_out`, in multiples of the font size
  bool color_set = false;   // `color` came from the `color` builder
  bool wrap = false;
  bool avoid_orphans = false;  // a wrapped paragraph's last line is not one lone word
  bool elide = false;
  bool fade_out = false;
  bool justify = false;
  bool selectable = false;
  bool secure = false;      // never cached, copied or selectable; concealed; wiped on release
  bool revealed = false;    // a secure text shown in clear
  bool conceal_glyphs = false;  // the text system's concealment flag
  bool subpixel_height = false;
  bool cut_off_help = false;  // the help text stands for text that may be cut off
  uint8_t elide_mode = 0;  // 0 for `truncate`; other modes are read by measuring
  // Where a text that does not wrap sits in a wider box: 0 start, 1 centre, 2 and above end.
  uint8_t align = 0;
  std::optional<text::case_::Case> case_;

  // The default family at 13 points, weight 400.
  static text::FontSpec default_font() {
    text::FontSpec font;
    font.size = 13;
    return font;
  }

  TextSpec() = default;
  // Takes the caller's string itself: a text element's content is moved once, into the record.
  explicit TextSpec(std::string&& displayed) : content(std::move(displayed)) {}
  TextSpec(const TextSpec&) = default;
  TextSpec(TextSpec&&) = default;
  TextSpec& operator=(const TextSpec&) = delete;
  TextSpec& operator=(TextSpec&&) = delete;
  ~TextSpec();

  // Cuts the spans at ring boundaries, then applies `case_` to the content and moves every
  // stored range to display offsets. Secure text gets no case.
  void apply_case();
  // Secure text only: 12 bullets (nothing for an empty text), no styling, no case, no wrapping.
  void conceal();
  // The text before any case transform.
  std::string_view source_text() const;
  // The source text under the display range [start, end); absent when reversed, out of bounds
  // or off character boundaries.
  std::optional<std::string_view> source_slice(uint32_t start, uint32_t end) const;
  // The text to copy for a display range, without the `no_copy` ranges; absent for secure text.
  std::optional<std::string> copy_slice(uint32_t start, uint32_t end) const;
  // Wipes and replaces the content; the stored shape key no longer holds.
  void replace_content(std::string text);
};

}  // namespace vorn::el::text_spec
