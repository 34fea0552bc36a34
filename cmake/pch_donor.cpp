// The one source of the targets that donate precompiled headers (cmake/vorn.cmake): a target
// needs a source to compile its headers for, and this one adds nothing to any program.
