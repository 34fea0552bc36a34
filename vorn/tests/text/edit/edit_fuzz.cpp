// Fuzz target: arbitrary bytes go to the HTML importer (and back out through the exporter) and,
// read as a key script, drive a rich document through keys, input-method events, pastes, marks,
// blocks, secure entry and undo. After every step the document's invariants must hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vorn/src/text/edit/html.h"
#include "vorn/src/text/edit/text_edit.h"

namespace {

using namespace vorn::edit;

// Borrows the fuzzer's buffer, so it is valid just for the running call; the entry point sets it
// before the first check can fail.
std::string_view g_input;
const bool g_trace = std::getenv("EDIT_FUZZ_TRACE") != nullptr;  // one line per step on stderr  // the input under test, printed when an invariant breaks

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "edit fuzz: invariant broken: %s\ninput (hex):", what);
  for (char c : g_input) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

bool boundary(std::string_view t, uint64_t p) {
  // A position is a boundary unless the byte there has the continuation form 10xxxxxx: in "é" (c3
  // a9), 1 fails because a9 & c0 is 80. The size tests come first, so the end of the text is
  // accepted without reading t[p].
  return p <= t.size() && (p == t.size() || (static_cast<unsigned char>(t[p]) & 0xc0) != 0x80 || p == 0);
}

void check_invariants(const TextEdit& doc) {
  std::string_view t = doc.text();
  check(doc.anchor <= t.size() && doc.caret <= t.size(), "selection within the text");
  // Secure documents return early because their block list is empty, which the one-block-per-line
  // rule below would reject.
  if (doc.secure()) {
    check(doc.marks.empty() && doc.blocks.empty() && doc.soft_breaks.empty(), "secure documents carry no format");
    return;
  }
  uint64_t lines = count_newlines(t) + 1;
  check(doc.blocks.size() == lines, "one block per line");
  uint32_t previous = 0;
  for (uint32_t b : doc.soft_breaks) {
    check(b > previous && b < lines, "soft breaks ascending and in range");
    previous = b;
  }
  for (const auto& r : doc.marks) {
    check(r.start < r.end && r.end <= t.size(), "marks non-empty and inside the text");
    check(boundary(t, r.start) && boundary(t, r.end), "marks on character boundaries");
  }
}

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  std::string_view chunk() {
    size_t wanted = byte() % 12;  // read first: the length left depends on it
    // Clamping at to size keeps the unsigned subtraction from wrapping. With size 10 and at 5, a
    // byte of 20 asks for 8, at moves to 6, and the chunk gets the 4 bytes left.
    size_t n = std::min<size_t>(wanted, size - std::min(at, size));
    std::string_view s(reinterpret_cast<const char*>(data) + at, n);
    at += n;
    return s;
  }
};

keys::Key named_key(uint8_t code) {
  using namespace keys::key;
  switch (code % 14) {
    case 0: return Enter{};
    case 1: return Backspace{};
    case 2: return Delete{};
    case 3: return Left{};
    case 4: return Right{};
    case 5: return Up{};
    case 6: return Down{};
    case 7: return Home{};
    case 8: return End{};
    case 9: return Escape{};
    case 10: return Tab{};
    case 11: return PageDown{};
    case 12: return ModifierKey{keys::Modifier::Fn, true};
    default: return Function{3};
  }
}

// Answers from arithmetic instead of real lines, so an edge can lie past the text: with length 10,
// index 8 has its end edge at 15. The selection must still pass check_invariants after such an
// answer.
class RightEdgeLayout : public CaretLayout {
 public:
  explicit RightEdgeLayout(uint64_t length) : length_(length) {}
  uint64_t line_edge(uint64_t index, bool end) const override { return end ? index + 7 : index / 2; }
  std::optional<uint64_t> move_line(uint64_t index, bool down) const override {
    if (down && index + 5 > length_) return std::nullopt;
    return down ? index + 5 : index / 3;
  }

 private:
  uint64_t length_;
};

