/*
 * Pure start-up helpers with no shared state: they read the command line, turn a relative file
 * name into a full path, split the template string into its fields, and tell whether a session bus
 * can be reached.
 */
#include "app/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

ShellRequest ParseCommandLine(const std::vector<std::string>& args) {
  ShellRequest r;
  bool switches = true;
  for (const std::string& a : args) {
    if (switches && a == "--") {
      switches = false;
      continue;
    }
    // A lone "-" is not a switch and is taken as the file name; after "--", even "-x" is one.
    if (switches && a.size() > 1 && a[0] == '-') continue;
    if (a.empty()) continue;
    r.kind = ShellRequest::fileOpen;
    r.fileName = a;
    break;
  }
  return r;
}

std::string FullPath(const std::string& name, const std::string& cwd) {
  if (name.empty() || name.front() == '/' || cwd.empty() || cwd.front() != '/') return name;
  std::vector<std::string> parts;
  const auto split = [](const std::string& path, const auto& add) {
    // "<=" reads the part after the last slash; find gives npos there, which min clamps to the
    // size.
    for (std::size_t start = 0; start <= path.size();) {
      const std::size_t slash = std::min(path.find('/', start), path.size());
      const std::string part = path.substr(start, slash - start);
      if (!part.empty() && part != ".") add(part);
      start = slash + 1;
    }
  };
  split(cwd, [&](const std::string& part) { parts.push_back(part); });
  // How many parts come from cwd: only those are left for a "..".
  std::size_t fromCwd = parts.size();
  split(name, [&](const std::string& part) {
    // A ".." pops only while no part of name is in yet, e.g. cwd "/a/b" and "../c/../d" give
    // "/a/c/../d".
    if (part == ".." && parts.size() == fromCwd) {
      if (!parts.empty()) parts.pop_back();
      fromCwd = parts.size();
    } else {
      parts.push_back(part);
    }
  });
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  // cwd "/" with name ".." leaves no parts, hence "/".
  return full.empty() ? "/" : full;
}

std::string FullPath(const std::string& name) {
  if (name.empty() || name.front() == '/') return name;
  std::string cwd(PATH_MAX, '\0');
  if (!::getcwd(cwd.data(), cwd.size())) return name;
  // getcwd ends the path at its first nul.
  cwd.resize(cwd.find('\0'));
  return FullPath(name, cwd);
}

TemplateStrings ParseTemplateString(const std::string& text) {
  std::string fields[7];
  std::size_t start = 0;
  for (std::string& f : fields) {
    // Text with fewer than seven lines leaves the last fields empty; any text after the seventh
    // line is ignored.
    if (start > text.size()) break;
    const std::size_t nl = text.find('\n', start);
    f = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? text.size() + 1 : nl + 1;
  }
  return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

bool HasSessionBus(const char* busAddress, const std::string& runtimeFolder) {
  // An address that is set but empty means no bus, without looking at the folder.
  if (busAddress) return *busAddress != '\0';
  struct stat st {};
  return !runtimeFolder.empty() && ::stat((runtimeFolder + "/bus").c_str(), &st) == 0;
}
