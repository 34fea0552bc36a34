#include "wrenly-app/src/entry.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "wrenly-app/src/cli.h"
#include "wrenly-app/src/http.h"
#include "wrenly-app/src/store.h"

namespace wrenly_app {

namespace {

// The window program: the framework, the fonts and the drawing, which a check never needs. It
// lives beside this program; the process becomes it, so nothing of this one stays loaded.
[[noreturn]] void run_window_program(char** argv) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path window = self.parent_path() / "wrenly-app-window";
  if (!error) ::execv(window.c_str(), argv);
  const int why = error ? error.value() : errno;
  std::fprintf(stderr, "wrenly-app: cannot start %s: %s\n", window.c_str(), std::strerror(why));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  ::prctl(PR_SET_NAME, "Wrenly", 0, 0, 0);
  const std::vector<std::string> args(argv, argv + argc);
  if (!cli::wants_command_line(args)) run_window_program(argv);
  const store::Store store = store::Store::open_for_command_line(store::default_dir());
  const api::Http http(api::server_url(), store.install_id);
  cli::Io io{
      [] { return cli::read_input(STDIN_FILENO); },
      [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); },
      [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stderr); },
  };
  const int code = cli::run(args, http, store.settings.voice, io);
  std::fflush(stdout);
  return code;
}

}  // namespace wrenly_app
