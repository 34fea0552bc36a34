/*
 * Turns the arguments of a terminal call into one backend request and prints the answer as a JSON
 * object. The caller asks wants_command_line first, because run reads the command word without
 * checking that it is there. For a check, run sorts options from words, settles the voice, finds
 * the text, settles the style and only then calls the backend. Usage errors go to io.err and
 * return 2 before anything reaches io.out, so standard output carries JSON or nothing.
 */
#include "wrenly-app/src/cli.h"

#include <unistd.h>

#include <cerrno>

#include "base/src/quoted.h"
#include "wrenly-app/src/json_out.h"
#include "wrenly-app/src/text.h"

namespace wrenly_app::cli {
namespace {

namespace out = json_out;

template <class List>
std::string join_keys(const List& list) {
  std::string s;
  for (const api::Label& label : list) {
    if (!s.empty()) s += ", ";
    s += label.key;
  }
  return s;
}

std::string join_words(const std::vector<std::string>& words) {
  std::string s;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) s += ' ';
    s += words[i];
  }
  return s;
}

}  // namespace

// The size test must come first: args[0] is the program path, and a start without arguments has no
// args[1] to compare.
bool wants_command_line(std::span<const std::string> args) {
  return args.size() >= 2 && (args[1] == "check" || args[1] == "status");
}

std::string account_json(const std::optional<api::Account>& account) {
  if (!account) return "null";
  std::string s = "{";
  out::key(s, "remaining"); out::number(s, uint64_t{account->remaining}); s += ',';
  out::key(s, "limit"); out::number(s, uint64_t{account->limit}); s += ',';
  out::key(s, "plan"); out::string(s, account->plan);
  s += '}';
  return s;
}

std::string status_json(bool ok, std::string_view server, const std::optional<api::Account>& account) {
  std::string s = "{";
  out::key(s, "ok"); out::boolean(s, ok); s += ',';
  out::key(s, "server"); out::string(s, server); s += ',';
  out::key(s, "account"); s += account_json(account);
  s += '}';
  return s;
}

// Both shapes begin with "ok" and end with "account", so a script can branch on the first key and
// read the balance either way.
std::string check_json(const api::ReviewAnswer& answer) {
  std::string s = "{";
  if (const auto* reviewed = std::get_if<api::Reviewed>(&answer.outcome)) {
    out::key(s, "ok"); out::boolean(s, true); s += ',';
    out::key(s, "result"); out::string(s, reviewed->result); s += ',';
    out::key(s, "translated"); out::boolean(s, reviewed->translated); s += ',';
    out::key(s, "from"); out::number(s, uint64_t{reviewed->from}); s += ',';
    out::key(s, "to"); out::number(s, uint64_t{reviewed->to}); s += ',';
    out::key(s, "fixes"); s += '[';
    for (size_t i = 0; i < reviewed->fixes.size(); ++i) {
      if (i) s += ',';
      s += store::encode_fix(reviewed->fixes[i]);
    }
    s += "],";
  } else {
    // Relies on the outcome being either Reviewed or Trouble; with a third alternative in the
    // variant this std::get would throw.
    const api::Trouble trouble = std::get<api::Trouble>(answer.outcome);
    out::key(s, "ok"); out::boolean(s, false); s += ',';
    out::key(s, "why"); out::string(s, api::trouble_name(trouble)); s += ',';
    out::key(s, "error"); out::string(s, api::words(trouble, answer.account).first); s += ',';
  }
  out::key(s, "account"); s += account_json(answer.account);
  s += '}';
  return s;
}

std::string read_input(int fd) {
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < kMaxInput) {
    // The request shrinks near the cap, so bytes can reach kMaxInput but never pass it.
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, kMaxInput - bytes.size()));
    // A signal can interrupt read before any byte arrives; that is not a failure, so the call is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Keep what was read, less a character the error cut in two.
      const size_t valid = vorn::utf8::valid_prefix(bytes);
      // A UTF-8 character has at most 4 bytes, so a cut one leaves 1 to 3 behind: "ab" plus two
      // bytes of a three-byte character gives size 4, valid 2, and "ab" is kept. A tail of 4 or
      // more means the input itself was not UTF-8.
      if (bytes.size() - valid >= 4) return {};
      bytes.resize(valid);
      return bytes;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  if (!vorn::utf8::valid(bytes)) return {};
  return bytes;
}

int run(std::span<const std::string> args, const api::Backend& backend, std::string_view stored_voice, Io& io) {
  if (args[1] == "status") {
    const std::optional<api::Account> account = backend.account();
    io.out(status_json(account.has_value(), api::server_url(), account) + "\n");
    return account ? 0 : 1;
  }

  std::optional<std::string> style;
  // A stored voice the program does not know is the default one, as the settings screen shows
  // it; only a --voice typed here can be refused.
  std::string voice(api::voice_key(stored_voice));
  std::vector<std::string> words;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--style") {
      // A --style with nothing after it counts as no style, even if an earlier --style had set
      // one.
      if (i + 1 < args.size()) style = args[++i];
      else style.reset();
    } else if (args[i] == "--voice") {
      voice = i + 1 < args.size() ? args[++i] : std::string();
    } else {
      words.push_back(args[i]);
    }
  }

  // Tested before standard input is read, so a mistyped teacher is refused at once instead of
  // after the user has typed the text.
  if (!api::voice_at(voice)) {
    io.err("Wrenly: no teacher called " + vorn::terminal_safe(voice) + ". Teachers: " + join_keys(api::VOICES) + "\n");
    return 2;
  }
  std::string text = join_words(words);
  if (text.empty() || text == "-") {
    text = io.read_input();
  } else if (!vorn::utf8::valid(text)) {
    text.clear();  // like standard input: bytes that are not UTF-8 are nothing to check
  }
  const std::string_view trimmed = vorn::utf8::trim_white_space(text);
  if (trimmed.empty()) {
    io.err("Wrenly: nothing to check. Usage: wrenly-app check [--style formal] [--voice strict] <text | ->\n");
    return 2;
  }
  if (style && !api::style_name(*style)) {
    io.err("Wrenly: no style called " + vorn::terminal_safe(*style) + ". Styles: " + join_keys(api::STYLES) + "\n");
    return 2;
  }
  const api::ReviewAnswer answer = backend.review(trimmed, style, voice);
  io.out(check_json(answer) + "\n");
  // A refused or failed check has still printed its JSON above; only the exit code differs.
  return std::holds_alternative<api::Reviewed>(answer.outcome) ? 0 : 1;
}

}  // namespace wrenly_app::cli
