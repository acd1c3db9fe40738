/*
 * Splits paths at their last "/" and finds the running program's folder by reading the
 * /proc/self/exe link.
 */
#include "platform/path.h"

#include <limits.h>
#include <unistd.h>

namespace tessary {

std::string ContainingFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A slash at index 0 is kept, so "/c.sr" gives "/" rather than an empty name.
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length n.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  return FolderPart(std::string(buf, static_cast<size_t>(n)));
}

}  // namespace tessary
