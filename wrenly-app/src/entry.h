#pragma once

namespace wrenly_app {

// The process entry: names the process, then runs the command line or starts the application.
int main(int argc, char** argv);

}  // namespace wrenly_app
