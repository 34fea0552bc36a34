// The composition path from an X input method to the edit model, against a scripted method: the
// draws, ends and commits a method sends become the shell's events, the host's input-method
// events and, in the editor, marked text and typed text.
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "sys/window_shell/x11/preedit.h"
#include "sys/window_shell/x11/xim.h"
#include "vorn/src/host/window_host/host_core.h"
#include "vorn/src/text/edit/text_edit.h"

namespace vorn::xim_composition_test {
namespace {

namespace shell = sys::window_shell;
using shell::x11::Preedit;

// The position, length and caret count characters, not bytes: after "你h", a draw at 1 of length 1
// replaces the h. The caret counts from the start of the whole composition, not of the drawn text,
// so "ni好" with caret 3 has it at the end, byte 5.
struct Draw {
  uint32_t first, length;
  std::string text;
  uint32_t caret;
};
struct Done {};
struct Commit {
  std::string text;
};
using Step = std::variant<Draw, Done, Commit>;

struct Shown {
  std::string text;                                    // the editor's text with the marked text in it
  std::optional<std::pair<uint32_t, uint32_t>> marked;  // bytes of the shown text
  std::optional<uint64_t> cursor;                       // the method's caret in the last composition
};

// Plays the script through one Preedit, which must outlive the steps because each draw edits the
// composition left by the one before. Each event is converted as the host does it and given to the
// document at once; the document's display is read only after the last step.
Shown run(const std::vector<Step>& script, vorn::edit::TextEdit& doc) {
  Preedit preedit;
  Shown out;
  for (const Step& step : script) {
    shell::WindowEvent e;
    if (const auto* d = std::get_if<Draw>(&step)) e = preedit.draw(d->first, d->length, d->text, d->caret);
    else if (const auto* c = std::get_if<Commit>(&step)) e = preedit.commit(c->text);
    else e = preedit.clear();
    EXPECT_EQ(e.kind, shell::WindowEvent::Kind::Ime);
    const vorn::edit::ime::Ime event = vorn::window::host::ime_event(e);
    // Only a composition event touches the cursor, so a commit leaves the last one standing: the
    // secure case still reports 2 after its commit. Ending a composition comes through here
    // without a cursor and resets it.
    if (const auto* p = std::get_if<vorn::edit::ime::Preedit>(&event)) {
      out.cursor = p->cursor ? std::optional<uint64_t>(p->cursor->second) : std::nullopt;
    }
    doc.ime(event);
  }
  const vorn::edit::DisplayText shown = doc.display();
  out.text = std::string(shown.text.view());
  out.marked = shown.preedit;
  return out;
}

// Marked ranges are byte offsets in the shown text, while the cursor is a byte offset within the
// composition. "Hi " takes 3 bytes and each Chinese character 3 more, so "你好" is marked 3 to 9,
// and a caret after its first character is at 3.
TEST(XimComposition, ScriptedMethod) {
  using Range = std::pair<uint32_t, uint32_t>;
  struct Case {
    const char* name;
    std::vector<Step> script;
    bool secure;
    std::string text;  // the model's text after the script
    Shown shown;
  };
  const std::vector<Case> cases = {
      {"pinyin: the letters are marked, the space commits the characters",
       {Draw{0, 0, "n", 1}, Draw{0, 1, "ni", 2}, Draw{0, 2, "nihao", 5}, Draw{0, 5, "", 0}, Done{}, Commit{"你好"}},
       false, "Hi 你好", {"Hi 你好", std::nullopt, std::nullopt}},
      {"the composition shows at the caret, its caret in bytes",
       {Draw{0, 0, "你h", 2}, Draw{1, 1, "好", 1}},
       false, "Hi ", {"Hi 你好", Range{3, 9}, 3}},
      {"a draw inside the composition replaces only its run",
       {Draw{0, 0, "nihao", 5}, Draw{2, 3, "好", 3}},
       false, "Hi ", {"Hi ni好", Range{3, 8}, 5}},
      {"Escape: the method ends the composition and nothing is typed",
       {Draw{0, 0, "ni", 2}, Done{}},
       false, "Hi ", {"Hi ", std::nullopt, std::nullopt}},
      {"a run past the end is cut to the composition", {Draw{4, 9, "x", 7}}, false, "Hi ", {"Hi x", Range{3, 4}, 1}},
      {"bytes that are not UTF-8 commit as replacement characters",
       {Commit{"a\xff"}}, false, "Hi a\xef\xbf\xbd", {"Hi a\xef\xbf\xbd", std::nullopt, std::nullopt}},
      {"a secure field composes nothing and takes no commit",
       {Draw{0, 0, "ni", 2}, Commit{"你"}}, true, "Hi ", {"", std::nullopt, 2}},
  };
  for (const Case& c : cases) {
    vorn::edit::TextEdit doc("Hi ");
    // The caret goes to the end of "Hi ", which is why each marked range in the table starts at 3.
    doc.set_selection(3, 3);
    doc.set_secure(c.secure);
    const Shown shown = run(c.script, doc);
    EXPECT_EQ(doc.text(), c.text) << c.name;
    // The shown text of a secure field is not compared; its stored text, mark and cursor still
    // are.
    if (!c.secure) {
      EXPECT_EQ(shown.text, c.shown.text) << c.name;
    }
    EXPECT_EQ(shown.marked, c.shown.marked) << c.name;
    EXPECT_EQ(shown.cursor, c.shown.cursor) << c.name;
  }
}

// The name runs from "@im=" to the next "@" or the end of the value. An unset variable, an empty
// name and "none" all give no method.
TEST(XimComposition, XmodifiersNamesTheMethod) {
  struct Case {
    const char* value;
    std::optional<std::string_view> name;
  };
  const std::vector<Case> cases = {{nullptr, std::nullopt},  {"", std::nullopt},         {"@im=none", std::nullopt},
                                   {"@im=", std::nullopt},    {"@im=fcitx", "fcitx"},     {"@im=ibus", "ibus"},
                                   {"@im=fcitx@other=x", "fcitx"}};
  for (const Case& c : cases) EXPECT_EQ(shell::x11::xim_name(c.value), c.name) << (c.value ? c.value : "(unset)");
}

}  // namespace
}  // namespace vorn::xim_composition_test
