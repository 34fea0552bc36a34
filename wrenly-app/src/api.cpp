// Failure texts, the vocabularies, the base address rule and the review's conversion.
#include "wrenly-app/src/api.h"

#include <cstdlib>

#include "wrenly-app/src/text.h"

#ifndef WRENLY_DEFAULT_SERVER
// Used only when the build does not define the macro itself.
#define WRENLY_DEFAULT_SERVER "https://review.wrenly.app"
#endif

namespace wrenly_app::api {

std::string_view trouble_name(Trouble trouble) {
  // Indexed by the enum's value without a check: the names must keep the order of Trouble, and a
  // new kind needs its name at the same position.
  static constexpr std::array<std::string_view, 9> kNames = {"Offline", "Limit",   "Full",      "Rate", "Busy",
                                                            "Paused",  "TooLong", "Forbidden", "Other"};
  return kNames[static_cast<size_t>(trouble)];
}

// The second text is a view of a string literal, so it stays valid for the whole run; the first is
// owned because some texts contain numbers.
std::pair<std::string, std::string_view> words(Trouble trouble, const std::optional<Account>& account) {
  switch (trouble) {
    case Trouble::Offline:
      return {"Couldn't reach Wrenly. Check your internet connection.", "連唔到 Wrenly，檢查下你嘅網絡。"};
    case Trouble::Limit: {
      // Without an account the text assumes 15 a day. A daily account with limit 20 reads "today's
      // 20 checks", and one that is not daily gets the "free checks" text.
      const uint32_t limit = account ? account->limit : 15;
      if (!account || account->per_day)
        return {"You've used today's " + std::to_string(limit) + " checks. They come back at midnight, Hong Kong time.",
                "今日嘅額度用完喇，香港時間半夜重設，聽日再嚟。"};
      return {"You've used all " + std::to_string(limit) + " free checks.", "免費額度已經用完。"};
    }
    case Trouble::Full:
      return {"Wrenly is full right now: every place in this first version is taken.",
              "Wrenly 暫時滿額，第一版嘅名額已經用晒。"};
    case Trouble::Rate:
      return {"You're checking very fast. Wait a minute and try again.", "檢查得太快，等一分鐘再試。"};
    case Trouble::Busy:
      return {"Wrenly has reached today's limit for everyone. Try again tomorrow.",
              "今日太多人用，Wrenly 已經到咗上限，聽日再試。"};
    case Trouble::Paused:
      return {"Wrenly is taking a short break. Try again later.", "Wrenly 暫停一陣，遲啲再試。"};
    // The Cantonese text has 6000 written out, since a view cannot hold a built string; it has to
    // change together with kMaxTextChars.
    case Trouble::TooLong:
      return {"Too long. Check up to " + std::to_string(kMaxTextChars) + " characters at a time.",
              "太長喇，每次最多檢查 6000 字，分段再試。"};
    case Trouble::Forbidden:
      return {"This copy of Wrenly isn't allowed to use the service yet.", "呢個版本嘅 Wrenly 暫時未用得。"};
    case Trouble::Other:
      break;
  }
  return {"Something went wrong. Try again.", "出咗啲問題，再試一次。"};
}

std::string say(Trouble trouble, const std::optional<Account>& account, bool zh) {
  auto [en, cantonese] = words(trouble, account);
  return zh ? std::string(cantonese) : std::move(en);
}

// Most codes match their kind's name, but "balance" gives Paused. No code gives Offline. The match
// is exact, so "Limit" is Other.
Trouble trouble_for_code(std::string_view code) {
  if (code == "limit") return Trouble::Limit;
  if (code == "full") return Trouble::Full;
  if (code == "rate") return Trouble::Rate;
  if (code == "busy") return Trouble::Busy;
  if (code == "balance") return Trouble::Paused;
  if (code == "too_long") return Trouble::TooLong;
  if (code == "forbidden") return Trouble::Forbidden;
  return Trouble::Other;
}

// Callable only on an rvalue, because it moves the result and the fixes out; the review is spent
// afterwards. The style is absent for a plain check.
store::Check Reviewed::into_check(uint64_t id, std::string source, std::string text, std::optional<std::string> style,
                                  std::string voice) && {
  store::Check check;
  check.id = id;
  check.source = std::move(source);
  check.original = std::move(text);
  check.result = std::move(result);
  check.translated = translated;
  check.from = from;
  check.to = to;
  check.fixes = std::move(fixes);
  check.style = std::move(style);
  check.voice = std::move(voice);
  return check;
}

std::optional<std::pair<std::string_view, std::string_view>> style_name(std::string_view key) {
  for (const Label& style : STYLES)
    if (style.key == key) return std::pair{style.en, style.zh};
  return std::nullopt;
}

bool voice_at(std::string_view key) {
  for (const Label& voice : VOICES)
    if (voice.key == key) return true;
  return false;
}

// The indices rely on the order of VOICES: 0 warm, 1 strict, 2 why. An empty or unknown setting
// gives "warm". The view points at static text, so callers may keep it.
std::string_view voice_key(std::string_view setting) {
  if (setting == "why") return VOICES[2].key;
  if (setting == "strict") return VOICES[1].key;
  return VOICES[0].key;
}

std::string_view default_server() { return WRENLY_DEFAULT_SERVER; }

std::optional<std::string> accept_server(std::string_view value) {
  std::string_view v = vorn::utf8::valid(value) ? vorn::utf8::trim_white_space(value) : std::string_view{};
  while (!v.empty() && v.back() == '/') v.remove_suffix(1);

  // Parse the authority rather than test a prefix: "http://localhost:@evil.example" starts like
  // a local address but sends the text, in clear, to another host.
  auto split = [](std::string_view rest) {
    // The authority ends at the first slash, question mark or hash, or at the end of the text.
    const size_t end = rest.find_first_of("/?#");
    return end == std::string_view::npos ? rest : rest.substr(0, end);
  };
  auto plain_chars = [](std::string_view s) {
    // Unsigned, so that bytes of 0x80 and above do not turn negative and count as control
    // characters.
    for (unsigned char c : s)
      if (c <= 0x20 || c == 0x7F || c == '@' || c == '\\') return false;
    return true;
  };
  if (v.starts_with("https://")) {
    const std::string_view authority = split(v.substr(8));
    if (authority.empty() || !plain_chars(authority)) return std::nullopt;
    return std::string(v);
  }
  if (v.starts_with("http://")) {
    // Plain http only to this machine: the host, then the end or a numeric port.
    const std::string_view rest = v.substr(7);
    for (std::string_view host : {std::string_view("localhost"), std::string_view("127.0.0.1")}) {
      if (!rest.starts_with(host)) continue;
      std::string_view tail = rest.substr(host.size());
      if (tail.empty()) return std::string(v);
      // The host must end here, so a longer name that merely begins with "localhost" is refused.
      // So is a path directly after the host; a path after a port is kept.
      if (tail[0] != ':') return std::nullopt;
      const std::string_view port = split(tail.substr(1));
      // At most five digits keeps the number at 99999 or below, far from overflow; the range test
      // below then refuses 70000, for example.
      if (port.empty() || port.size() > 5) return std::nullopt;
      uint32_t number = 0;
      for (char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<uint32_t>(c - '0');
      }
      if (number > 65535) return std::nullopt;
      return std::string(v);
    }
  }
  return std::nullopt;
}

// A refused value falls back to the default just as an unset one does, with no message.
std::string server_url() {
  const char* value = std::getenv("WRENLY_SERVER");
  if (auto accepted = accept_server(value ? value : "")) return *accepted;
  return std::string(default_server());
}

}  // namespace wrenly_app::api
