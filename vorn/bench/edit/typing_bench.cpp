// Typing into a large rich document: 100,000 keystrokes into 1 MB of text carrying marks, one
// keystroke per iteration, reported as the time per keystroke; and 2,000 into a short note.
#include <string>

#include <benchmark/benchmark.h>

#include "vorn/src/text/edit/text_edit.h"

namespace {

using namespace vorn::edit;

TextEdit large_rich_document() {
  std::string text;
  text.reserve(1 << 20);
  const std::string line = "The quick brown fox jumps over the lazy dog, then naps in the warm afternoon sun.\n";
  while (text.size() + line.size() < (1 << 20)) text += line;
  std::vector<model::MarkRange> marks;
  for (uint64_t at = 0; at + 40 < text.size(); at += 400) {
    marks.push_back({model::Mark::strong(), at + 4, at + 9});
    marks.push_back({model::Mark::em(), at + 16, at + 19});
    marks.push_back({model::Mark::link("https://example.com"), at + 30, at + 40});
  }
  return TextEdit::from_parts(text, std::move(marks), {});
}

void BM_TypeIntoLargeRichDocument(benchmark::State& state) {
  TextEdit doc = large_rich_document();
  doc.set_caret(doc.text().size() / 2);
  const keys::KeyEvent letters[] = {keys::KeyEvent::text("a"), keys::KeyEvent::text("b"), keys::KeyEvent::text(" ")};
  size_t n = 0;
  for (auto _ : state) {
    doc.key(letters[n++ % 3]);
  }
  state.counters["doc_bytes"] = static_cast<double>(doc.text().size());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TypeIntoLargeRichDocument)->Iterations(100'000)->Unit(benchmark::kMicrosecond);

// The same keystrokes into a short note of a few lines with a bold word and a link.
void BM_TypeIntoSmallDocument(benchmark::State& state) {
  TextEdit doc = TextEdit::from_parts("Dear team,\nthe draft is ready for review.\nSee the notes for details.\n",
                                      {{model::Mark::strong(), 15, 20}, {model::Mark::link("https://example.com"), 58, 63}},
                                      {});
  doc.set_caret(30);
  const keys::KeyEvent letters[] = {keys::KeyEvent::text("a"), keys::KeyEvent::text("b"), keys::KeyEvent::text(" ")};
  size_t n = 0;
  for (auto _ : state) {
    doc.key(letters[n++ % 3]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TypeIntoSmallDocument)->Iterations(2'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
