// The functions the application builder calls: building the model, the start-up allowance
// request, the per-frame poll (toast and progress) and the window's keys.
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

#include "sys/accessibility/accessibility.h"
#include "base/src/fatal.h"
#include "vorn/src/text/clipboard/slot.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/http.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/text.h"

namespace wrenly_app {

using namespace std::chrono_literals;

// Surrounding white space is ignored and the match is exact and lower-case: " dark " gives Dark,
// while "Dark", an empty setting or an unknown word falls back to System.
Theme theme_of(std::string_view setting) {
  const std::string_view trimmed = vorn::utf8::trim_white_space(setting);
  if (trimmed == "light") return Theme::Light;
  if (trimmed == "dark") return Theme::Dark;
  return Theme::System;
}

// The store has to be opened first: the back end is built with its install id, and the theme comes
// from its settings.
App init() {
  App app;
  app.store = store::Store::open(store::default_dir());
  app.backend = std::make_shared<const api::Http>(api::server_url(), app.store.install_id);
  app.theme = theme_of(app.store.settings.theme);
  app.trusted = sys::accessibility::is_process_trusted();
  app.system_zh = lang::system_zh();
  return app;
}

// The worker owns a copy of the shared back end and the counter value, never a reference to `app`,
// because it is detached and can outlive this call. Its answer returns through HANDLE and is
// dropped when the handle is not filled or the back end has no account to give. `take_account`
// then decides whether the answer is still the newest.
void setup(App& app) {
  if (app.sync_backend) return;
  // Asked before any check was sent: an answer to a later check is newer than this one.
  const uint64_t asked_after = app.counter;
  try {
    std::thread([backend = app.backend, asked_after] {
      std::optional<api::Account> account = backend->account();
      if (!account) return;
      if (auto handle = HANDLE.get()) {
        handle->update_if([account = std::move(account), asked_after](App& app, vorn::el::tx::Tx& tx) mutable {
          if (!app.take_account(asked_after, std::move(account))) return false;
          tx.changed = true;
          return true;
        });
      }
    }).detach();
  } catch (const std::system_error&) {
    vorn::fatal("failed to spawn thread");
  }
}

// Eases towards 0.92 without passing it, so the bar never looks finished before the answer lands.
// For 500 bytes the divisor is 1 + 3 = 4, so after 4 seconds p = 0.92 × (1 − e^−1.8), about 0.77.
// The added 3 also keeps the divisor above zero for an empty text.
float progress_at(double t, size_t bytes) {
  const double p = 0.92 * (1.0 - std::exp(-1.8 * t / (static_cast<double>(bytes) / 500.0 + 3.0)));
  return static_cast<float>(p);
}

bool poll(App& app, vorn::el::tx::Tx& tx, double now) {
  bool redraw = false;
  if (app.toast && app.toast->copy && app.toast->copy->state().kind == vorn::clipboard::SecretState::Kind::Failed) {
    app.toast.reset();  // a refused copy is never announced as done
    redraw = true;
  }
  if (app.toast) {
    if (!app.toast->shown_at) {
      app.toast->shown_at = now;
      // Slightly longer than the 1.5 seconds tested below, so this one wake normally finds the
      // toast expired; earlier polls ask again in 200 ms.
      tx.wake_after(1600ms);
    } else if (now - *app.toast->shown_at >= 1.5) {
      app.toast.reset();
      redraw = true;
    } else {
      tx.wake_after(200ms);
    }
  }
  if (app.session) {
    if (auto* checking = std::get_if<work::Checking>(&app.session->work)) {
      if (!checking->started) checking->started = now;
      const float p = progress_at(now - *checking->started, app.session->edit.text().size());
      // The comparison is with the last drawn value, so steps too small to draw add up until
      // together they pass 0.004.
      if (std::fabs(p - app.session->progress) > 0.004f) {
        app.session->progress = p;
        redraw = true;
      }
      // Requested even when nothing was redrawn, since the curve only advances when it is polled.
      tx.wake_after(60ms);
    }
  }
  return redraw;
}

bool on_key(App& app, const vorn::edit::keys::KeyEvent& event, vorn::el::tx::Tx& tx) {
  namespace keys = vorn::edit::keys;
  if (auto* command = std::get_if<keys::key::Command>(&event.key)) {
    switch (command->ch) {
      case U',':
        app.open_settings();
        return true;
      case U'c':
        if (tx.has_text_selection) return false;  // the runtime copies the selection
        if (!app.session || !app.session->open) return false;
        app.copy(tx);
        return true;
      case U'n':
        app.new_check();
        return true;
      default:
        return false;
    }
  }
  // `back` reports false when nothing was open, so an Escape with no effect is left unhandled.
  if (std::holds_alternative<keys::key::Escape>(event.key)) return app.back();
  if (std::holds_alternative<keys::key::Enter>(event.key) && event.cmd) {
    // Once a result is open there is no draft on screen to send, so the key is declined.
    if (!app.session || app.session->open) return false;
    app.run();
    return true;
  }
  return false;
}

}  // namespace wrenly_app
