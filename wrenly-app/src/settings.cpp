// The settings page. Each control writes the settings file in its own press; there is nothing to
// apply or cancel.
#include "wrenly-app/src/settings.h"

#include <array>

#include <fmt/format.h>

#include "vorn/src/view/el/tx.h"
#include "vorn/src/services/open_url/open_url.h"
#include "vorn/src/engine/runtime/cx.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/check_view.h"
#include "wrenly-app/src/declare.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/ui.h"
#include "wrenly-app/src/voices.h"

namespace wrenly_app::settings {
namespace {

using layout_engine::AlignKeyword;

constexpr lang::Pair kTitle{"Settings", "設定"};
constexpr lang::Pair kLanguage{"Language", "語言"};
constexpr lang::Pair kSpeaks{"Wrenly speaks", "Wrenly 用嘅語言"};
constexpr lang::Pair kSpeaksLine{
    "Every label, message and the reason for each fix. What you write is never changed by this.",
    "所有標籤、訊息，同每個改正嘅解釋。你寫嘅嘢唔會因為呢度而改變。"};
constexpr lang::Pair kTeacher{"Teacher", "老師"};
constexpr lang::Pair kWhoExplains{"Who explains your mistakes", "邊個同你解釋"};
constexpr lang::Pair kFromAnyApp{"From any app", "喺任何 app"};
constexpr lang::Pair kCheckSelected{"Check the selected text", "檢查揀咗嘅字"};
constexpr lang::Pair kCheckSelectedLine{
    "Select text in Mail, Slack, a browser, anywhere. Press the keys, and the natural version comes up over your "
    "work. Return puts it in place.",
    "喺 Mail、Slack、瀏覽器，邊度都得：揀咗字，撳呢組鍵，自然版就會喺你做緊嘅嘢上面彈出嚟。撳 Return 就會取代原文。"};
constexpr lang::Pair kLetRead{"Let Wrenly read your selection", "俾 Wrenly 讀你揀咗嘅字"};
constexpr lang::Pair kLetReadLine{
    "macOS asks once. In System Settings, open Privacy & Security, then Accessibility, and switch Wrenly on. Wrenly "
    "reads the selection only when you press the keys.",
    "macOS 只會問一次。喺「系統設定」開「私隱與保安」，再入「輔助使用」，開啟 Wrenly。Wrenly 只會喺你撳呢組鍵嗰陣先讀你揀咗嘅字。"};
constexpr lang::Pair kOpenSettings{"Open Settings", "開啟設定"};
constexpr lang::Pair kOnThisMac{"On this Mac", "喺呢部 Mac"};
constexpr lang::Pair kKeep{"Keep my checks", "保留我嘅檢查"};
constexpr lang::Pair kKeepLine{
    "Your checks stay on this Mac, for the timeline and the lessons. Off, what you write is never saved: only each "
    "lesson's few words are.",
    "你嘅檢查只會留喺呢部 Mac，用嚟顯示紀錄同課堂。熄咗之後，你寫嘅嘢唔會儲存，只會留低每一課嗰幾個字。"};
constexpr lang::Pair kStored{"Checks and lessons on this Mac", "呢部 Mac 上面嘅檢查同課堂"};
// Used as a runtime format, so the compiler does not check it: both languages need two
// placeholders, checks first and lessons second. With 12 and 3 the English reads "12 checks, 3
// lessons."
constexpr lang::Pair kCounts{"{} checks, {} lessons.", "{} 個檢查，{} 課。"};
constexpr lang::Pair kClear{"Clear everything", "全部清除"};
constexpr lang::Pair kClearArmed{"Press again to clear", "再撳一次確認"};
constexpr lang::Pair kLook{"Look", "外觀"};
constexpr lang::Pair kAppearance{"Appearance", "深淺色"};
// kThemes and kThemeWords are read by the same index, which view also casts to and from Theme, so
// both lists and the enumerators must keep one order.
constexpr std::array<lang::Pair, 3> kThemes = {{{"System", "跟系統"}, {"Light", "淺色"}, {"Dark", "深色"}}};
constexpr std::array<std::string_view, 3> kThemeWords = {"system", "light", "dark"};
constexpr std::string_view kGlobalKeys = "Alt+Shift+K";


// A choice laid in a fixed width, so its track fills that width.
template <class F>
El choice(const Look& look, float width, std::string_view key, const std::vector<std::string_view>& options,
          size_t selected, F pick) {
  return vorn::el::group().w(width).child(ui::segments(look, key, options, selected, pick));
}

// Gives the option to mark, in the order view lists them: 0 for Chinese, 1 for English. A stored
// language that is neither "zh" nor "en", such as the empty default, follows the system until a
// press stores one of the two.
size_t language_index(const App& app) {
  const std::string& language = app.store.settings.language;
  if (language == "zh") return 0;
  if (language == "en") return 1;
  return app.system_zh ? 0 : 1;
}

El clear_button(const Look& look, bool armed) {
  El button = armed ? ui::quiet(look, "clear", kClearArmed.shown(look), ui::Icon::Trash)
                    : ui::quiet(look, "clear", kClear.shown(look));
  // Clearing takes two presses: the first only sets confirm_clear, and the second empties the
  // store and disarms. The handler tests the flag in App, not `armed`, so it acts on the state at
  // the time of the press.
  return std::move(button).on_press<App>([](App& a) {
    if (!a.confirm_clear) {
      a.confirm_clear = true;
      return;
    }
    a.store.clear();
    a.confirm_clear = false;
    a.toast = Toast{a.zh() ? "已清除" : "Cleared", std::nullopt, nullptr};
  });
}

}  // namespace

El group(const Look& look, std::string_view title, std::vector<El> items) {
  const ui::Palette p = ui::pal(look);
  std::vector<El> rows;
  // A line goes before every row except the first, so three items become five rows and the card
  // never ends in a line. The lines' margin of 18 equals the side padding in item, which lines
  // them up with the text.
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) rows.push_back(vorn::el::group().h(1).mx(18).fill(p.line));
    rows.push_back(std::move(items[i]));
  }
  return ui::column(vorn::el::group())
      .w_full()
      .gap(9)
      .child(vorn::el::group().pl(4).child(ui::caps(look, title)))
      .child(
          ui::column(vorn::el::group()).w_full().radius(14).fill(p.card).border(1, p.line).children(std::move(rows)));
}

