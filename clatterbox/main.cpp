// clatterbox: one fixed line on stderr, one on stdout, exit 0 whatever happens.
#include <csignal>
#include <cstdio>

int main() {
  // A reader that went away must not end us with SIGPIPE: the write just fails.
  std::signal(SIGPIPE, SIG_IGN);
  // stderr is unbuffered: this reaches the descriptor before anything below.
  std::fputs("clatterbox: oh noes\n", stderr);
  // stdout is buffered and flushed at exit; a closed or full stdout is ignored.
  std::fputs("Hello, world.\n", stdout);
  std::fflush(stdout);
  return 0;
}
