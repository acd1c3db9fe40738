// Update documents that hold many targets, written once a process into TMPDIR (default /tmp) and
// removed at its end: n targets, each a calibration ID of 8 characters and a software ID of 3,
// 19 bytes a target in the file (19 MB for a million).
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "document/update_document_format.h"

namespace benchdoc {

class TargetDocuments {
 public:
  TargetDocuments() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessary-bench-targets-XXXXXX";
    if (::mkdtemp(pattern.data())) m_folder = pattern;
  }
  ~TargetDocuments() {
    std::error_code ec;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
  }

  // The file of a document with n targets; empty when it could not be written (message says why).
  const std::string& PathFor(long n, std::string& message) {
    std::string& path = m_paths[n];
    if (!path.empty() || m_folder.empty()) return path;
    CUpdateDocumentData doc;
    char cal[16], sw[8];
    for (long i = 0; i < n; ++i) {
      std::snprintf(cal, sizeof cal, "C%07ld", i % 10000000);
      std::snprintf(sw, sizeof sw, "SW%ld", i % 10);
      doc.m_targets.push_back(std::make_unique<CTargetObj>(cal, sw));
    }
    const std::string file = m_folder + "/targets-" + std::to_string(n) + ".rvq";
    if (rvq::SaveFile(file, doc, message)) path = file;
    return path;
  }

 private:
  std::string m_folder;
  std::map<long, std::string> m_paths;
};

inline TargetDocuments& Documents() {
  static TargetDocuments documents;
  return documents;
}

// The file of a document with n targets; nullptr, the benchmark skipped with the reason, when it
// could not be written.
inline const std::string* DocumentFor(benchmark::State& state, long n) {
  std::string message;
  const std::string& path = Documents().PathFor(n, message);
  if (!path.empty()) return &path;
  state.SkipWithError(message.c_str());
  return nullptr;
}

}  // namespace benchdoc
