/*
 * Maps the program's settings onto named entries of a ProfileContents and back, checking what it
 * reads so that bad file contents are dropped instead of passed on. Recent files are numbered
 * entries, read as a list without repeats and written back in full with blanks past the end.
 * Command bar state is parsed and produced by CommandBarsState; this file only supplies the
 * lookups and replaces the section whole. Window placement is all or nothing over five entries,
 * and column widths come from a comma list with each field clamped.
 */
#include "settings/app_settings.h"

#include <algorithm>

namespace {

// Entry names are 1-based: index 0 gives "file1", index 3 gives "file4".
std::string RecentFileEntry(std::size_t i) { return "file" + std::to_string(i + 1); }

// The order matches the values arrays in ReadWindowPlacement and WriteWindowPlacement: x, y,
// width, height, show command.
constexpr const char* kPlacementEntries[] = {"Left", "Top", "Width", "Height", "ShowCmd"};

}  // namespace

std::vector<std::string> ReadRecentFiles(const ProfileContents& profile, std::size_t max) {
  std::vector<std::string> files;
  // All max numbered entries are looked at, so a blank or repeated entry is skipped without ending
  // the scan: file1=a, file2=, file3=a, file4=b give a, b.
  for (std::size_t i = 0; i < max; ++i) {
    const std::string* file = profile.Find(kRecentFileSection, RecentFileEntry(i));
    if (file && !file->empty() && std::find(files.begin(), files.end(), *file) == files.end()) files.push_back(*file);
  }
  return files;
}

void WriteRecentFiles(ProfileContents& profile, const std::vector<std::string>& files, std::size_t max) {
  // Every slot up to max is written, so shrinking the list from five names to three leaves file4
  // and file5 empty instead of keeping the old names.
  for (std::size_t i = 0; i < max; ++i)
    profile.Set(kRecentFileSection, RecentFileEntry(i), i < files.size() ? files[i] : "");
}

std::vector<std::string> WithRecentFile(const std::vector<std::string>& files, const std::string& file,
                                        std::size_t max) {
  // The new name goes first, and later copies of it are dropped while filling: files b, a, c with
  // file a and max 3 give a, b, c.
  std::vector<std::string> list = {file};
  for (const std::string& f : files)
    if (list.size() < max && f != file) list.push_back(f);
  // The loop never grows the list past max, so this applies only when max is 0, and the result is
  // then empty.
  if (list.size() > max) list.resize(max);
  return list;
}

std::vector<std::string> WithoutRecentFile(const std::vector<std::string>& files, const std::string& file) {
  std::vector<std::string> list = files;
  // Removes every copy of the name, not just the first.
  std::erase(list, file);
  return list;
}

CommandBarsState ReadCommandBars(const ProfileContents& profile) {
  // The callback reports whether the entry exists and fills value only then, so FromEntries can
  // keep its default for a missing entry.
  return CommandBarsState::FromEntries([&](const std::string& name, std::string& value) {
    const std::string* v = profile.Find(kCommandBarsSection, name);
    if (v) value = *v;
    return v != nullptr;
  });
}

void WriteCommandBars(ProfileContents& profile, const CommandBarsState& state) {
  // Replacing the whole section drops any entry that ToEntries no longer produces.
  profile.ReplaceSection(kCommandBarsSection, state.ToEntries());
}

std::optional<WindowPlacement> ReadWindowPlacement(const ProfileContents& profile) {
  int values[5];
  for (int i = 0; i < 5; ++i) {
    const std::string* text = profile.Find(kPlacementSection, kPlacementEntries[i]);
    // One missing or malformed entry discards all five values instead of mixing stored and default
    // values.
    if (!text || !ParseProfileInt(*text, values[i])) return std::nullopt;
  }
  WindowPlacement p;
  p.normal = {values[0], values[1], values[2], values[3]};
  p.showCmd = values[4];
  // Only the size is checked; position and show command are taken as read.
  if (p.normal.width <= 0 || p.normal.height <= 0) return std::nullopt;
  return p;
}

void WriteWindowPlacement(ProfileContents& profile, const WindowPlacement& p) {
  const int values[5] = {p.normal.x, p.normal.y, p.normal.width, p.normal.height, p.showCmd};
  for (int i = 0; i < 5; ++i) profile.Set(kPlacementSection, kPlacementEntries[i], std::to_string(values[i]));
}

std::vector<int> ParseColumnWidths(std::string_view text) {
  std::vector<int> widths;
  // An empty text gives no columns, not one column of width 0.
  if (text.empty()) return widths;
  for (;;) {
    const std::size_t comma = text.find(',');
    int w = 0;
    // A bad or non-positive field still takes a slot, as 0, so later columns keep their positions:
    // "120,x,-5,20000" gives 120, 0, 0, 10000.
    if (!ParseProfileInt(text.substr(0, comma), w) || w <= 0) w = 0;
    widths.push_back(std::min(w, kMaxColumnWidth));
    // Stops at the last field or once kMaxColumns widths are collected, so any further fields are
    // ignored.
    if (comma == std::string_view::npos || widths.size() == kMaxColumns) break;
    text.remove_prefix(comma + 1);
  }
  return widths;
}

std::string FormatColumnWidths(const std::vector<int>& widths) { return JoinInts(widths); }
