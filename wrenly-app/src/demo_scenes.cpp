// The named demonstration scenes, in their fixed order. Each changes a freshly built main model
// into one screen state; the Chinese ones do what their English namesake does, then switch the
// interface (and a Quick card, when there is one) to Cantonese.
#include "wrenly-app/src/demo.h"

namespace wrenly_app::demo {
namespace {

// Opens the newest sample, the letter with two voiced fixes. Other scenes build on it, so its
// session is what they change.
void check(App& m) {
  home(m);
  m.open_check(m.store.checks.front().id);
}

void settings(App& m) {
  home(m);
  m.settings_open = true;
}

void home_lessons(App& m) {
  home(m);
  m.lessons_tab = true;
}

// The card is set after home has filled the main model, so the window behind it shows the ordinary
// timeline.
void quick_card(App& m, quick::State state, std::optional<std::string> text, std::string app) {
  home(m);
  m.quick = quick::Quick::scene(std::move(state), std::move(text), std::move(app));
}

// Takes the check from a fresh sample list, whose front has the same content as the newest check
// in the store.
void with_quick(App& m) {
  const store::Check newest = checks().front();
  quick_card(m, quick::state::Ready{newest}, newest.original, newest.source);
}

// The scene is a template argument, so each use is a plain function that fits the pointer in
// Scene; a capturing lambda would not. English must run first: it replaces the store, and a
// language set earlier would be lost with the old settings.
template <void (*English)(App&)>
void chinese(App& m) {
  English(m);
  m.store.settings.language = "zh";
  if (m.quick) m.quick->chinese = true;
}

void s_home(App& m) { home(m); }
void s_home_lessons_learned(App& m) {
  home_lessons(m);
  const std::vector<store::Lesson> lessons = m.store.lessons();
  // The key comes from the store's own lessons, so the scene still works when the samples change;
  // the test keeps front from being called on an empty list.
  if (!lessons.empty()) m.store.set_learned(lessons.front().key, true);
}
void s_home_empty(App& m) { base(m); }
void s_home_toast(App& m) {
  home(m);
  m.toast = Toast{"Copied", 0.0};
}
void s_check_new(App& m) { draft(m, ""); }
void s_check_draft(App& m) { draft(m, letter(Letter::Draft)); }
void s_check_working(App& m) { working(m, std::nullopt); }
void s_check_yours(App& m) {
  check(m);
  if (m.session) m.session->yours = true;
}
void s_check_translated(App& m) {
  home(m);
  // Index 2 is the WhatsApp sample, the one marked as translated; reordering checks() would open
  // another check here.
  m.open_check(m.store.checks[2].id);
}
void s_check_clean(App& m) {
  home(m);
  // The clean check is not among the samples, so it has to be in the store before it can be opened
  // by its id, kClockMs.
  m.store.add(clean_check());
  m.open_check(kClockMs);
}
void s_check_rewriting(App& m) { working(m, "formal"); }
void s_check_formal(App& m) {
  check(m);
  // Uses the model's own rewrite instead of setting fields, after base has put the canned back end
  // in place.
  m.rewrite("formal");
}
void s_check_strict(App& m) {
  check(m);
  m.explain_as("strict");
}
void s_check_why(App& m) {
  check(m);
  m.explain_as("why");
}
void s_check_asking(App& m) {
  check(m);
  if (!m.session) return;
  // Records which open check is being asked about again, so the state differs from a first check
  // of a draft. With nothing open it stays empty.
  m.session->again = m.session->open ? std::optional(m.session->open->id) : std::nullopt;
  m.session->work = work::Checking{-2.0, letter(Letter::Draft), std::nullopt};
  m.session->progress = 0.55f;
}
void s_check_limit(App& m) { trouble(m, api::Trouble::Limit); }
void s_check_offline(App& m) { trouble(m, api::Trouble::Offline); }
void s_settings_strict(App& m) {
  settings(m);
  // Comes after settings, whose call to home starts a new store.
  m.set_voice("strict");
}
void s_settings_clear(App& m) {
  settings(m);
  m.confirm_clear = true;
}
void s_settings_untrusted(App& m) {
  settings(m);
  // base sets trusted to true, so this must come last.
  m.trusted = false;
}
void s_quick_working(App& m) { quick_card(m, quick::state::Checking{}, letter(Letter::Draft), "Mail"); }
void s_quick_nothing(App& m) { quick_card(m, quick::state::NoSelection{}, std::nullopt, ""); }
void s_quick_untrusted(App& m) { quick_card(m, quick::state::NeedsPermission{}, std::nullopt, ""); }
void s_quick_limit(App& m) {
  home(m);
  m.quick = quick::Quick::scene_failed();
}

}  // namespace

// The extern declaration in the header gives this const table external linkage; without it the
// array would be private to this file. The size is part of the type: a surplus entry does not
// compile, but a missing one leaves an empty name and a null apply at the end, so change the
// number in both places along with the list.
const std::array<Scene, 45> SCENES = {{
    {"home", s_home},
    {"home-lessons", home_lessons},
    {"home-lessons-learned", s_home_lessons_learned},
    {"home-empty", s_home_empty},
    {"home-toast", s_home_toast},
    {"check-new", s_check_new},
    {"check-draft", s_check_draft},
    {"check-working", s_check_working},
    {"check", check},
    {"check-yours", s_check_yours},
    {"check-translated", s_check_translated},
    {"check-clean", s_check_clean},
    {"check-rewriting", s_check_rewriting},
    {"check-formal", s_check_formal},
    {"check-strict", s_check_strict},
    {"check-why", s_check_why},
    {"check-asking", s_check_asking},
    {"check-limit", s_check_limit},
    {"check-offline", s_check_offline},
    {"settings", settings},
    {"settings-strict", s_settings_strict},
    {"settings-clear", s_settings_clear},
    {"settings-untrusted", s_settings_untrusted},
    {"quick", with_quick},
    {"quick-working", s_quick_working},
    {"quick-nothing", s_quick_nothing},
    {"quick-untrusted", s_quick_untrusted},
    {"quick-limit", s_quick_limit},
    {"zh-home", chinese<s_home>},
    {"zh-home-lessons", chinese<home_lessons>},
    {"zh-home-empty", chinese<s_home_empty>},
    {"zh-check-new", chinese<s_check_new>},
    {"zh-check-working", chinese<s_check_working>},
    {"zh-check", chinese<check>},
    {"zh-check-strict", chinese<s_check_strict>},
    {"zh-check-why", chinese<s_check_why>},
    {"zh-check-translated", chinese<s_check_translated>},
    {"zh-check-clean", chinese<s_check_clean>},
    {"zh-check-limit", chinese<s_check_limit>},
    {"zh-settings", chinese<settings>},
    {"zh-settings-untrusted", chinese<s_settings_untrusted>},
    {"zh-quick", chinese<with_quick>},
    {"zh-quick-nothing", chinese<s_quick_nothing>},
    {"zh-quick-untrusted", chinese<s_quick_untrusted>},
    {"zh-quick-limit", chinese<s_quick_limit>},
}};

}  // namespace wrenly_app::demo
