#pragma once
// The main window's model: the timeline, the settings page and the check screen, and every
// command the main window's screens and keys call.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vorn/src/app/builder/app_handle.h"
#include "vorn/src/app/builder/once_slot.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/view/el/tx.h"
#include "wrenly-app/src/api.h"
#include "wrenly-app/src/quick.h"
#include "wrenly-app/src/store.h"

namespace wrenly_app {

namespace work {
struct Checking {
  std::optional<double> started;  // poll time the progress curve began; absent until the first poll
  std::string text;               // the text sent
  std::optional<std::string> style;
  friend bool operator==(const Checking&, const Checking&) = default;
};
struct Idle {
  friend bool operator==(Idle, Idle) = default;
};
struct Failed {
  api::Trouble kind = api::Trouble::Other;
  friend bool operator==(Failed, Failed) = default;
};
}  // namespace work

// What the check screen is doing.
using Work = std::variant<work::Checking, work::Idle, work::Failed>;

// One open check screen.
struct Session {
  std::optional<uint64_t> again;  // id of the stored check the running request re-checks
  vorn::edit::TextEdit edit;
  Work work = work::Idle{};
  std::string source;
  std::vector<store::Check> rewrites;  // results rewrites replaced, newest last
  std::optional<store::Check> open;    // the result on screen
  uint64_t request = 0;                // the request this screen waits for
  float progress = 0;
  bool yours = false;  // show the user's own text instead of the natural version

  // An empty-history screen around `text`; its editor takes the focus when first shown.
  static Session fresh(std::string_view text);
  bool checking() const { return std::holds_alternative<work::Checking>(work); }
};

enum class Theme : uint8_t { System, Light, Dark };

struct Toast {
  std::string text;
  std::optional<double> shown_at;
  // The copy a "Copied" toast announces: the toast goes when the clipboard refused it.
  std::shared_ptr<vorn::clipboard::Slot> copy;
};

struct App {
  std::optional<int64_t> clock;  // pinned "now" for the timeline (demonstrations)
  std::optional<Session> session;
  std::optional<quick::Quick> quick;
  std::optional<Toast> toast;
  store::Store store;
  std::optional<api::Account> account;
  // The request whose answer brought `account`; an answer to an older request does not replace
  // it. The allowance asked for at start-up counts as older than every later request.
  uint64_t account_from = 0;
  api::SharedBackend backend;
  uint64_t counter = 0;
  bool lessons_tab = false;
  bool settings_open = false;
  bool sync_backend = false;  // answer requests on the calling thread (the canned back end)
  bool confirm_clear = false;
  bool trusted = false;
  bool system_zh = false;
  Theme theme = Theme::System;

  // Commands.
  void run();
  // A paste into the check editor that would take it past what one check holds: only what fits
  // is pasted and the too-long note says why; true when it was cut so. A paste that fits is left
  // to the editor.
  bool paste_draft(std::string_view pasted);
  void send(std::string text, std::optional<std::string> style);
  void land(uint64_t n, api::ReviewAnswer answer);
  void explain_as(std::string_view voice);
  void set_voice(std::string_view voice);
  void rewrite(std::string_view style);
  void undo_rewrite();
  void edit_again();
  void copy(vorn::el::tx::Tx& tx);
  void remove_open();
  void open_check(uint64_t id);
  void show_check(store::Check check);
  void new_check();
  void open_settings();
  // Back and Escape: closes the settings page when it is open (disarming its clear button), else
  // the open check. False when there was nothing to close.
  bool back();
  std::optional<std::string> left() const;
  bool zh() const;
  // "Now" and the zone of check times: the pinned clock at UTC+8 in demonstrations, else the
  // system clock with each instant's own local offset.
  store::Zone zone() const;

  // Takes an allowance that came with request `n` unless a newer one is already shown.
  bool take_account(uint64_t n, std::optional<api::Account> reported);

 private:
  void show_toast(std::string text);
};

// The main window's handle, filled once at start-up; workers hand their answers back through it.
inline vorn::app::OnceSlot<vorn::app::AppHandle<App>> HANDLE;

using api::voice_key;
Theme theme_of(std::string_view setting);

// Functions handed to the application builder.
App init();
void setup(App& app);
bool poll(App& app, vorn::el::tx::Tx& tx, double now);
bool on_key(App& app, const vorn::edit::keys::KeyEvent& event, vorn::el::tx::Tx& tx);

// p = 0.92 (1 − e^(−1.8 t / (bytes / 500 + 3))): the drawn progress after `t` seconds.
float progress_at(double t, size_t bytes);

}  // namespace wrenly_app
