// The update document file (".rvq"): see docs/update-document-format.md for the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/update_document_data.h"

namespace rvq {

inline constexpr uint8_t kMagic[8] = {0x89, 'R', 'V', 'Q', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr uint32_t kFormatVersion = 1;
// The version is counted up by one for each change of the layout, so a number beyond this one is
// damage, not a version from the future. A newer version's file also has to end in its CRC.
inline constexpr uint32_t kLastPlausibleVersion = 0xFFFF;
// Magic, version and the closing CRC: the least a file can hold.
inline constexpr std::size_t kHeaderSize = sizeof kMagic + 4;
inline constexpr std::size_t kMinimumSize = kHeaderSize + 4;

enum class DecodeResult { ok, notDocument, newerVersion, damaged };

// The file's bytes for doc. False (and nothing in bytes) when a member is too long for the
// format's 32-bit lengths.
bool Encode(const CUpdateDocumentData& doc, std::string& bytes);

// Reads a whole file's bytes into out, which is only replaced when the result is ok. version
// receives the file's format version when the magic matched. A newer version is one up to
// kLastPlausibleVersion whose CRC matches; any other version but 1 is damage.
DecodeResult Decode(const uint8_t* data, std::size_t size, CUpdateDocumentData& out, uint32_t* version = nullptr);

// File level: the messages name the file and say what went wrong. A failed load leaves out as
// it was; a failed save leaves the file at path as it was. *readFailed (when given) tells a file
// that could not be read whole (an error) from one that was read and refused.
bool LoadFile(const std::string& path, CUpdateDocumentData& out, std::string& message, bool* readFailed = nullptr);
bool SaveFile(const std::string& path, const CUpdateDocumentData& doc, std::string& message);

}  // namespace rvq
