#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/path.h"

namespace {

IReplaceFileCalls g_defaultCalls;
IReplaceFileCalls* g_calls = &g_defaultCalls;

constexpr char kTemporaryPrefix[] = ".tessary-";
constexpr std::size_t kTemporaryChars = 6;
constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// As many links in a chain as the kernel itself follows before it gives ELOOP.
constexpr int kMaxLinkHops = 40;
// Attempts at a temporary name that is not taken yet.
constexpr int kNameAttempts = 100;

// Writes all n bytes; done counts what went out, also when it fails part way.
bool WriteAll(int fd, const char* p, std::size_t n, std::size_t& done) {
  done = 0;
  while (n > 0) {
    const ssize_t w = g_calls->Write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  std::size_t done;
  return WriteAll(fd, p, n, done);
}

// The name the data goes to, and what it is now.
struct Target {
  std::string path;
  bool exists = false;
  struct stat st {};
};

// Follows symbolic links from path to the name the data goes to, so that the links stay. The name
// need not exist: a dangling link gets its target created. Returns 0 or the errno value.
int FollowLinks(const std::string& path, Target& t) {
  t.path = path;
  for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
    t.exists = ::lstat(t.path.c_str(), &t.st) == 0;
    if (!t.exists) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(t.st.st_mode)) return 0;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(t.path.c_str(), link, sizeof link);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) == sizeof link) return ENAMETOOLONG;
    const std::string to(link, static_cast<std::size_t>(n));
    t.path = to.front() == '/' ? to : tessary::ContainingFolder(t.path) + "/" + to;
  }
  return ELOOP;
}

// The mode a new file gets: what creating it would give.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes over a device or a named pipe as it stands. A pipe without a reader fails at once
// (ENXIO) rather than waiting for one.
int WriteInPlace(const std::string& target, const char* bytes, std::size_t length, ReplaceOutcome& outcome) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  const int flags = ::fcntl(fd, F_GETFL);
  int err = 0;
  std::size_t done = 0;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  if (!err && !WriteAll(fd, bytes, length, done)) err = errno;
  // A pipe or a device that cannot be synced has nothing to sync.
  if (!err && g_calls->Fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err && done > 0) outcome = ReplaceOutcome::partlyWritten;
  return err;
}

// Runs make on temporary names in dir until one is not taken yet (make gives EEXIST for a taken
// one); name is the one that worked. Returns 0 or the errno value.
template <typename Make>
int OnFreeTemporaryName(const std::string& dir, std::string& name, Make make) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = g_calls->TemporaryName(dir);
    const int err = make(candidate);
    if (err != EEXIST) {
      if (!err) name = candidate;
      return err;
    }
  }
  return EEXIST;
}

// The new file: unnamed (O_TMPFILE) where the file system has such files, else a named temporary
// file that is removed again unless it took the document's place.
struct NewFile {
  int fd = -1;
  std::string name;  // empty while it has none
};

// Locks the new file for as long as the save runs, so that another save's clean-up
// (RemoveStaleTemporaries) leaves it alone. False only when such a clean-up holds it just now;
// where the file system has no such locks the clean-up cannot take one either.
bool LockNewFile(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 || (errno != EAGAIN && errno != EACCES);
}

// Whether name still is the file open at fd (a clean-up may have removed it before the lock).
bool StillNamed(int fd, const std::string& name) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

