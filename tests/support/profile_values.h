// The profile's single-value reads and writes that the tests check it with; the program itself
// reads the whole file once (Read) and writes through Edit.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/profile.h"

class TestProfile : public CProfile {
 public:
  using CProfile::CProfile;

  // Absent values give the default; so does an unreadable file.
  std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view def = {}) const {
    const ProfileContents contents = Read();
    const std::string* value = contents.Find(section, entry);
    return value ? *value : std::string(def);
  }
  // The default also for a value that is not a whole decimal number within int.
  int GetProfileInt(std::string_view section, std::string_view entry, int def) const {
    return Read().FindInt(section, entry, def);
  }
  bool HasProfileEntry(std::string_view section, std::string_view entry) const {
    return Read().Find(section, entry) != nullptr;
  }

  bool WriteProfileInt(std::string_view section, std::string_view entry, int value) {
    return WriteProfileString(section, entry, std::to_string(value));
  }
  bool WriteProfileSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries) {
    return Edit([&](ProfileContents& c) { return c.ReplaceSection(section, entries); });
  }
};
