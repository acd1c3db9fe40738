// The clipboard holder: see holder_program.h.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "clipholder/clipboard_server.h"

int main(int argc, char** argv) {
  // A display that goes is noticed by its connection's error, not by a signal.
  signal(SIGPIPE, SIG_IGN);
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(STDIN_FILENO, buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      text.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR)
      return 1;
  }
  // Its standard input is done with: the display's connection is then the one file it holds.
  close(STDIN_FILENO);
  return ServeClipboardText(argc > 1 ? argv[1] : nullptr, text, STDOUT_FILENO);
}
