// The main model's commands: sending a check, landing its answer, rewrites, voices and the
// small screen actions.
#include "wrenly-app/src/app.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/src/fatal.h"
#include "wrenly-app/src/demo.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/text.h"

namespace wrenly_app {

// Everything but the text and the focus starts at its default, so no result, rewrite or request
// number carries over from an earlier session.
Session Session::fresh(std::string_view text) {
  Session session;
  session.edit = vorn::edit::TextEdit(text);
  session.edit.focused = true;
  return session;
}

// An explicit "zh" or "en" wins; any other setting follows the system.
bool App::zh() const {
  const std::string& language = store.settings.language;
  if (language == "zh") return true;
  if (language == "en") return false;
  return system_zh;
}

// A set `clock` replaces the real time and brings the demo's fixed offset. Otherwise the time is
// in whole seconds, never below 0, and carries no offset.
store::Zone App::zone() const {
  if (clock) return {*clock, demo::kOffsetMinutes};
  const int64_t ms = static_cast<int64_t>(store::now_ms());
  return {std::max<int64_t>(ms / 1000, 0), std::nullopt};
}

std::optional<std::string> App::left() const {
  if (!account) return std::nullopt;
  if (account->per_day) return zh() ? fmt::format("今日仲有 {} 次", account->remaining)
                                    : fmt::format("{} left today", account->remaining);
  return zh() ? fmt::format("仲有 {} 次", account->remaining) : fmt::format("{} left", account->remaining);
}

// Answers can land out of order. If request 5 lands before request 4, account_from is 5 and the
// older allowance from 4 is ignored.
bool App::take_account(uint64_t n, std::optional<api::Account> reported) {
  if (!reported || n < account_from) return false;
  account = std::move(reported);
  account_from = n;
  return true;
}

void App::show_toast(std::string text) { toast = Toast{std::move(text), std::nullopt}; }

void App::run() {
  if (!session) return;
  const std::string text(vorn::utf8::trim_white_space(session->edit.text()));
  if (text.empty() || session->checking()) return;
  // An empty `rewrites` is how land() tells a check from a rewrite, and a leftover `again` would
  // give the new check an old id.
  session->rewrites.clear();
  session->open.reset();
  session->again.reset();
  send(text, std::nullopt);
}

// False means nothing was changed: there is no free draft, or the whole paste fits. Example: 5990
// characters with 20 selected keep 5970, so the room is 30; of a 50-character paste 30 go in, the
// TooLong failure is shown and the answer is true.
bool App::paste_draft(std::string_view pasted) {
  if (!session || session->checking()) return false;
  vorn::edit::TextEdit& edit = session->edit;
  const auto [start, end] = edit.range();
  const std::string_view text = edit.text();
  const size_t kept = text::char_count(text) - text::char_count(text.substr(start, end - start));
  // The comparison keeps the unsigned subtraction from wrapping when the draft is already over the
  // limit.
  const size_t room = kept < api::kMaxTextChars ? api::kMaxTextChars - kept : 0;
  // Only the part that fits is looked at: a paste of megabytes costs what its first room does.
  const size_t fits = text::prefix_bytes(pasted, room);
  if (fits == pasted.size()) return false;
  edit.paste(pasted.substr(0, fits));
  session->work = work::Failed{api::Trouble::TooLong};
  return true;
}

// Numbers the request and marks the session as checking, then gets the answer on a detached
// thread, or at once with `sync_backend`. Either way it ends in land() with the same number.
void App::send(std::string text, std::optional<std::string> style) {
  const uint64_t n = ++counter;
  if (!session) return;
  session->request = n;
  session->progress = 0;
  // Keeps its own copies of text and style: the originals move into the thread, and land() needs
  // them to build the check.
  session->work = work::Checking{std::nullopt, text, style};
  session->yours = false;
  const std::string voice(voice_key(store.settings.voice));

  if (sync_backend) {
    // The answer lands before send() returns, so callers must set up all session state beforehand.
    land(n, backend->review(text, style, voice));
    return;
  }
  try {
    // The thread shares ownership of the backend and does not capture the App, which it reaches
    // only through the handle's update. Without a handle the answer is dropped.
    std::thread([backend = backend, text = std::move(text), style = std::move(style), voice, n] {
      api::ReviewAnswer answer = backend->review(text, style, voice);
      if (auto handle = HANDLE.get()) {
        handle->update([n, answer = std::move(answer)](App& app, vorn::el::tx::Tx&) mutable {
          app.land(n, std::move(answer));
        });
      }
    }).detach();
  } catch (const std::system_error&) {
    vorn::fatal("failed to spawn thread");
  }
}

void App::land(uint64_t n, api::ReviewAnswer answer) {
  // Taken before the stale test: the allowance counts even when nobody waits for the review any
  // more.
  take_account(n, std::move(answer.account));
  if (!session || session->request != n) return;  // stale: a later send or another screen

  const bool keep = store.settings.keep_checks;
  const std::string voice(voice_key(store.settings.voice));
  // Cleared on failure too, so a later check cannot inherit the id.
  const std::optional<uint64_t> id = std::exchange(session->again, std::nullopt);
  // `sent` points into `was`, which therefore has to live until the end of the function.
  Work was = std::exchange(session->work, work::Idle{});
  auto* sent = std::get_if<work::Checking>(&was);
  if (!sent) return;

  if (auto* trouble = std::get_if<api::Trouble>(&answer.outcome)) {
    // rewrite() pushed the shown check before sending; a failure pops it, so the stack is as it
    // was.
    if (!session->rewrites.empty()) {
      session->open = std::move(session->rewrites.back());
      session->rewrites.pop_back();
    }
    session->work = work::Failed{*trouble};
    return;
  }

  api::Reviewed& review = std::get<api::Reviewed>(answer.outcome);
  store::Check check;
  if (session->rewrites.empty()) {
    // Show exactly what was checked. Text typed meanwhile is replaced by a recorded edit, so a
    // single undo brings it back.
    vorn::edit::TextEdit& edit = session->edit;
    if (vorn::utf8::trim_white_space(edit.text()) != sent->text) edit.replace(0, edit.text().size(), sent->text, false);
    // A re-check in another voice keeps the id of the check it explains.
    const uint64_t check_id = id.value_or(store.new_check_id(store::now_ms()));
    check = std::move(review).into_check(check_id, session->source, sent->text, std::nullopt, voice);
  } else {
    // A rewrite starts as a copy of the check before it, so id, source, original, fixes and voice
    // carry over; only the result, target language and style change.
    check = session->rewrites.back();
    check.result = std::move(review.result);
    check.to = review.to;
    check.style = sent->style;
  }

  if (keep) {
    store.add(check);
  } else if (!id && !check.style) {
    // The check itself is not kept, but its fixes still count as lessons. A re-check in another
    // voice was counted when it first landed.
    store.count_lessons(check);
  }
  // Comes last because the move empties `check`, which the store calls above still read.
  session->open = std::move(check);
}

void App::set_voice(std::string_view voice) {
  const std::string_view key = voice_key(voice);
  if (store.settings.voice == key) return;
  store.settings.voice = std::string(key);
  store.save_settings();
}

// The voice is saved even when nothing is sent. A new request goes out only for a plain check with
// fixes that was explained in a different voice.
void App::explain_as(std::string_view voice) {
  set_voice(voice);
  if (!session || session->checking() || !session->rewrites.empty() || !session->open) return;
  const store::Check& open = *session->open;
  if (open.style || open.fixes.empty()) return;
  if (open.voice == voice_key(store.settings.voice)) return;
  // Set before send(), which may land the answer at once. The text is passed as a copy, since
  // landing replaces the check that `open` refers to.
  session->again = open.id;
  send(open.original, std::nullopt);
}

// Works on the shown result, not the original, so rewrites build on each other.
void App::rewrite(std::string_view style) {
  if (!session || !session->open || session->checking()) return;
  session->rewrites.push_back(*session->open);
  send(session->open->result, std::string(style));
}

// Steps back one rewrite. After a check, "formal" and then "shorter", the stack holds the check
// and the formal text, and undo shows the formal one. With keep_checks on, the store gets that
// earlier version again.
void App::undo_rewrite() {
  if (!session || session->checking() || session->rewrites.empty()) return;
  store::Check previous = std::move(session->rewrites.back());
  session->rewrites.pop_back();
  if (store.settings.keep_checks) store.add(previous);
  session->open = std::move(previous);
  session->work = work::Idle{};
}

// Drops the result but keeps the draft and the session's source.
void App::edit_again() {
  if (!session || session->checking()) return;
  session->open.reset();
  session->rewrites.clear();
  session->work = work::Idle{};
  session->edit.focused = true;
}

void App::copy(vorn::el::tx::Tx& tx) {
  if (!session || !session->open) return;
  std::shared_ptr<vorn::clipboard::Slot> copy = tx.copy_reporting(session->open->result);
  show_toast(zh() ? "已複製" : "Copied");
  // Set after show_toast(), which replaces the whole toast and would discard the slot.
  toast->copy = std::move(copy);
}

// The session closes and the toast appears even when no check was open; the store is touched only
// when one was.
void App::remove_open() {
  if (session && session->open) {
    const uint64_t id = session->open->id;
    std::erase_if(store.checks, [id](const store::Check& c) { return c.id == id; });
    store.save();
  }
  session.reset();
  show_toast(zh() ? "已刪除" : "Removed");
}

// An id that is no longer stored does nothing, and the present screen stays.
void App::open_check(uint64_t id) {
  auto it = std::find_if(store.checks.begin(), store.checks.end(), [id](const store::Check& c) { return c.id == id; });
  if (it == store.checks.end()) return;
  show_check(*it);
}

// Every road off the settings page disarms "Clear everything": an armed button left behind would
// delete every check and lesson with one press on the next visit.
void App::show_check(store::Check check) {
  settings_open = false;
  confirm_clear = false;
  // Has to come before the two lines below, whose values a fresh session would wipe.
  session = Session::fresh(check.original);
  session->source = check.source;
  session->open = std::move(check);
}

void App::new_check() {
  settings_open = false;
  confirm_clear = false;
  session = Session::fresh("");
}

// Undoes one level per call, settings before session. False means there was nothing to leave. An
// answer still on its way then finds no matching session, and land() takes only its allowance.
bool App::back() {
  if (settings_open) {
    settings_open = false;
    confirm_clear = false;
    return true;
  }
  if (!session) return false;
  session.reset();
  return true;
}

void App::open_settings() {
  session.reset();
  settings_open = true;
}

}  // namespace wrenly_app
