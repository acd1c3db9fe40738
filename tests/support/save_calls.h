// Test stand-ins for the calls of a save and the reads of a file: installed while the object
// lives, each call made as the system would unless the test said otherwise.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/replace_file.h"

class SaveCalls : public IReplaceFileCalls {
 public:
  explicit SaveCalls(bool unnamedFiles = true) : unnamed(unnamedFiles) { SetReplaceFileCalls(this); }
  ~SaveCalls() override { SetReplaceFileCalls(nullptr); }
  SaveCalls(const SaveCalls&) = delete;
  SaveCalls& operator=(const SaveCalls&) = delete;

  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return write ? write(fd, data, size) : IReplaceFileCalls::Write(fd, data, size);
  }
  int Fsync(int fd) override {
    ++fsyncs;
    if (fsyncError == 0) return IReplaceFileCalls::Fsync(fd);
    errno = fsyncError;
    return -1;
  }
  bool UnnamedFiles() override { return unnamed; }
  std::string TemporaryName(const std::string& dir) override {
    if (names.empty()) return IReplaceFileCalls::TemporaryName(dir);
    const std::string name = dir + "/" + names.front();
    names.pop_front();
    return name;
  }

  // Every write, in place of ::write where set.
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  // Every fsync fails with this where it is not 0.
  int fsyncError = 0;
  int fsyncs = 0;
  // False: a named temporary file, as on a file system without unnamed files.
  bool unnamed = true;
  // The temporary names handed out first (without their folder).
  std::deque<std::string> names;
};

class FileReads : public IFileReads {
 public:
  explicit FileReads(std::function<ssize_t(int fd, void* out, std::size_t n)> read) : m_read(std::move(read)) {
    SetFileReads(this);
  }
  ~FileReads() override { SetFileReads(nullptr); }
  FileReads(const FileReads&) = delete;
  FileReads& operator=(const FileReads&) = delete;

  ssize_t Read(int fd, void* out, std::size_t n) override { return m_read(fd, out, n); }

 private:
  std::function<ssize_t(int fd, void* out, std::size_t n)> m_read;
};

// A write for SaveCalls::write that puts out ten bytes at most, then fails with EIO on the call
// after, then writes again.
inline ssize_t TenBytesThenFail(int fd, const void* data, std::size_t size) {
  static bool wrote = false;
  if (wrote) {
    wrote = false;
    errno = EIO;
    return -1;
  }
  wrote = true;
  return ::write(fd, data, std::min<std::size_t>(size, 10));
}