int CreateNewFile(const std::string& dir, NewFile& f) {
  // The unnamed file gets its name through /proc.
  if (g_calls->UnnamedFiles() && ::access("/proc/self/fd", F_OK) == 0) {
    f.fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // It is locked too, for the moment it has a temporary name before it takes the document's.
    if (f.fd >= 0) {
      LockNewFile(f.fd);
      return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  return OnFreeTemporaryName(dir, f.name, [&f](const std::string& name) {
    f.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (f.fd < 0) return errno;
    if (LockNewFile(f.fd) && StillNamed(f.fd, name)) return 0;
    // Taken by a clean-up, which removes it: another name.
    ::close(f.fd);
    f.fd = -1;
    return EEXIST;
  });
}

// Gives the unnamed file its first name; EEXIST when the name is taken (nothing is replaced).
int LinkUnnamed(int fd, const std::string& to) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Puts the complete new file in target's place. A target that did not exist is not replaced if
// a file of that name appeared meanwhile (EEXIST).
int PutInPlace(NewFile& f, const std::string& dir, const std::string& target, bool exists, ReplaceOutcome& outcome) {
  if (f.name.empty()) {
    if (!exists) return LinkUnnamed(f.fd, target);
    // A rename is the only way to replace a name at once: the file gets a temporary name first.
    const int err = OnFreeTemporaryName(dir, f.name, [&f](const std::string& name) { return LinkUnnamed(f.fd, name); });
    if (err) return err;
  } else if (!exists) {
    if (::renameat2(AT_FDCWD, f.name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      f.name.clear();
      return 0;
    }
    // A file system without the flag takes the plain rename below.
    if (errno != EINVAL && errno != ENOSYS) return errno;
  }
  if (::rename(f.name.c_str(), target.c_str()) != 0) {
    const int err = errno;
    // A sticky folder (/tmp) lets only the file's owner replace it.
    struct stat folder;
    if (exists && (err == EPERM || err == EACCES) && ::stat(dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX))
      outcome = ReplaceOutcome::notReplaceable;
    return err;
  }
  f.name.clear();
  return 0;
}

// Reserves the space first, so that a full disk is found before anything is written.
int Reserve(int fd, std::size_t length) {
  if (length == 0 || length > static_cast<std::size_t>(INT64_MAX)) return 0;
  if (::fallocate(fd, 0, 0, static_cast<off_t>(length)) == 0) return 0;
  return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

// Removes from dir the temporary files that no running save holds: those of saves that were
// killed, which would otherwise stay for ever at full size. The document's own name is left, also
// if it looks like one.
void RemoveStaleTemporaries(const std::string& dir, const std::string& keep) {
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  const int dirFd = ::dirfd(folder);
  while (const struct dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name) || name == keep) continue;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    // A running save holds a write lock on its file, which keeps this read lock out.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    struct stat open, named;
    if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 &&
        ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == open.st_dev &&
        named.st_ino == open.st_ino)
      ::unlinkat(dirFd, name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(folder);
}

int WriteThroughNewFile(const std::string& target, const char* bytes, std::size_t length, bool exists, mode_t mode,
                        ReplaceOutcome& outcome) {
  const std::string dir = tessary::ContainingFolder(target);
  RemoveStaleTemporaries(dir, tessary::NamePart(target));
  NewFile f;
  if (const int err = CreateNewFile(dir, f)) {
    outcome = ReplaceOutcome::noNewFile;
    return err;
  }
  int err = 0;
  if (::fchmod(f.fd, mode) != 0 && errno != EPERM) err = errno;
  if (!err) err = Reserve(f.fd, length);
  if (!err && !WriteAll(f.fd, bytes, length)) err = errno;
  if (!err && g_calls->Fsync(f.fd) != 0) err = errno;
  if (!err) err = PutInPlace(f, dir, target, exists, outcome);
  // Once synced, a late error of close has nothing left to report.
  ::close(f.fd);
  if (!f.name.empty()) ::unlink(f.name.c_str());
  if (err) return err;
  // Make the new name durable; a failure here no longer puts the data at risk.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return 0;
}

}  // namespace

ssize_t IReplaceFileCalls::Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

int IReplaceFileCalls::Fsync(int fd) { return ::fsync(fd); }

// The same length whatever the document is called, so that a long name cannot push it past the
// limit.
std::string IReplaceFileCalls::TemporaryName(const std::string& dir) {
  static unsigned counter = 0;
  unsigned char r[kTemporaryChars];
  if (::getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long v = static_cast<unsigned long long>(now.tv_nsec) ^
                           static_cast<unsigned long long>(::getpid()) << 32 ^ ++counter * 0x9E3779B97F4A7C15ull;
    for (unsigned char& c : r) {
      c = static_cast<unsigned char>(v);
      v >>= 8;
    }
  }
  std::string name = dir + "/" + kTemporaryPrefix;
  for (unsigned char c : r) name += kNameChars[c % (sizeof kNameChars - 1)];
  return name;
}

void SetReplaceFileCalls(IReplaceFileCalls* calls) { g_calls = calls ? calls : &g_defaultCalls; }

bool IsTemporaryName(const std::string& name) {
  constexpr std::size_t kPrefixLength = sizeof kTemporaryPrefix - 1;
  return name.size() == kPrefixLength + kTemporaryChars && name.compare(0, kPrefixLength, kTemporaryPrefix) == 0 &&
         name.find_first_not_of(kNameChars, kPrefixLength) == std::string::npos;
}

int ReplaceFileContents(const std::string& path, const void* bytes, std::size_t length, ReplaceOutcome* outcome) {
  ReplaceOutcome ignored;
  ReplaceOutcome& result = outcome ? *outcome : ignored;
  result = ReplaceOutcome::unchanged;
  const char* data = static_cast<const char*>(bytes);
  Target target;
  if (const int err = FollowLinks(path, target)) return err;
  int err = 0;
  // Only a regular file can be replaced by another one; a device or a pipe is written as it is
  // (and a folder refuses the write).
  if (target.exists && !S_ISREG(target.st.st_mode)) {
    if (S_ISDIR(target.st.st_mode)) return EISDIR;
    err = WriteInPlace(target.path, data, length, result);
  } else {
    // The rename would replace a file that the user may not write; refuse as writing it would.
    if (target.exists && ::access(target.path.c_str(), W_OK) != 0) return errno;
    const mode_t mode = target.exists ? target.st.st_mode & 07777 : NewFileMode();
    err = WriteThroughNewFile(target.path, data, length, target.exists, mode, result);
  }
  if (!err) result = ReplaceOutcome::replaced;
  return err;
}
