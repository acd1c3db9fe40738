// Loading a programming file for the form's commands: the upgrade's "Browse" and a target's Add.
// No widgets: messages and the wait cursor go through the services.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "authoring/program_ids.h"
#include "platform/exceptions.h"

class CProgParse;
class CTargetObj;

// A file longer than a document can hold: a programming file above kProgramFileLimit, an image of
// 2 GiB or more (a signed 32-bit count).
class CFileTooLargeException : public CException {
 public:
  CFileTooLargeException(std::string fileName, uint64_t limit) : m_strFileName(std::move(fileName)), m_limit(limit) {}
  std::string GetErrorMessage() const override;
  std::string m_strFileName;
  uint64_t m_limit;  // the first length refused
};

// A path that names a folder, a named pipe, a device or a socket rather than a file.
class CNotAFileException : public CException {
 public:
  CNotAFileException(std::string fileName, uint32_t mode) : m_strFileName(std::move(fileName)), m_mode(mode) {}
  std::string GetErrorMessage() const override;
  std::string m_strFileName;
  uint32_t m_mode;  // st_mode
};

// The first length refused for a programming file, taken from its length before it is read. The
// image is always of a plain text, and the document keeps that text's protected form: the codec
// decodes, and so protects, at most kCodecMaxDecodedLength (1 GiB) bytes of it. A protected file is that
// form: two hex digits for each byte of the sealed gzip stream. Gzip makes of what it cannot
// compress blocks of at most 64 KiB with a few bytes of head each, well under 1 MiB over the
// whole; its own head and tail and the sealing's salt, key check, padding and MAC come to under
// 1 KiB. No longer text can decode, and a plain text is refused beyond kCodecMaxDecodedLength once
// read. Both lengths fit the 32 bits that the document keeps the size and the text's length in.
// (program_load.cpp checks the figure against the codec's limit.)
inline constexpr uint64_t kProgramFileLimit = 2 * ((uint64_t{1} << 30) + (1u << 20) + (1u << 10)) + 1;
inline constexpr uint64_t kImageFileLimit = uint64_t{1} << 31;

// The whole file's bytes. Only a regular file is read: anything else is refused with
// CNotAFileException before a byte is read, and without waiting for a pipe's writer. Throws
// CFileException when it cannot be opened or read, also when it yields fewer bytes than its
// length (it changed while being read), CFileTooLargeException for limit bytes and more, and
// CMemoryException.
std::string ReadWholeFile(const std::string& path, uint64_t limit = kProgramFileLimit);
// The same into a byte array of its own (an image file, which the document keeps as it is read).
std::unique_ptr<uint8_t[]> ReadWholeFileBytes(const std::string& path, uint64_t limit, uint32_t& length);

// The message for a controller database that cannot be used: the file tried and why.
std::string DatabaseProblemText(const TdbStatus& status);

// The encode that keeps a plain upgrade text in its protected form, which a test replaces to fail
// it or to watch it: the default is the codec's EncodeProtectedText (protect/codec.h), whose
// arguments and result these are. Installed with SetProgramEncoder, as the message boxes are.
class IProgramEncoder {
 public:
  virtual ~IProgramEncoder() = default;
  virtual int32_t Encode(uint32_t flags, const void* input, uint32_t inputLength, std::string& text) noexcept;
};

// Installs the encoder used from now on; nullptr restores the default.
void SetProgramEncoder(IProgramEncoder* encoder);

// What "Browse" hands the document for the software upgrade.
struct UpgradeProgram {
  ProgramIds ids;
  uint32_t size = 0;        // the file's length
  std::string programData;  // the protected text: the file's own, or the codec's for a plain file
};

// Reads, decodes (or parses) and looks up the IDs of the file at path, under the wait cursor; a
// plain file is protected only once its IDs are found, after its records have gone. False when
// it stopped, and the user has been told why, naming the file: a failure to read or protect; a
// file too large, empty, holding a zero byte, or shaped as a protected text that does not decode;
// a text without data records; a database that cannot be used; IDs that cannot be found. A text
// that does not parse whole but has records is taken only when the user answers Yes to the
// question. What is kept is exactly the text the IDs and the size were read from. out changes
// only on success.
bool LoadUpgradeProgram(const std::string& path, UpgradeProgram& out);

// One file as a target, under the wait cursor: read, decoded or parsed, IDs looked up, and refused
// with string 130 when its calibration ID is already among targets (case-sensitive, whole text).
// Null when nothing is to be added, and the user has been told why: every refusal of "Browse"
// and a plain text that does not parse (the parse's text), and a duplicate; each names the file
// above its text. A protected file whose text does not parse whole but has records is taken only
// when the user answers Yes to the question. A
// database that cannot be used is reported and sets *databaseUnusable (when given): every other
// file would meet it too. An exception after the read stage leaves the call for the command to
// report.
std::unique_ptr<CTargetObj> LoadTargetFromFile(const std::string& path,
                                               const std::vector<std::unique_ptr<CTargetObj>>& targets,
                                               bool* databaseUnusable = nullptr);
