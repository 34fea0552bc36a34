// Pastes: where one is asked for, and the dispatch of the content when it arrives; clipboard
// replies to the reads handlers asked for.
#include <algorithm>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/playground/core.h"
#include "vorn/src/engine/runtime/input/arms.h"

namespace vorn::runtime {

namespace {

// The node whose handler set holds the application's paste handler: the open modal's root; else,
// while a playground is present, the first node of what it shows (the story on its stage, or the
// application under the closed playground's bar), which apply records each commit; else the
// content root. An index past the list names no node.
std::optional<size_t> paste_root(const Runtime& rt) {
  std::optional<size_t> root = rt.focus.modal ? rt.focus.modal
                               : rt.playground ? std::optional<size_t>(rt.playground->stage_node)
                                               : rt.window_root();
  if (root && *root >= rt.tree.nodes.size()) return std::nullopt;
  return root;
}

}  // namespace

std::optional<std::string> Runtime::paste_target() const {
  const el::InputSpec* input = focused_input();
  // An input without a binding shows the view's text, never the model's: it takes no paste.
  if (input && input->edit_accessor) return focus.path;
  return std::nullopt;
}

Runtime::PasteForms Runtime::paste_forms(const std::optional<std::string>& target) const {
  if (!target) {
    const std::optional<size_t> root = paste_root(*this);
    if (!app_paste_handler()) return PasteForms::Plain;
    return tree.nodes[*root].handlers->paste->flags & el::PasteFn::kAllForms ? PasteForms::All : PasteForms::Plain;
  }
  const el::InputSpec* input = nullptr;
  if (const std::optional<size_t> i = node(*target)) input = tree.nodes[*i].input.get();
  if (!input) {
    const auto kept = tree.input_specs.find(*target);
    if (kept != tree.input_specs.end()) input = kept->second.get();
  }
  if (!input) return PasteForms::Plain;
  // A secure input takes plain text only, whoever handles the paste.
  if (input->flags[0] != 0 || input->edit.secure()) return PasteForms::Plain;
  if (input->paste) return PasteForms::All;
  return input->edit.rich ? PasteForms::Text : PasteForms::Plain;
}

bool Runtime::accepts_paste() const { return paste_target() || app_paste_handler() != nullptr; }

const el::PasteHandler* Runtime::app_paste_handler() const {
  const std::optional<size_t> root = paste_root(*this);
  if (!root || !tree.nodes[*root].handlers.present() || !tree.nodes[*root].handlers->paste) return nullptr;
  return &tree.nodes[*root].handlers->paste->callback;
}

clipboard::Purpose Runtime::paste_purpose() const {
  if (std::optional<std::string> target = paste_target()) return clipboard::purpose::Field{std::move(*target)};
  return clipboard::purpose::Window{};
}

}  // namespace vorn::runtime

namespace vorn::runtime::arms {

namespace {

using clipboard::content::ClipboardContent;

// The default paste into an editor: HTML into a rich, unconcealed editor; nothing from content
// that holds only an image or files; plain text otherwise.
edit::KeyOutcome default_paste(edit::TextEdit& edit, const ClipboardContent& content) {
  const bool rich = edit.allowed_marks.value_or(1) != 0;
  if (content.html && rich && !edit.concealed()) {
    return content.pills_trusted ? edit.paste_html_with_pills(content.html->view(), content.text.view())
                                 : edit.paste_html(content.html->view(), content.text.view());
  }
  if (content.text.empty() && (content.html || content.rtf || content.image || !content.files.empty())) return {};
  return edit.paste(content.text.view());
}

Exit paste(Runtime& rt, action::Paste& a, el::tx::Tx& tx) {
  const el::InputSpec* input = rt.focused_input();
  const bool field = input && input->edit_accessor;
  // A paste belongs to the focus it was asked under: lost, not redirected, when focus moved.
  if (!std::holds_alternative<clipboard::purpose::Unchecked>(a.purpose)) {
    const clipboard::Purpose now = rt.paste_purpose();
    if (now != a.purpose) return kUnhandled;
  }
  states::States s = rt.handler_states();
  if (!field) {
    const el::PasteHandler* window = rt.app_paste_handler();
    if (!window) return handled(false);
    const el::PasteHandler handler = *window;
    if (!(*handler)(s, a.content, tx)) return handled(false);
    log(rt, [] { return std::string("paste window"); });
    return handled(true);
  }
  const auto own = input->paste;
  rt.input_edit(
      [&](edit::TextEdit& edit) -> edit::KeyOutcome {
        if (own && (*own)(s, a.content, tx)) return {};
        return default_paste(edit, a.content);
      },
      tx);
  log(rt, [] { return std::string("paste field"); });
  return handled(true);
}

Exit clipboard_reply(Runtime& rt, action::ClipboardReply& a, el::tx::Tx& tx) {
  auto& waiting = rt.turn.latched.clipboard_callbacks;
  const auto it = std::find_if(waiting.begin(), waiting.end(), [&](const auto& w) { return w.first == a.request; });
  if (it == waiting.end()) return kUnhandled;
  el::tx::ClipboardCallback callback = std::move(it->second);
  waiting.erase(it);
  states::States s = rt.handler_states();
  if (callback) callback(s, a.content, tx);
  return handled(true);
}

}  // namespace

Exit content(Runtime& rt, action::Action& action, el::tx::Tx& tx) {
  using namespace action;
  switch (action.index()) {
    case index_of<Files>: return handled(rt.dispatch_files(std::move(std::get<action::Files>(action).event), tx));
    case index_of<Paste>: return paste(rt, std::get<action::Paste>(action), tx);
    case index_of<ClipboardReply>: return clipboard_reply(rt, std::get<action::ClipboardReply>(action), tx);
    case index_of<FileDialog>: {
      auto& a = std::get<action::FileDialog>(action);
      return handled(rt.run_file_dialog(a.request, std::move(a.answer), tx));
    }
    default: return kUnhandled;
  }
}

}  // namespace vorn::runtime::arms
