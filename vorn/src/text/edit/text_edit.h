#pragma once
// TextEdit: the editable rich-text document behind a text input — text, inline marks, one block
// per line, soft breaks, selection, input-method composition, pending marks, secure entry and a
// shared undo history. Positions are byte indices into the UTF-8 text; bad positions are clamped
// and moved back to the start of the character holding them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/secret_buffer.h"
#include "vorn/src/text/edit/caret_layout.h"
#include "vorn/src/text/edit/history.h"
#include "vorn/src/text/edit/ime.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/text/edit/mark_list.h"
#include "vorn/src/text/edit/model.h"
#include "vorn/src/core/text_span/ranges.h"
#include "vorn/src/core/text_span/span.h"

namespace vorn::edit {

// What a key, an input-method event or a paste asks of the runtime after editing.
struct KeyOutcome {
  std::optional<SecretBuffer> copy;  // text for the clipboard
  // The copied selection as HTML (pills as spans), from a rich editor only.
  std::optional<SecretBuffer> copy_html;
  bool submit = false;
  bool blur = false;
};

struct Preedit {
  SecretBuffer text;
  std::optional<std::pair<uint64_t, uint64_t>> cursor;
};

struct PendingMarks {
  uint64_t anchor = 0;
  uint64_t caret = 0;
  std::vector<model::Mark> marks;
};

struct Paragraph {
  uint64_t line = 0;
  uint64_t start = 0;
  uint64_t end = 0;  // before the line feed
  model::Block block;
  bool soft = false;  // continues the previous line's block
};

struct DisplayText {
  SecretBuffer text;
  std::optional<std::pair<uint32_t, uint32_t>> preedit;
};

struct DisplayPill {
  uint32_t start = 0;
  uint32_t end = 0;
  std::string label;
};

// Strike-through ranges over the display text; the rich display leaves their colour unset.
using text::span::Strike;

struct RichDisplaySpecs {
  std::vector<text::span::Span> spans;
  std::vector<Strike> strikes;
  std::vector<text::span::Link> links;
  std::vector<model::Block> blocks;
};

// Grapheme-cluster navigation over UTF-8 text.
uint64_t next_char(std::string_view text, uint64_t position);
uint64_t prev_char(std::string_view text, uint64_t position);
uint64_t count_newlines(std::string_view text);

class TextEdit {
 public:
  // A plain document: caret at the end, one paragraph per line, a fresh history.
  explicit TextEdit(std::string_view text = {});
  // A rich document from its pieces; list levels above 3 become 3; invariants restored.
  static TextEdit from_parts(std::string_view text, std::vector<model::MarkRange> marks,
                             std::vector<model::Block> blocks);
  static TextEdit from_html(std::string_view html);

  // Clones share the history and start without a change group.
  TextEdit(const TextEdit& other);
  TextEdit& operator=(const TextEdit& other);
  TextEdit(TextEdit&&) noexcept = default;
  TextEdit& operator=(TextEdit&&) noexcept = default;
  ~TextEdit() = default;  // text and preedit buffers wipe themselves

  std::string_view text() const { return text_.view(); }
  bool secure() const { return secure_; }
  bool concealed() const { return secure_ && !revealed; }
  bool fixed_mask() const { return concealed() && line_mode == 2; }
  bool takes_line_breaks() const { return secure_ ? line_mode == 2 : line_mode != 1; }

  // Whole text.
  void replace_text(std::string_view text);

  // Selection.
  void set_selection(uint64_t anchor, uint64_t caret);
  void set_caret(uint64_t position);
  void snap_to_pills();
  std::pair<uint64_t, uint64_t> range() const;
  std::string_view selected() const;
  std::string selected_html() const;
  void clear_pending() { pending.reset(); }
  void clear_preedit() { preedit.reset(); }

  // Lines.
  uint64_t line_of_byte(uint64_t position) const;
  uint64_t line_count() const { return line_starts().size(); }
  std::pair<uint64_t, uint64_t> line_range(uint64_t index) const;
  std::vector<Paragraph> paragraphs() const;
  model::Block block_of_line(uint64_t line) const;

  // Navigation.
  uint64_t next_word(uint64_t position) const;
  uint64_t prev_word(uint64_t position) const;
  std::optional<model::MarkKind> format_chord(const keys::KeyEvent& event) const;

  // Editing.
  static SecretBuffer sanitize(std::string_view text, bool secure, uint8_t line_mode);
  void replace(uint64_t start, uint64_t end, std::string_view text, bool typing);
  void insert(std::string_view text);
  void apply_text_and_attr_replace(uint64_t start, uint64_t end, std::string_view text,
                                   const std::vector<model::Mark>& new_marks, uint8_t kind, uint8_t level,
                                   bool soft);

  // History.
  history::Snapshot snapshot_now() const;
  void record_change(std::optional<history::Snapshot> before, bool typing);
  void break_history_group();
  void undo();
  void redo();
  void restore(const history::Snapshot& snapshot);
  std::weak_ptr<history::History> weak_history() const;
  bool matches_history(const std::weak_ptr<history::History>& handle) const;
  const history::History& history() const { return *history_; }

