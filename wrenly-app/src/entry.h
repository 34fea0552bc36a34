#pragma once
namespace wrenly_app {
// The process entry: names the process, then runs the command line, or runs the window program
// installed beside this one in its place (with the same arguments) for everything else.
int main(int argc, char** argv);
}  // namespace wrenly_app
