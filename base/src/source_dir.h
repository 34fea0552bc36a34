#pragma once
// The checkout's root folder, for tests, probes and benchmarks that read the fixtures, goldens
// and fonts kept in the tree. It is compiled into one small library of its own, so that the
// path, which differs between checkouts, reaches no other object file and a build in a second
// checkout reuses the compiler cache of the first.

namespace vorn {

const char* source_dir();

}  // namespace vorn