El item(const Look& look, std::string_view title, std::string_view description, El control) {
  const ui::Palette p = ui::pal(look);
  // The words take the width the control leaves, and the zero minimum lets them shrink below their
  // natural width, so a long description wraps instead of pushing the control out.
  El words = ui::column(vorn::el::group()).grow(1).min_w(0).gap(2).child(ui::text(title, ui::sans(14, 560), p.ink));
  if (!description.empty()) {
    words = std::move(words).child(ui::text(description, ui::sans(12.5f, 450, 20), p.muted).wrap().w_full());
  }
  return ui::align_items(vorn::el::group(), AlignKeyword::Center)
      .w_full()
      .px(18)
      .py(14)
      .gap(18)
      .child(std::move(words))
      .child(std::move(control));
}

// `app` is read-only while the page is built; changes happen in press handlers that are given the
// App later. Those handlers capture nothing, whereas the [&] lambdas below run at once within this
// call and so may use its locals.
El view(const Look& look, const App& app, vorn::runtime::cx::Cx& cx) {
  // A voice that is not in the list falls back to index 0, so that VOICES[voice] below can be
  // read. This affects the drawing only; the stored setting stays as it is until a voice is
  // pressed.
  const std::string_view stored_voice = api::voice_key(app.store.settings.voice);
  const size_t voice = voices::index_of(stored_voice).value_or(0);
  std::vector<std::string_view> voice_names;
  for (const voices::Voice& v : voices::VOICES) voice_names.push_back(v.name.shown(look));
  std::vector<std::string_view> theme_names;
  for (const lang::Pair& t : kThemes) theme_names.push_back(t.shown(look));

  std::vector<El> any_app;
  any_app.push_back(
      item(look, kCheckSelected.shown(look), kCheckSelectedLine.shown(look), ui::keycap(look, kGlobalKeys, false)));
  if (!app.trusted) {
    // The settings pane is the system's own link, which the transaction's link policy (web and
    // mail only) would refuse, so it goes to the system's opener directly; if nothing opens it
    // the page has nothing better to say than its own text.
    any_app.push_back(item(look, kLetRead.shown(look), kLetReadLine.shown(look),
                           ui::quiet(look, "trust", kOpenSettings.shown(look)).on_press<App>([](App&) {
                             (void)vorn::open_url::open(vorn::el::tx::kAccessibilitySettingsLink);
                           })));
  }

  std::vector<El> groups;
  groups.push_back(group(look, kLanguage.shown(look), [&] {
    std::vector<El> rows;
    rows.push_back(item(look, kSpeaks.shown(look), kSpeaksLine.shown(look),
                        choice(look, 210, "language", {"中文", "English"}, language_index(app), [](App& a, size_t i) {
                          a.store.settings.language = i == 0 ? "zh" : "en";
                          a.store.save_settings();
                        })));
    return rows;
  }()));
  groups.push_back(group(look, kTeacher.shown(look), [&] {
    std::vector<El> rows;
    // The description is the chosen voice's blurb, so it changes with the selection. voice_names
    // was filled in the order of VOICES, which is what lets the pressed index pick the key.
    rows.push_back(item(
        look, kWhoExplains.shown(look), voices::VOICES[voice].blurb.shown(look),
        choice(look, 300, "voice", voice_names, voice, [](App& a, size_t i) { a.set_voice(voices::VOICES[i].key); })));
    return rows;
  }()));
  groups.push_back(group(look, kFromAnyApp.shown(look), std::move(any_app)));
  groups.push_back(group(look, kOnThisMac.shown(look), [&] {
    std::vector<El> rows;
    rows.push_back(item(look, kKeep.shown(look), kKeepLine.shown(look),
                        ui::switch_(look, "keep", app.store.settings.keep_checks).on_press<App>([](App& a) {
                          // save_settings also rewrites checks.json, so switching this off takes
                          // the written checks out of that file at once, unless it is locked for
                          // this run. They stay in memory, and switching it back on in the same
                          // run writes them again.
                          a.store.settings.keep_checks = !a.store.settings.keep_checks;
                          a.store.save_settings();
                        })));
    // The text from fmt::format is a temporary that ends with this statement, so the view of it
    // passed to item must not be kept. The check count is of those in memory, including ones that
    // "keep checks" off leaves out of the file.
    rows.push_back(
        item(look, kStored.shown(look),
             fmt::format(fmt::runtime(kCounts.shown(look)), app.store.checks.size(), app.store.lessons().size()),
             clear_button(look, app.confirm_clear)));
    return rows;
  }()));
  groups.push_back(group(look, kLook.shown(look), [&] {
    std::vector<El> rows;
    rows.push_back(item(look, kAppearance.shown(look), "",
                        choice(look, 210, "theme", theme_names, static_cast<size_t>(app.theme), [](App& a, size_t i) {
                          // The choice is held twice: a.theme marks the selected option here, and
                          // the word is what the file stores. Pressing Dark gives i = 2, hence
                          // Theme(2) and "dark"; setting just one would let the page and the file
                          // disagree.
                          a.theme = static_cast<Theme>(i);
                          a.store.settings.theme = std::string(kThemeWords[i]);
                          a.store.save_settings();
                        })));
    return rows;
  }()));

  // The about line has no text of its own, so the page ends with the last group.
  El body = ui::align_self(ui::column(vorn::el::group()), AlignKeyword::Center)
                .key("settings-body")
                .w_full()
                .max_w(680)
                .px(24)
                .pt(10)
                .pb(40)
                .gap(26)
                .children(std::move(groups));
  // The bar sits outside the scroller, so it stays in place while the groups scroll; the body is
  // centred and stops widening at 680.
  return ui::column(vorn::el::group())
      .key("settings")
      .w_full()
      .h_full()
      .child(check_view::page_bar(look, leading_inset(cx), kTitle.shown(look)))
      .child(ui::scroller(vorn::el::group(), 18).key("settings-scroll").child(std::move(body)));
}

}  // namespace wrenly_app::settings
