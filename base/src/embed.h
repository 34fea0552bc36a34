#pragma once
// Assembles a file into the binary's read-only data: VORN_EMBED_FILE(name, "path") defines the
// symbols `name` and `name_end` around the file's bytes; declare them with
// `extern "C" const uint8_t name[], name_end[];`. The build passes the path.
#define VORN_EMBED_FILE(name, path)                                      \
  __asm__(".section .rodata\n.balign 16\n.global " #name "\n" #name ":\n" \
          ".incbin \"" path "\"\n.global " #name "_end\n" #name "_end:\n.previous\n")
