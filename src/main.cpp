#include <cstdio>

int main() {
  std::fputs("quaydeck: not built yet\n", stderr);
  return 1;
}
