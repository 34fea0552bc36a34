#include <cstdio>

int main() {
  std::fputs("Wrenly: the windowed application is not built yet; use `wrenly-app check` or `wrenly-app status`\n", stderr);
  return 2;
}