  // Display and secure entry.
  DisplayText display() const;
  uint64_t display_index(uint64_t index) const;
  uint64_t model_index(uint64_t display) const;
  std::pair<uint64_t, uint64_t> display_selection_range(uint64_t a, uint64_t b) const;
  std::vector<std::pair<uint32_t, uint32_t>> map_range_to_display(uint64_t start, uint64_t end) const;
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::string>> pills() const;
  std::vector<DisplayPill> display_pills() const;
  // `font_weight` is the weight of the element's font, read for bold spans.
  RichDisplaySpecs rich_display_specs(float font_weight, const model::RichStyle& style) const;
  void set_secure(bool on);
  void conceal();

  // Marks and blocks.
  void set_mark(model::Mark mark);
  void toggle_mark(model::Mark mark);
  void remove_mark(model::Mark mark);
  void set_block(uint8_t kind, uint8_t level);
  bool indent_list();
  bool outdent_list();
  std::vector<model::Mark> active_marks() const;
  model::Block active_block() const;
  bool selection_in_list() const;
  std::pair<uint64_t, uint64_t> selected_line_range() const;
  std::vector<model::Mark> inherited_marks_at(uint64_t position) const;
  void normalize_marks();
  void sync_invariants();

  // Keyboard, input method and paste.
  KeyOutcome key(const keys::KeyEvent& event, const CaretLayout* layout = nullptr);
  KeyOutcome ime(const ime::Ime& event);
  void set(uint64_t index, bool extend);
  void move_h(uint64_t index, bool extend);
  uint64_t line_edge(const CaretLayout* layout, bool end) const;
  void insert_newline(uint8_t kind, uint8_t level, bool soft);
  void leave_trailing_block();
  bool at_end_of_trailing_block() const;
  KeyOutcome paste(std::string_view text);
  KeyOutcome paste_html(std::string_view html, std::string_view plain);
  KeyOutcome paste_html_with_pills(std::string_view html, std::string_view plain);
  KeyOutcome paste_rich(std::string_view html, std::string_view plain, bool pills);

  // Document fields the owner, the runtime and the editing layers read and set.
  std::optional<Preedit> preedit;
  model::MarkList marks;  // read freely; every change goes through its writing members
  std::vector<model::Block> blocks;
  std::vector<uint32_t> soft_breaks;
  std::optional<PendingMarks> pending;
  history::ActiveGroup active_group;
  uint64_t anchor = 0;
  uint64_t caret = 0;
  std::optional<uint16_t> allowed_marks;
  std::optional<uint8_t> allowed_blocks;
  bool focused = false;
  bool revealed = false;
  bool rich = false;
  bool edited = false;
  uint8_t line_mode = 0;  // 0 default, 1 single line, 2 multi-line

 private:
  void assign_text(std::string_view text);
  uint64_t floor_boundary(uint64_t position) const;
  bool mark_allowed(model::MarkKind kind) const;
  bool marks_normal() const;
  bool marks_known_normal() const;
  bool known_free_of_pills() const { return marks_known_normal() && !normal_marks_.pills; }
  void note_marks_normal();
  void rebuild_normal_marks();
  bool shift_marks_clear_of(uint64_t start, uint64_t end, int64_t delta);
  bool line_is_code(uint64_t line) const;
  bool pending_here() const;
  void make_history_private();
  bool typing_run_open() const;
  void extend_typing_run();
  bool same_parts_as(const history::Snapshot& snapshot) const;
  void trim_history();
  void step_history(bool forward);
  void rebuild_paragraph_blocks();
  std::optional<history::Snapshot> snapshot_if_recording() const;
  std::vector<model::MarkRange> cut_code_lines(std::vector<model::MarkRange> ranges) const;
  KeyOutcome key_inner(const keys::KeyEvent& event, const CaretLayout* layout);
  void enter_key(KeyOutcome& out, bool shift, bool alt);
  void backspace_key(bool by_word);
  void vertical_key(bool down, bool shift, bool cmd, const CaretLayout* layout);
  void delete_range(uint64_t start, uint64_t end);
  void clear_hidden_value();

  // Every change of the text takes a new process-unique version; copies keep it.
  static uint64_t next_text_id();
  // Replaces a byte range of the text, keeping the line index current.
  void splice_text(uint64_t start, uint64_t end, std::string_view inserted);
  // Byte offsets where each line starts, for the current text version.
  const std::vector<uint64_t>& line_starts() const;

  // The newest splice, so a typing run's last snapshot can follow it in place.
  struct Splice {
    uint64_t from = 0, to = 0;  // text versions before and after
    uint64_t start = 0, removed = 0, inserted = 0;
  };

  // The marks, text and allowed kinds last found in normal form: while all three stand (and no
  // line is code) normalising has nothing to do.
  struct NormalMarks {
    uint64_t marks_version = 0, text_id = 0;
    std::optional<uint16_t> allowed;
    bool pills = false;
  };
  // The newest shift of every mark past an edit, so a typing run's last snapshot can follow it.
  struct MarkShift {
    uint64_t from = 0, to = 0;  // mark list versions before and after
    uint64_t after = 0;         // marks starting after this byte moved
    int64_t delta = 0;
  };

  SecretBuffer text_;
  uint64_t text_id_ = 0;
  Splice last_splice_;
  NormalMarks normal_marks_;
  MarkShift last_mark_shift_;
  mutable std::vector<uint64_t> line_starts_;
  mutable uint64_t line_starts_id_ = 0;  // the text version `line_starts_` describes
  bool secure_ = false;
  std::shared_ptr<history::History> history_;
};

}  // namespace vorn::edit
