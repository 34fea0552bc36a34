#include "wrenly-app/src/entry.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "wrenly-app/src/cli.h"
#include "wrenly-app/src/declare.h"
#include "wrenly-app/src/http.h"
#include "wrenly-app/src/store.h"

namespace wrenly_app {

int main(int argc, char** argv) {
  ::prctl(PR_SET_NAME, "Wrenly", 0, 0, 0);
  const std::vector<std::string> args(argv, argv + argc);
  if (!cli::wants_command_line(args)) run_app();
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
