#pragma once
// The terminal road: `check [--style S] [--voice V] <text | ->` and `status`, each printing one
// JSON object on standard output. Exit codes: 0 success, 1 the service failed or refused,
// 2 usage error.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "wrenly-app/src/api.h"

namespace wrenly_app::cli {

inline constexpr size_t kMaxInput = 1 << 20;

struct Io {
  // Reads standard input: its text when valid UTF-8, else empty (see `read_input`).
  std::function<std::string()> read_input;
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
};

// True when `args` (program path first) asks for the command line.
bool wants_command_line(std::span<const std::string> args);

// Runs the command with an already built backend and the stored voice (one the program does not
// know is the default voice); returns the exit code.
int run(std::span<const std::string> args, const api::Backend& backend, std::string_view stored_voice, Io& io);

// Standard input read to its end, at most `kMaxInput` bytes: bytes that are not valid UTF-8
// give the empty text; after a read error the valid text read before it is kept.
std::string read_input(int fd);

// The JSON objects the command line prints (without the final line feed).
std::string account_json(const std::optional<api::Account>& account);
std::string status_json(bool ok, std::string_view server, const std::optional<api::Account>& account);
std::string check_json(const api::ReviewAnswer& answer);

}  // namespace wrenly_app::cli
