#include <cstdio>

int main() {
  std::puts("dravo: the desktop window is not built yet");
  return 0;
}
