#pragma once
// The review service as the application sees it: the backend interface, the failure kinds with
// their texts, the allowance record, the review handed to callers, and the style and voice
// vocabularies.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "wrenly-app/src/store.h"

namespace wrenly_app::api {

struct Account {
  std::string plan;
  uint32_t limit = 0;
  uint32_t remaining = 0;
  bool per_day = true;  // an account without the key counts as a daily allowance
  friend bool operator==(const Account&, const Account&) = default;
};

enum class Trouble : uint8_t { Offline, Limit, Full, Rate, Busy, Paused, TooLong, Forbidden, Other };

// The kind's name: "Offline", "Limit", …
std::string_view trouble_name(Trouble trouble);

// (English text, Cantonese text) for a failure, given the account the answer carried.
std::pair<std::string, std::string_view> words(Trouble trouble, const std::optional<Account>& account);
// The Cantonese text when `zh`, else the English one.
std::string say(Trouble trouble, const std::optional<Account>& account, bool zh);

// The kind a service code names; anything unknown is `Other`.
Trouble trouble_for_code(std::string_view code);

struct Reviewed {
  std::string result;
  std::vector<store::Fix> fixes;
  bool translated = false;
  uint8_t from = 0;
  uint8_t to = 0;

  store::Check into_check(uint64_t id, std::string source, std::string text, std::optional<std::string> style,
                          std::string voice) &&;
  friend bool operator==(const Reviewed&, const Reviewed&) = default;
};

// One answer of `review`: a review or a failure, and the allowance the reply carried.
struct ReviewAnswer {
  std::variant<Reviewed, Trouble> outcome;
  std::optional<Account> account;
};

// The review service. Implementations are callable from any thread at the same time.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual ReviewAnswer review(std::string_view text, const std::optional<std::string>& style,
                              std::string_view voice) const = 0;
  virtual std::optional<Account> account() const = 0;
};

using SharedBackend = std::shared_ptr<const Backend>;

struct Label {
  std::string_view key;
  std::string_view en;
  std::string_view zh;
};

inline constexpr std::array<Label, 8> STYLES = {{
    {"tone_boss", "Boss", "上司"},
    {"tone_colleague", "Colleague", "同事"},
    {"tone_client", "Client", "客"},
    {"tone_friend", "Friend", "朋友"},
    {"shorter", "Shorter", "精簡"},
    {"formal", "Formal", "正式"},
    {"casual", "Casual", "輕鬆"},
    {"poetic", "Poetic", "詩意"},
}};

inline constexpr std::array<Label, 3> VOICES = {{
    {"warm", "Warm senior", "暖心師姐"},
    {"strict", "Strict teacher", "嚴師"},
    {"why", "Linguist", "語言學家"},
}};

inline constexpr size_t kMaxTextChars = 6000;

// (English label, Chinese label) of a style key; exact, case-sensitive match.
std::optional<std::pair<std::string_view, std::string_view>> style_name(std::string_view key);
bool voice_at(std::string_view key);
// A stored voice setting as one of the three voice keys: one the program does not know is the
// first (the settings screen shows it so).
std::string_view voice_key(std::string_view setting);

// The service base address: WRENLY_SERVER when acceptable, else the built-in default.
std::string server_url();
// The rule itself, for a given value of WRENLY_SERVER (absent when refused).
std::optional<std::string> accept_server(std::string_view value);
std::string_view default_server();

// Turns a reply body into an answer (the body was already read as UTF-8 text).
ReviewAnswer read_review_reply(std::string_view body);
// The account of a /status reply, or none.
std::optional<Account> read_status_reply(std::string_view body);

// The request bodies, compact, keys in their fixed order.
std::string review_body(std::string_view text, std::string_view install_id, const std::optional<std::string>& style,
                        std::string_view voice);
std::string status_body(std::string_view install_id);

}  // namespace wrenly_app::api
