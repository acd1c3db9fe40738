#include "view/clipboard_holder.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "clipholder/holder_program.h"
#include "platform/path.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the holder may take to read the text and take the clipboard.
constexpr std::chrono::seconds kHolderWait{5};

// Waits for fd to be ready for events until the deadline; false when it is not by then.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd wait{fd, events, 0};
    const int n = poll(&wait, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Hands the text over and waits for the holder to say that it owns the clipboard, and then for it
// to close its standard output, after which it holds nothing but its display connection.
bool HandOver(int text, int ready, const std::string& utf8, Clock::time_point deadline) {
  for (size_t sent = 0; sent < utf8.size();) {
    if (!WaitFor(text, POLLOUT, deadline)) return false;
    const ssize_t n = send(text, utf8.data() + sent, utf8.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
      sent += static_cast<size_t>(n);
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
      return false;
  }
  // The end of the text.
  shutdown(text, SHUT_WR);
  char said[2];
  size_t count = 0;
  for (ssize_t n = 1; n != 0 && count < sizeof said;) {
    if (!WaitFor(ready, POLLIN, deadline)) return false;
    n = read(ready, said + count, sizeof said - count);
    if (n > 0)
      count += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR)
      return false;
  }
  return count == 1;
}

// The holder started from the program's own folder, with the text's end of a socket as its
// standard input and ready as its standard output; nothing else of this process goes with it:
// no other file, no folder, no session, no signal disposition. -1 when it cannot be started.
pid_t StartHolder(const std::string& display, int text, int ready) {
  const std::string program = tessary::ExecutableFolder() + kClipboardHolderProgram;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  posix_spawn_file_actions_adddup2(&actions, text, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ready, STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(display.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

pid_t HoldClipboardText(const std::string& display, const std::string& utf8) {
  int text[2], ready[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, text) != 0) return -1;
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(text[0]);
    close(text[1]);
    return -1;
  }
  const pid_t pid = StartHolder(display, text[1], ready[1]);
  close(text[1]);
  close(ready[1]);
  // The holder closes its end without a word when it cannot take the clipboard.
  const bool held = pid > 0 && HandOver(text[0], ready[0], utf8, Clock::now() + kHolderWait);
  close(text[0]);
  close(ready[0]);
  if (pid > 0 && !held) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return held ? pid : -1;
}
