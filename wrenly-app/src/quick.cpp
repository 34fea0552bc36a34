#include "wrenly-app/src/quick.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "base/src/utf8.h"
#include "vorn/src/app/builder/place_request.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/demo.h"

namespace wrenly_app::quick {

namespace {

using vorn::el::tx::Tx;

std::string trimmed(std::string_view text) { return std::string(vorn::utf8::trim_white_space(text)); }

// The card hangs from the top of the screen the user is looking at: the one under the pointer.
vorn::windows::PlaceRequest card_place() {
  return vorn::windows::PlaceRequest::make(vorn::windows::UnderPointer{},
                                           vorn::windows::Anchored{120, 0, vorn::windows::Align::Centre, false});
}

// The three requests of a shown card, in this order: the state, the placement, then show.
void show_card(vorn::app::AppHandle<Quick>& handle, State state, std::optional<grab::Grab> taken, uint64_t number,
               bool zh) {
  handle.update([state = std::move(state), taken = std::move(taken), number, zh](Quick& card, Tx&) mutable {
    card.begin(std::move(state), std::move(taken), number, zh);
  });
  handle.place(card_place());
  handle.show();
}

const store::Check* ready_check(const Quick& card) {
  const auto* ready = std::get_if<state::Ready>(&card.state);
  return ready ? &ready->check : nullptr;
}

// The landing on the main model: the account, and the check when the store keeps checks.
void land_in_main(store::Check check, std::optional<api::Account> account) {
  auto handle = HANDLE.get();
  if (!handle) return;
  handle->update([check = std::move(check), account = std::move(account)](App& app, Tx&) mutable {
    if (account) app.account = std::move(account);
    if (app.store.settings.keep_checks) app.store.add(std::move(check));
  });
}

void land_answer(uint64_t number, api::ReviewAnswer answer, std::string voice) {
  auto handle = QUICK.get();
  if (!handle) return;
  handle->update([number, answer = std::move(answer), voice = std::move(voice)](Quick& card, Tx&) mutable {
    std::optional<api::Account> for_main = answer.account;
    if (std::optional<store::Check> check = card.land(number, std::move(answer), voice)) {
      land_in_main(std::move(*check), std::move(for_main));
    }
  });
}

// Asks the service about the grabbed text and lands the answer on the card.
void ask_service(const std::string& text, const api::SharedBackend& backend, uint64_t number, std::string voice) {
  api::ReviewAnswer answer = backend->review(text, std::nullopt, voice);
  land_answer(number, std::move(answer), std::move(voice));
}

// Grabs the selection and shows the card for it; the text to check, none when there is nothing
// to ask about.
std::optional<std::string> show_selection(const std::optional<grab::FrontApp>& front, grab::Desktop& desktop,
                                          uint64_t number, bool zh) {
  auto handle = QUICK.get();
  if (!handle) return std::nullopt;
  std::optional<grab::Grab> taken = desktop.selection(front);
  if (!taken) {
    show_card(*handle, state::NoSelection{}, std::nullopt, number, zh);
    return std::nullopt;
  }
  std::string text = trimmed(taken->text);
  show_card(*handle, state::Checking{}, std::move(taken), number, zh);
  return text;
}

// Grabs the selection, shows the card for it and asks the service.
void check_selection(std::optional<grab::FrontApp> front, std::shared_ptr<grab::Desktop> desktop,
                     api::SharedBackend backend, uint64_t number, bool zh, std::string voice) {
  if (auto text = show_selection(front, *desktop, number, zh)) ask_service(*text, backend, number, std::move(voice));
}

}  // namespace

bool spawn_thread(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void Quick::begin(State next, std::optional<grab::Grab> taken, uint64_t number, bool zh) {
  Quick fresh;
  fresh.account = std::move(account);
  fresh.state = std::move(next);
  fresh.grab = std::move(taken);
  fresh.request = number;
  fresh.chinese = zh;
  *this = std::move(fresh);
}

std::optional<store::Check> Quick::land(uint64_t number, api::ReviewAnswer answer, std::string_view voice) {
  if (answer.account) account = std::move(answer.account);
  // A newer press has taken over, or the card moved on.
  if (number != request || !std::holds_alternative<state::Checking>(state)) return std::nullopt;
  if (const auto* trouble = std::get_if<api::Trouble>(&answer.outcome)) {
    state = state::Failed{*trouble};
    return std::nullopt;
  }
  const uint64_t now = store::now_ms();
  store::Check check = std::get<api::Reviewed>(std::move(answer.outcome))
                           .into_check(now, grab ? grab->app : std::string(), grab ? trimmed(grab->text) : std::string(),
                                       std::nullopt, std::string(voice));
  state = state::Ready{check};
  return check;
}

bool poll(Quick& card, Tx& tx, double now) {
  if (card.is_scene || !std::holds_alternative<state::Checking>(card.state)) return false;
  if (!card.progress_start) card.progress_start = now;
  const float p = progress_at(now - *card.progress_start, card.grab ? card.grab->text.size() : 0);
  tx.wake_after(std::chrono::milliseconds(60));
  if (std::abs(p - card.progress) <= 0.004f) return false;
  card.progress = p;
  return true;
}

bool on_key(Quick& card, const vorn::edit::keys::KeyEvent& event, Tx& tx) {
  namespace key = vorn::edit::keys::key;
  if (std::holds_alternative<key::Enter>(event.key)) {
    if (std::holds_alternative<state::NeedsPermission>(card.state)) trust(card, tx);
    else replace(card, tx);
    return true;
  }
  if (std::holds_alternative<key::Escape>(event.key)) {
    tx.close_window();
    return true;
  }
  // "c" and "o" act typed alone and as Command chords; "C" is another character.
  std::optional<char32_t> letter;
  if (const auto* typed = std::get_if<key::Text>(&event.key)) {
    const std::string_view text = typed->text.view();
    if (text == "c" || text == "o") letter = static_cast<char32_t>(text[0]);
  } else if (const auto* command = std::get_if<key::Command>(&event.key)) {
    if (!event.shift && (command->ch == U'c' || command->ch == U'o')) letter = command->ch;
  }
  if (letter == U'c') {
    copy(card, tx);
    return true;
  }
  if (letter == U'o') {
    open(card, tx);
    return true;
  }
  return false;
}

void on_focus(Quick&, bool focused, Tx& tx) {
  if (!focused) tx.close_window();
}

void copy(Quick& card, Tx& tx) {
  const store::Check* check = ready_check(card);
  if (!check) return;
  tx.copy(check->result);
  tx.close_window();
}

void trust(Quick&, Tx& tx) {
  // The settings address is not a web link: the transaction's own kind for it hands it to the
  // system past the web-link check.
  tx.open_accessibility_settings();
  tx.close_window();
}

void open(Quick& card, Tx& tx) {
  std::optional<store::Check> check;
  if (const store::Check* ready = ready_check(card)) check = *ready;
  std::optional<std::string> text;
  if (card.grab) text = trimmed(card.grab->text);
  if (auto handle = HANDLE.get()) {
    handle->update([check = std::move(check), text = std::move(text)](App& app, Tx&) mutable {
      if (check) {
        app.show_check(std::move(*check));
        return;
      }
      app.new_check();
      if (text) app.session->edit.replace_text(*text);
    });
    handle->open();
  }
  tx.close_window();
}

void replace(Quick& card, Tx& tx) {
  const store::Check* check = ready_check(card);
  if (!card.grab || !check) return;
  tx.close_window();
  // A paste that cannot start does nothing: the card is already closed.
  SPAWN.load()([taken = *card.grab, result = check->result] {
    std::this_thread::sleep_for(std::chrono::milliseconds(140));
    grab::desktop()->replace(taken, result);
  });
}

void log_in_main(std::string line) {
  auto handle = HANDLE.get();
  if (!handle) return;
  handle->update_if([line = std::move(line)](App&, Tx& tx) mutable {
    if (!tx.trace_events) tx.trace_events.emplace();
    tx.trace_events->push_back(std::move(line));
    return false;
  });
}

void start(App& main, Tx&) {
  auto handle = QUICK.get();
  if (!handle) return;
  const bool zh = main.zh();
  std::string voice(api::voice_key(main.store.settings.voice));
  const uint64_t number = REQUESTS.fetch_add(1) + 1;
  std::shared_ptr<grab::Desktop> desktop = grab::desktop();
  main.trusted = desktop->trusted();
  if (!main.trusted) {
    show_card(*handle, state::NeedsPermission{}, std::nullopt, number, zh);
    return;
  }
  std::optional<grab::FrontApp> front = desktop->front_app();
  bool started = false;
  if (desktop->answers_at_once()) {
    // The card comes up with the press itself. A run on virtual time (headless) then shows it at
    // the frame of the press, not at whichever frame the wall clock lets a worker reach first.
    std::optional<std::string> text = show_selection(front, *desktop, number, zh);
    if (!text) return;
    started = SPAWN.load()([text = std::move(*text), backend = main.backend, number, voice]() mutable {
      ask_service(text, backend, number, std::move(voice));
    });
  } else {
    started = SPAWN.load()([front = std::move(front), desktop, backend = main.backend, number, zh, voice]() mutable {
      check_selection(std::move(front), std::move(desktop), std::move(backend), number, zh, std::move(voice));
    });
  }
  // A press whose worker cannot start says so on the card instead of ending the program.
  if (!started) show_card(*handle, state::Failed{api::Trouble::Other}, std::nullopt, number, zh);
}

Quick Quick::scene(State state, std::optional<std::string> text, std::string app) {
  Quick card;
  card.state = std::move(state);
  if (text) card.grab = grab::Grab{std::move(*text), std::move(app), 0, 0};
  card.account = demo::account(12);
  card.request = 0;
  card.progress = 0.5f;
  card.chinese = false;
  card.is_scene = true;
  return card;
}

Quick Quick::scene_failed() {
  Quick card = scene(state::Failed{api::Trouble::Limit}, demo::letter(demo::Letter::Draft), "Mail");
  card.account = demo::account(0);
  return card;
}

}  // namespace wrenly_app::quick
