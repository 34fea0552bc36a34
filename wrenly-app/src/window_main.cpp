// The window program: the application with its windows, headless runs and probes. `wrenly-app`
// runs it in its own place for everything but the command line.
#include <sys/prctl.h>

#include "wrenly-app/src/declare.h"

int main() {
  ::prctl(PR_SET_NAME, "Wrenly", 0, 0, 0);
  wrenly_app::run_app();
}
