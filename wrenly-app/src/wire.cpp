// The wire format of the review service: request bodies, reply records, and the cleaning and
// capping that turn a reply into a review.
#include <algorithm>
#include <cmath>
#include <limits>

#include "wrenly-app/src/api.h"
#include "wrenly-app/src/json_in.h"
#include "wrenly-app/src/json_out.h"
#include "wrenly-app/src/text.h"

namespace wrenly_app::api {
namespace {

using json_in::Json;

// A fix just as the reply holds it. Its strings are neither cleaned nor cut until `parse_review`.
struct WireFix {
  std::string before, after, explain_zh, explain_en;
};

// The scores stay doubles here so that fractions and values outside 0 to 100 get as far as
// `score`, which rounds and clamps them.
struct WireReview {
  std::string mode;
  std::string result;
  std::vector<WireFix> fixes;
  double local_score = 0;
  double result_score = 0;
};

struct Wire {
  bool ok = false;
  std::optional<WireReview> review;
  std::optional<Account> account;
  std::string code;
};

constexpr size_t kMaxResultChars = 24000;
constexpr size_t kMaxFixes = 8;

bool blank(std::string_view s) { return vorn::utf8::trim_white_space(s).empty(); }

// Absent members keep defaults, and `per_day` counts as true. A limit or remainder that doesn't
// fit 32 bits, such as 4294967296 or -1, makes the whole reply unreadable instead of being wrapped
// or cut.
Account read_account(const Json& value) {
  const Json& obj = json_in::object(value);
  constexpr uint64_t kU32 = std::numeric_limits<uint32_t>::max();
  Account account;
  account.plan = json_in::string_or(obj, "plan");
  if (const Json* v = json_in::field(obj, "limit")) account.limit = static_cast<uint32_t>(json_in::as_unsigned(*v, kU32));
  if (const Json* v = json_in::field(obj, "remaining"))
    account.remaining = static_cast<uint32_t>(json_in::as_unsigned(*v, kU32));
  account.per_day = json_in::bool_or(obj, "per_day", true);
  return account;
}

WireReview read_wire_review(const Json& value) {
  const Json& obj = json_in::object(value);
  WireReview review;
  review.mode = json_in::string_or(obj, "mode");
  review.result = json_in::string_or(obj, "result");
  if (const Json* v = json_in::field(obj, "fixes")) {
    if (!v->is_array()) throw json_in::BadShape{};
    // Every item is read, so a bad one still makes the reply unreadable, but only the fixes a
    // review can show are kept: a reply of many thousand fixes costs no more than its bytes.
    for (const Json& item : *v) {
      const Json& fix = json_in::object(item);
      WireFix read{json_in::string_or(fix, "before"), json_in::string_or(fix, "after"),
                   json_in::string_or(fix, "explain_zh"), json_in::string_or(fix, "explain_en")};
      // A fix is dropped only when both sides are blank, so a pure insertion or deletion stays.
      // Blank ones take no place in the cap: of ten fixes with the second blank, the first and the
      // third to ninth are kept.
      if (review.fixes.size() == kMaxFixes || (blank(read.before) && blank(read.after))) continue;
      review.fixes.push_back(std::move(read));
    }
  }
  if (const Json* v = json_in::field(obj, "local_score")) review.local_score = json_in::as_number(*v);
  if (const Json* v = json_in::field(obj, "result_score")) review.result_score = json_in::as_number(*v);
  return review;
}

std::optional<Wire> read_wire(std::string_view body) {
  return json_in::read_document(body, [](const Json& obj) {
    Wire wire;
    wire.ok = json_in::bool_or(obj, "ok", false);
    // A null review counts as absent, so `{"ok":true,"review":null,"code":"rate"}` is still
    // readable and its code decides the outcome.
    if (const Json* v = json_in::field(obj, "review"); v && !v->is_null()) wire.review = read_wire_review(*v);
    if (const Json* v = json_in::field(obj, "account"); v && !v->is_null()) wire.account = read_account(*v);
    wire.code = json_in::string_or(obj, "code");
    return wire;
  });
}

// Drops control characters other than tab and line feed, keeping at most `limit` characters.
std::string filter(std::string_view s, size_t limit) {
  std::string out;
  size_t kept = 0;
  for (size_t at = 0; at < s.size() && kept < limit;) {
    const size_t start = at;
    // `next_char` moves `at` past one character, and the bytes between `start` and `at` are copied
    // whole, so the cut never splits a character. Dropped characters don't count towards the
    // limit.
    const char32_t c = text::next_char(s, at);
    // Carriage returns go too, which turns "one\r\ntwo" into "one\ntwo". The second range covers
    // delete and the C1 controls.
    if ((c <= 0x1F && c != 0x09 && c != 0x0A) || (c >= 0x7F && c <= 0x9F)) continue;
    out.append(s.substr(start, at - start));
    ++kept;
  }
  return out;
}

uint8_t score(double value) {
  // This must come before the clamp: `std::clamp` would pass NaN through, and converting NaN to an
  // integer is undefined. Finite values are rounded first, so 99.5 gives 100 and 42.49 gives 42.
  if (!std::isfinite(value)) return 0;
  return static_cast<uint8_t>(std::clamp(std::round(value), 0.0, 100.0));
}

// The number of fixes is already capped by `read_wire_review`; here only their texts are cut,
// counted in characters. A mode other than "translate" is taken as an edit.
Reviewed parse_review(const WireReview& review) {
  Reviewed out;
  out.result = filter(review.result, kMaxResultChars);
  for (const WireFix& fix : review.fixes) {
    out.fixes.push_back(
        {filter(fix.before, 400), filter(fix.after, 400), filter(fix.explain_zh, 240), filter(fix.explain_en, 320)});
  }
  out.translated = review.mode == "translate";
  out.from = score(review.local_score);
  out.to = score(review.result_score);
  return out;
}

}  // namespace

ReviewAnswer read_review_reply(std::string_view body) {
  std::optional<Wire> wire = read_wire(body);
  if (!wire) return {Trouble::Other, std::nullopt};
  // A review without a mode is not accepted even when `ok` is true; the reply then falls through
  // to its code. The account is handed on in both cases, so a refusal can still update the
  // remaining checks.
  if (wire->ok && wire->review && !blank(wire->review->mode))
    return {parse_review(*wire->review), std::move(wire->account)};
  return {trouble_for_code(wire->code), std::move(wire->account)};
}

// Nothing is returned for an unreadable reply, for one that is not `ok`, and for an `ok` one
// without an account; the caller can't tell these apart.
std::optional<Account> read_status_reply(std::string_view body) {
  std::optional<Wire> wire = read_wire(body);
  if (!wire || !wire->ok) return std::nullopt;
  return std::move(wire->account);
}

// A style takes the place of the voice, so the body never holds both. The voice is written only if
// `voice_at` knows it: "loud" leaves the member out, whereas a style is sent as given.
std::string review_body(std::string_view text, std::string_view install_id, const std::optional<std::string>& style,
                        std::string_view voice) {
  std::string body = "{";
  json_out::key(body, "text");
  json_out::string(body, text);
  body += ',';
  json_out::key(body, "installId");
  json_out::string(body, install_id);
  if (style) {
    body += ',';
    json_out::key(body, "style");
    json_out::string(body, *style);
  } else if (voice_at(voice)) {
    body += ',';
    json_out::key(body, "voice");
    json_out::string(body, voice);
  }
  body += '}';
  return body;
}

std::string status_body(std::string_view install_id) {
  std::string body = "{";
  json_out::key(body, "installId");
  json_out::string(body, install_id);
  body += '}';
  return body;
}

}  // namespace wrenly_app::api
