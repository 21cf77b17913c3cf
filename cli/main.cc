// tilora-cli: makes collage wallpapers from a folder of pictures, without a window.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("usage: tilora-cli [--config PATH] [--seed N] [options]\n", stderr);
  return 2;
}
