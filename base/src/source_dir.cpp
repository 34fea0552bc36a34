/*
 * Hands out the VORN_SOURCE_DIR macro, a string fixed at compile time.
 */
#include "base/src/source_dir.h"

namespace vorn {

const char* source_dir() { return VORN_SOURCE_DIR; }

}  // namespace vorn
