#pragma once
// The editor of the check screen and the key events the window hands the model.
//
// Stand-in until the framework's rich-text edit model is available: the same names and the
// few operations the model uses (plain text, whole-text replacement, a recorded replacement that
// undo can step back over, the focus flag), so swapping in the real one only changes this file.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wrenly_app {

class Editor {
 public:
  explicit Editor(std::string_view text = {}) : text_(text) {}

  std::string_view text() const { return text_; }
  // Whole text; starts a fresh history.
  void replace_text(std::string_view text) {
    text_ = text;
    undo_.clear();
  }
  // An edit undo can take back.
  void replace(size_t start, size_t end, std::string_view text, bool /*typing*/) {
    undo_.push_back(text_);
    text_.replace(start, end - start, text);
  }
  void undo() {
    if (undo_.empty()) return;
    text_ = std::move(undo_.back());
    undo_.pop_back();
  }

  bool focused = false;

 private:
  std::string text_;
  std::vector<std::string> undo_;
};

namespace keys {
namespace key {
struct Text {
  std::string text;
};
struct Enter {};
struct Escape {};
struct Tab {};
struct Command {
  char32_t ch = 0;
};
}  // namespace key
using Key = std::variant<key::Text, key::Enter, key::Escape, key::Tab, key::Command>;

struct KeyEvent {
  Key key;
  bool shift = false;
  bool cmd = false;
  bool alt = false;
  bool ctrl = false;
  bool logo = false;

  static KeyEvent command(char32_t ch) {
    KeyEvent e{key::Command{ch}};
    e.cmd = e.logo = true;
    return e;
  }
};
}  // namespace keys

using keys::KeyEvent;

}  // namespace wrenly_app
