// The demonstration back end, the sample data and the builders the scenes start from.
#include "wrenly-app/src/demo.h"

#include <memory>

#include "wrenly-app/src/text.h"

namespace wrenly_app::demo {
namespace {

// A check's id is its time in milliseconds, so an age in minutes places it on the timeline: 104
// minutes is kClockMs less 6240000.
constexpr uint64_t id_at_age(uint64_t minutes) { return kClockMs - minutes * 60000; }

// The "before" text of this fix and of fix_b is also the lookup key in kVoiced; changing it in one
// place alone makes voiced fall back to the plain wording.
store::Fix fix_a() {
  return fix("discuss about", "discuss", "discuss 後面唔使加 about。", "Discuss takes a direct object, so drop about.");
}
store::Fix fix_b() {
  return fix("follow up it", "follow up on it", "follow up 之後要加 on。", "Use follow up on before an object.");
}
store::Fix fix_c() {
  return fix("I already sent to you", "I've already sent it to you", "sent 後面要有受詞 it。", "Sent needs an object: it.");
}
store::Fix fix_d() {
  return fix("revert to me", "get back to me", "revert 係「還原」，唔係「回覆」。",
             "Revert means undo. Use get back to me.");
}
store::Fix fix_e() {
  return fix("interesting", "interested", "人感興趣用 -ed，事物先用 -ing。",
             "People are interested; things are interesting.");
}
store::Fix fix_f() {
  return fix("5 years experiences", "5 years of experience", "experience 做「經驗」唔加 s。",
             "Experience is uncountable here.");
}

// The first two fields together are the key; the last two replace the explanation of the fix they
// match.
struct Voiced {
  std::string_view before;
  std::string_view voice;
  std::string_view zh;
  std::string_view en;
};

constexpr std::array<Voiced, 6> kVoiced = {{
    {"follow up it", "warm", "差少少咋。follow up 後面加 on 先接到件事，好易漏㗎。",
     "So close. 'Follow up' needs 'on' before the thing. It's an easy one to miss."},
    {"follow up it", "strict", "follow up 後面個 on 去咗邊？跟進都要跟到尾㗎。",
     "Where did the 'on' go? If you follow up, follow through."},
    {"follow up it", "why", "中文講「跟進佢」，冇介詞，所以漏咗 on。英文係 follow up on it。",
     "Chinese says 跟進佢 with no preposition, so 'on' gets dropped. English says 'follow up on it'."},
    {"discuss about", "warm", "好多人都會咁寫㗎。discuss 後面直接講件事，唔使加 about，下次記住就得。",
     "Lots of people write this. 'Discuss' takes the thing directly, so drop 'about'. You'll get it next time."},
    {"discuss about", "strict", "discuss 已經包埋 about，仲加多個？一個意思講兩次，慳返啲啦。",
     "'Discuss' already means 'talk about'. Why say it twice? Save the ink."},
    {"discuss about", "why", "中文講「討論關於…」，直譯就多咗 about。英文 discuss 後面直接講件事。",
     "Chinese says 討論關於, so 'about' slips in. In English, 'discuss' takes the thing directly."},
}};

// Leaves the voice at the default of store::Check; a caller whose fixes have voiced wording sets
// it afterwards.
store::Check sample(uint64_t age, std::string_view source, std::string original, std::string_view result,
                    bool translated, uint8_t from, uint8_t to, std::vector<store::Fix> fixes) {
  store::Check check;
  check.id = id_at_age(age);
  check.source = std::string(source);
  check.original = std::move(original);
  check.result = std::string(result);
  check.translated = translated;
  check.from = from;
  check.to = to;
  check.fixes = std::move(fixes);
  return check;
}

}  // namespace

api::Account account(uint32_t remaining) { return api::Account{"free", 15, remaining, true}; }

// The draft is also the original of the first sample check, so a review of this exact letter finds
// that sample and returns the natural version.
std::string letter(Letter version) {
  std::string_view body;
  switch (version) {
    case Letter::Draft:
      body = "I want to discuss about the project timeline with you. I very like your suggestion yesterday "
             "and I will follow up it tomorrow.";
      break;
    case Letter::Natural:
      body = "I want to discuss the project timeline with you. I really like your suggestion from yesterday "
             "and I will follow up on it tomorrow.";
      break;
    case Letter::Formal:
      body = "I would like to discuss the project timeline with you. I greatly appreciate the suggestion you "
             "made yesterday, and I will follow up on it tomorrow.";
      break;
  }
  // Greeting and closing are shared, so two versions of the letter differ only in the body.
  return "Dear Ms Chan,\n\n" + std::string(body) + "\n\nBest regards,\nSam";
}

store::Fix fix(std::string_view before, std::string_view after, std::string_view zh, std::string_view en) {
  return store::Fix{std::string(before), std::string(after), std::string(zh), std::string(en)};
}

// Works on its own copy of the fix. The before and after texts stay as they are, and a fix or
// voice without an entry comes back unchanged.
store::Fix voiced(store::Fix fix, std::string_view voice) {
  for (const Voiced& v : kVoiced) {
    if (v.before == fix.before && v.voice == voice) {
      fix.zh = std::string(v.zh);
      fix.en = std::string(v.en);
      break;
    }
  }
  return fix;
}

// The ages rise down the list, and that order matters: scenes take the front as the letter and
// index 2 as the translated check. At kOffsetMinutes the clock reads 12:26, 746 minutes into the
// day, so ages 104 to 216 fall on today, 1136 to 1506 on yesterday and the last two three days
// back. The list is built anew on each call, so callers may move out of it.
std::vector<store::Check> checks() {
  std::vector<store::Check> list;
  list.push_back(sample(104, "Mail", letter(Letter::Draft), letter(Letter::Natural), false, 45, 95,
                        {voiced(fix_a(), "warm"), voiced(fix_b(), "warm")}));
  // Must name the same voice as the wording given to the two fixes above.
  list.back().voice = "warm";
  list.push_back(sample(191, "Slack", "Can you help me to check this file? I already sent to you.",
                        "Could you check this file for me? I've already sent it to you.", false, 58, 94, {fix_c()}));
  list.push_back(sample(216, "WhatsApp", "我聽日 WFH，有咩事 Slack 我",
                        "I'm working from home tomorrow. Message me on Slack if you need anything.", true, 0, 96,
                        {}));
  list.push_back(sample(1136, "Mail", "Please kindly revert to me by Friday.", "Please get back to me by Friday.",
                        false, 62, 96, {fix_d()}));
  list.push_back(sample(1341, "LinkedIn",
                        "I am interesting in this position and I have 5 years experiences in marketing.",
                        "I am interested in this position and I have 5 years of experience in marketing.", false,
                        40, 97, {fix_e(), fix_f()}));
  list.push_back(sample(1506, "Notes", "We need to discuss about the budget before the meeting.",
                        "We need to discuss the budget before the meeting.", false, 70, 98, {fix_a()}));
  list.push_back(sample(4350, "Mail", "Thanks for your fast reply. Please revert to me once it is confirmed.",
                        "Thanks for your quick reply. Please get back to me once it is confirmed.", false, 64, 96,
                        {fix_d()}));
  list.push_back(sample(4585, "Slack", "Let's discuss about it tmr, I am not free today",
                        "Let's discuss it tomorrow. I'm not free today.", false, 55, 95, {fix_a()}));
  return list;
}

// Result equals original and both scores are 97, so there is nothing to mark. Its id is the clock
// itself, later than any sample.
store::Check clean_check() {
  store::Check check;
  check.id = kClockMs;
  check.original = "Thanks for the update. I'll take a look this afternoon.";
  check.result = check.original;
  check.from = 97;
  check.to = 97;
  check.voice = "strict";
  return check;
}

api::ReviewAnswer Canned::review(std::string_view text, const std::optional<std::string>& style,
                                 std::string_view voice) const {
  api::Reviewed review;
  // A style always yields the formal letter, whatever the text, so scenes that rewrite should
  // start from the letter.
  if (style) {
    review.result = letter(Letter::Formal);
    review.from = 95;
    review.to = 97;
    // The demo:: prefix is needed: inside this class a plain account would find the member
    // function, which takes no argument. The balance is fixed and does not count down between
    // calls.
    return {review, demo::account(14)};
  }
  const std::string_view trimmed = vorn::utf8::trim_white_space(text);
  for (store::Check& check : checks()) {
    // The whole text must match, apart from outer white space; one changed letter leads to the
    // fallback below.
    if (check.original != trimmed) continue;
    review.result = std::move(check.result);
    review.translated = check.translated;
    review.from = check.from;
    review.to = check.to;
    // Rewords the fix for the voice asked for. The letter's warm wording is replaced under
    // "strict" or "why", while a fix such as fix_c keeps its single wording.
    for (store::Fix& f : check.fixes) review.fixes.push_back(voiced(std::move(f), voice));
    return {review, demo::account(14)};
  }
  // Unknown text comes back as its own result with equal scores and no fixes, like a text that
  // needed no change.
  review.result = std::string(trimmed);
  review.from = 96;
  review.to = 96;
  return {review, demo::account(14)};
}

std::optional<api::Account> Canned::account() const { return demo::account(12); }

// Replaces the store, and the settings in it, so a builder must call this before making its own
// changes. It leaves lessons_tab, quick and confirm_clear alone, which is why scenes expect a
// freshly built model.
void base(App& model) {
  model.store = store::Store::in_memory();
  model.backend = std::make_shared<const Canned>();
  model.sync_backend = true;
  model.clock = kClock;
  model.theme = Theme::System;
  model.account = account(12);
  model.session.reset();
  model.settings_open = false;
  model.toast.reset();
  model.trusted = true;
  model.system_zh = false;
}

void home(App& model) {
  base(model);
  std::vector<store::Check> samples = checks();
  // Adds the oldest first and the letter last, as the checks would have arrived in use.
  for (auto it = samples.rbegin(); it != samples.rend(); ++it) model.store.add(std::move(*it));
}

void draft(App& model, std::string_view text) {
  home(model);
  model.new_check();
  // Relies on new_check having opened a session; the pointer is used without a test.
  model.session->edit.replace_text(text);
}

void trouble(App& model, api::Trouble kind) {
  draft(model, letter(Letter::Draft));
  // Has to follow draft, which goes through base and sets the balance to 12 again.
  if (kind == api::Trouble::Limit) model.account = account(0);
  if (model.session) model.session->work = work::Failed{kind};
}

// With a style the request is a rewrite of an answered check, so the newest sample is opened;
// without one it is a first check of the draft letter.
void working(App& model, std::optional<std::string> style) {
  if (style) {
    home(model);
    model.open_check(model.store.checks.front().id);
  } else {
    draft(model, letter(Letter::Draft));
  }
  if (!model.session) return;
  // Only the state is set and no request is sent, so the screen stays in flight. The style is
  // moved here, after its last test.
  model.session->work = work::Checking{-2.0, std::string(model.session->edit.text()), std::move(style)};
  model.session->progress = 0.55f;
}

}  // namespace wrenly_app::demo