void run_script(Reader& in) {
  TextEdit doc = TextEdit::from_html("<p>start <b>bold</b></p><ul><li>item</li></ul><pre>code</pre>");
  doc.line_mode = in.byte() % 3;
  while (!in.done()) {
    // Each pass reads at least this byte, so the loop ends; once the input runs out, byte() gives
    // 0 and the step still runs.
    uint8_t op = in.byte();
    uint8_t mods = in.byte();
    switch (op % 12) {
      case 0:
      case 1:
      case 2: {
        keys::KeyEvent e{named_key(in.byte())};
        e.shift = mods & 1;
        e.cmd = mods & 2;
        e.alt = mods & 4;
        e.ctrl = mods & 8;
        RightEdgeLayout layout(doc.display().text.size());
        doc.key(e, (mods & 16) ? &layout : nullptr);
        break;
      }
      case 3: {
        keys::KeyEvent e = keys::KeyEvent::text(in.chunk());
        e.ctrl = (mods & 3) == 3;
        e.shift = mods & 4;
        doc.key(e);
        break;
      }
      case 4: {
        char letters[] = "abcixzuvq";
        // mods picks both the letter and shift: 23 gives index 5, 'z', and has bit 16 set. The
        // modulus 9 also keeps the terminating null out of reach.
        keys::KeyEvent e = keys::KeyEvent::command(static_cast<char32_t>(letters[mods % 9]));
        e.shift = mods & 16;
        doc.key(e);
        break;
      }
      case 5:
        if (mods & 1) doc.ime(ime::Preedit{vorn::SecretBuffer(in.chunk()), std::nullopt});
        else doc.ime(ime::Commit{vorn::SecretBuffer(in.chunk())});
        break;
      case 6: {
        std::string_view html = in.chunk();
        doc.paste_rich(html, (mods & 1) ? std::string_view() : html, mods & 2);
        break;
      }
      case 7: doc.set_selection(in.byte(), in.byte()); break;
      case 8: {
        model::Mark mark{static_cast<model::MarkKind>(mods % 7), (mods & 8) ? "https://x" : ""};
        if (mods & 16) doc.toggle_mark(mark);
        else if (mods & 32) doc.remove_mark(mark);
        else doc.set_mark(mark);
        break;
      }
      // Levels run from 0 to 15, above the 3 that from_parts caps at: mods 241 asks for kind 1 at
      // level 15.
      case 9: doc.set_block(mods % 6, mods >> 4); break;
      case 10:
        if (mods & 1) doc.set_secure(!doc.secure());
        else if (mods & 2) doc.revealed = !doc.revealed;
        else doc.undo();
        break;
      default: {
        // Copies share their history until one of them changes it, so a redo on the copy, then
        // assigning it back, covers that sharing.
        TextEdit copy = doc;
        copy.redo();
        doc = copy;
        break;
      }
    }
    // Printed before the checks, so the last line shows the step that broke an invariant.
    if (g_trace) {
      std::fprintf(stderr, "op %d mods %d -> text %zu bytes, %zu blocks, %zu lines, secure %d\n", op % 12, mods,
                   doc.text().size(), doc.blocks.size(), static_cast<size_t>(count_newlines(doc.text()) + 1), doc.secure());
    }
    // Runs before the display and export calls, so a damaged document is reported by name instead
    // of failing inside them.
    check_invariants(doc);
    (void)doc.display();
    (void)doc.rich_display_specs(400, model::RichStyle{});
    (void)doc.selected_html();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view html(reinterpret_cast<const char*>(data), size);
  g_input = html;
  // With EDIT_FUZZ_LAST set, every input is written there first, so a fatal stop leaves it behind.
  if (const char* last = std::getenv("EDIT_FUZZ_LAST")) {
    if (FILE* f = std::fopen(last, "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  TextEdit parsed = html::parse_html(html);
  check_invariants(parsed);
  std::string exported = html::serialize_html(parsed, 0, parsed.text().size());
  // The exported HTML has to import into a valid document again; equality with the first import is
  // not compared here.
  check_invariants(html::parse_html(exported));

  Reader in{data, size};
  run_script(in);
  return 0;
}
