// Pastes: where one is asked for, and the dispatch of the content when it arrives; clipboard
// replies to the reads handlers asked for.
#include <algorithm>

#include "vorn/src/el/input_spec.h"
#include "vorn/src/runtime/input/arms.h"

namespace vorn::runtime {

clipboard::Purpose Runtime::paste_purpose() const {
  const el::InputSpec* input = focused_input();
  if (input && input->edit_accessor) return clipboard::purpose::Field{*focus_path};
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
