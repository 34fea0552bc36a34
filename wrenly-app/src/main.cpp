/*
 * Passes the arguments to wrenly_app::main and returns its result as exit status.
 */
#include "wrenly-app/src/entry.h"

int main(int argc, char** argv) { return wrenly_app::main(argc, argv); }
