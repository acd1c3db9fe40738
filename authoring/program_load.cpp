#include "authoring/program_load.h"

#include <malloc.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <type_traits>

#include "document/update_document_data.h"
#include "platform/file.h"
#include "platform/string_table.h"
#include "platform/text.h"
#include "platform/ui_services.h"
#include "prog/prog_base.h"
#include "protect/codec.h"
#include "res/string_ids.h"

static_assert(kProgramFileLimit == 2 * (uint64_t{kCodecMaxDecodedLength} + (1u << 20) + (1u << 10)) + 1);
static_assert(kProgramFileLimit - 1 <= UINT32_MAX);
// IProgramEncoder::Encode gives the codec's result as it is.
static_assert(std::is_same_v<CodecResult, int32_t>);

namespace {

IProgramEncoder g_defaultEncoder;
IProgramEncoder* g_encoder = &g_defaultEncoder;

// What a file of this mode is, for a message.
std::string KindOf(uint32_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return LoadResString(IDS_KIND_FOLDER);
    case S_IFIFO: return LoadResString(IDS_KIND_PIPE);
    case S_IFCHR:
    case S_IFBLK: return LoadResString(IDS_KIND_DEVICE);
    case S_IFSOCK: return LoadResString(IDS_KIND_SOCKET);
    default: return LoadResString(IDS_KIND_OTHER);
  }
}

// A regular file opened for reading; anything else is refused before a byte is read.
class CRegularFile : public CFile {
 public:
  explicit CRegularFile(const std::string& path) {
    struct stat st;
    const int fd = OpenRegularForReading(path, st);
    if (fd == kNotRegularFile) throw CNotAFileException(path, static_cast<uint32_t>(st.st_mode));
    if (fd < 0) AfxThrowFileException(CFileException::CauseFromErrno(-fd), -fd, path);
    m_hFile = fd;
    m_strFileName = path;
  }
};

// Opens path and reads all of it into the block that allocate gives for its length.
template <typename Allocate>
uint32_t ReadWholeFileInto(const std::string& path, uint64_t limit, Allocate&& allocate) {
  CRegularFile file(path);
  const uint64_t length = file.GetLength();
  if (length >= limit) throw CFileTooLargeException(path, limit);
  const auto n = static_cast<uint32_t>(length);
  uint8_t* block = nullptr;
  try {
    block = allocate(n);
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
  // A file that shrank under us would leave the rest of the block posing as data.
  if (file.Read(block, n) != n) AfxThrowFileException(CFileException::endOfFile, 0, path);
  file.Close();
  return n;
}

// The wait cursor for as long as a command works, taken down while a message box is up so that
// the box does not look busy.
class CommandCursor {
 public:
  CommandCursor() { m_wait.emplace(); }
  int MessageBox(const std::string& text, unsigned style) {
    m_wait.reset();
    const int answer = AfxMessageBox(text, style);
    m_wait.emplace();
    return answer;
  }

 private:
  std::optional<CWaitCursor> m_wait;
};

// A message about the file at path: the path on the first line, then what is wrong with it
// (once only, for a text that already starts so).
std::string AboutFile(const std::string& path, const std::string& text) {
  if (text.size() > path.size() && text.compare(0, path.size(), path) == 0 && text[path.size()] == '\n') return text;
  return path + "\n" + text;
}

// The icon of a message about the exception being handled: a file that is not taken (not a file,
// too large) is refused; anything else is an error.
unsigned IconOfFailure() {
  try {
    throw;
  } catch (const CNotAFileException&) {
    return MB_ICONEXCLAMATION;
  } catch (const CFileTooLargeException&) {
    return MB_ICONEXCLAMATION;
  } catch (...) {
    return MB_ICONSTOP;
  }
}

// Runs work; a class-library exception or running out of memory is reported, naming the file,
// and gives false.
bool ReportFailures(CommandCursor& cursor, const std::string& path, const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (...) {
    cursor.MessageBox(AboutFile(path, FailureText()), MB_OK | IconOfFailure());
  }
  return false;
}

// Refuses the file at path with text, which follows its name.
void Refuse(CommandCursor& cursor, const std::string& path, const std::string& text) {
  cursor.MessageBox(AboutFile(path, text), MB_OK | MB_ICONEXCLAMATION);
}

// Whether to go on with a text that did not parse whole. No is the default; only Yes takes it.
bool TakeAnyway(CommandCursor& cursor, const std::string& path, int code, uint32_t lineNumber) {
  const std::string question = tessary::Format(LoadResString(IDS_TAKE_DAMAGED_PROGRAM).c_str(), path.c_str(),
                                               ProgResultText(code, lineNumber).c_str());
  return cursor.MessageBox(question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

// Why bytes, as read, cannot be a programming file's text; empty when they can be.
std::string UnfitText(const std::string& bytes) {
  if (bytes.empty()) return LoadResString(IDS_PROGRAM_EMPTY);
  // Kept as a text, such a file would end at the zero byte: the document would keep less than
  // what the IDs and the size were read from.
  const auto* zero = static_cast<const char*>(std::memchr(bytes.data(), 0, bytes.size()));
  if (zero != nullptr)
    return tessary::Format(LoadResString(IDS_PROGRAM_ZERO_BYTE).c_str(), std::to_string(zero - bytes.data()).c_str());
  // Only a protected text can be longer: a plain one could not be kept protected.
  if (bytes.size() > kCodecMaxDecodedLength && !LooksProtected(bytes.data(), static_cast<uint32_t>(bytes.size())))
    return tessary::Format(LoadResString(IDS_PLAIN_PROGRAM_TOO_LARGE).c_str(),
                           std::to_string(kCodecMaxDecodedLength).c_str());
  return std::string();
}

// The read stage of both commands: the file's bytes, decoded or taken as plain text, parsed into
// image. A failure or a file that cannot be a programming file is reported, naming the file, and
// gives false.
bool ReadAndParse(CommandCursor& cursor, const std::string& path, CProgParse& image, std::string& bytes,
                  bool& isProtected, int& code) {
  std::string unfit;
  if (!ReportFailures(cursor, path, [&] {
        bytes = ReadWholeFile(path);
        unfit = UnfitText(bytes);
        if (!unfit.empty()) return;
        code = ParseProgramBytes(image, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                 isProtected);
        // Its text would be all comment lines: nothing of it is readable.
        if (!isProtected && LooksProtected(bytes.data(), static_cast<uint32_t>(bytes.size())))
          unfit = LoadResString(IDS_PROTECTED_DAMAGED);
      }))
    return false;
  if (unfit.empty()) return true;
  Refuse(cursor, path, unfit);
  return false;
}

// Whether to go on with a text whose parse gave code: a text without a data record is refused, one
// that failed at a line is asked about, when plainRefused a plain one is refused.
bool TakeParsed(CommandCursor& cursor, const std::string& path, const CProgParse& image, int code, bool isProtected,
                bool plainRefused) {
  if (code == PROG_OK) return true;
  if (code == PROG_E_NO_DATA || (plainRefused && !isProtected)) {
    Refuse(cursor, path, ProgResultText(code, image.m_nLineNumber));
    return false;
  }
  return TakeAnyway(cursor, path, code, image.m_nLineNumber);
}

// Why the IDs of a file were not found, after its name.
std::string NoIdsText(IdLookup lookup, const IdLookupDetail& detail) {
  switch (lookup) {
    case IdLookup::noParameterTables: return LoadResString(IDS_NO_PARAMETER_TABLES);
    case IdLookup::noSwIdParameter:
    case IdLookup::noCalIdParameter:
      return tessary::Format(LoadResString(IDS_PARAMETER_NOT_IN_DATABASE).c_str(), detail.parameter,
                             unsigned{detail.projectId}, unsigned{detail.table0Rev});
    default:
      return tessary::Format(LoadResString(IDS_PARAMETER_UNREADABLE).c_str(), detail.parameter, unsigned{detail.table},
                             unsigned{detail.item}, std::to_string(detail.length).c_str());
  }
}

// The IDs of image; false, and the user told why, when it has none. A database that cannot be
// used is reported as an error and sets *databaseUnusable (when given).
bool LookUpIds(CommandCursor& cursor, const std::string& path, CProgBase& image, ProgramIds& ids,
               bool* databaseUnusable = nullptr) {
  IdLookupDetail detail;
  const IdLookup lookup = ReadProgramIds(image, ids, &detail);
  if (lookup == IdLookup::ok) return true;
  if (lookup == IdLookup::databaseUnusable) {
    cursor.MessageBox(DatabaseProblemText(detail.database), MB_OK | MB_ICONSTOP);
    if (databaseUnusable) *databaseUnusable = true;
  } else {
    Refuse(cursor, path, NoIdsText(lookup, detail));
  }
  return false;
}

}  // namespace

int32_t IProgramEncoder::Encode(uint32_t flags, const void* input, uint32_t inputLength, std::string& text) noexcept {
  return EncodeProtectedText(flags, input, inputLength, text);
}

void SetProgramEncoder(IProgramEncoder* encoder) { g_encoder = encoder ? encoder : &g_defaultEncoder; }

std::string CFileTooLargeException::GetErrorMessage() const {
  if (m_limit == kProgramFileLimit)
    return tessary::Format(LoadResString(IDS_PROGRAM_TOO_LARGE).c_str(), m_strFileName.c_str(),
                           std::to_string(m_limit - 1).c_str());
  const std::string limit = std::to_string(m_limit >> 30) + " GB";
  return tessary::Format(LoadResString(IDS_FILE_TOO_LARGE).c_str(), m_strFileName.c_str(), limit.c_str());
}

std::string CNotAFileException::GetErrorMessage() const {
  return tessary::Format(LoadResString(IDS_NOT_A_FILE).c_str(), m_strFileName.c_str(), KindOf(m_mode).c_str());
}

std::string ReadWholeFile(const std::string& path, uint64_t limit) {
  std::string bytes;
  ReadWholeFileInto(path, limit, [&](uint32_t n) {
    bytes.resize(n);
    return reinterpret_cast<uint8_t*>(bytes.data());
  });
  return bytes;
}

std::unique_ptr<uint8_t[]> ReadWholeFileBytes(const std::string& path, uint64_t limit, uint32_t& length) {
  std::unique_ptr<uint8_t[]> bytes;
  length = ReadWholeFileInto(path, limit, [&](uint32_t n) {
    bytes.reset(new uint8_t[n]);
    return bytes.get();
  });
  return bytes;
}

std::string DatabaseProblemText(const TdbStatus& status) {
  std::string why;
  switch (status.problem) {
    case TdbProblem::none: return std::string();
    case TdbProblem::missing: why = LoadResString(IDS_DATABASE_MISSING); break;
    case TdbProblem::notRegularFile:
      why = tessary::Format(LoadResString(IDS_DATABASE_NOT_A_FILE).c_str(), KindOf(status.fileMode).c_str());
      break;
    case TdbProblem::unreadable:
      why = tessary::Format(LoadResString(IDS_DATABASE_UNREADABLE).c_str(), std::strerror(status.osError));
      break;
    case TdbProblem::notDatabase:
      why = tessary::Format(LoadResString(IDS_DATABASE_NOT_A_DATABASE).c_str(), status.detail.c_str());
      break;
    case TdbProblem::noParameterTable: why = LoadResString(IDS_DATABASE_NO_TABLE); break;
    case TdbProblem::missingColumn:
      why = tessary::Format(LoadResString(IDS_DATABASE_NO_COLUMN).c_str(), status.detail.c_str());
      break;
    case TdbProblem::computedColumn:
      why = tessary::Format(LoadResString(IDS_DATABASE_COMPUTED_COLUMN).c_str(), status.detail.c_str());
      break;
    case TdbProblem::noUniqueKey: why = LoadResString(IDS_DATABASE_NO_KEY); break;
    case TdbProblem::queryUnfinished: why = LoadResString(IDS_DATABASE_UNFINISHED); break;
  }
  return tessary::Format(LoadResString(IDS_DATABASE_UNUSABLE).c_str(), status.path.c_str(), why.c_str());
}

bool LoadUpgradeProgram(const std::string& path, UpgradeProgram& out) {
  CommandCursor cursor;
  auto image = std::make_unique<CProgParse>();
  std::string bytes;
  bool isProtected = false;
  int code = PROG_OK;
  if (!ReadAndParse(cursor, path, *image, bytes, isProtected, code)) return false;
  // A plain text is kept in its protected form once its IDs are found.
  const bool plain = !isProtected;
  // This text goes to the controller: one that does not read whole is taken only on request.
  if (!TakeParsed(cursor, path, *image, code, isProtected, false)) return false;

  ProgramIds ids;
  if (!LookUpIds(cursor, path, *image, ids)) return false;
  // The records are not needed for what is kept. Before an encode, their many small blocks, which
  // the heap would keep for itself, go back to the system: the encode's large blocks then do not
  // come on top of them.
  image.reset();
  if (plain) ::malloc_trim(0);

  const auto length = static_cast<uint32_t>(bytes.size());
  std::string contents;
  if (!ReportFailures(cursor, path, [&] {
        // A text that cannot be protected is kept plain.
        if (plain && g_encoder->Encode(0, bytes.data(), length, contents) >= 0) return;
        contents = std::move(bytes);  // the file's own text (no zero byte in it), kept without a copy
      }))
    return false;

  out.ids = std::move(ids);
  out.size = length;
  out.programData = std::move(contents);
  return true;
}

std::unique_ptr<CTargetObj> LoadTargetFromFile(const std::string& path,
                                               const std::vector<std::unique_ptr<CTargetObj>>& targets,
                                               bool* databaseUnusable) {
  CommandCursor cursor;
  CProgParse records;
  bool isProtected = false;
  int code = PROG_OK;
  {
    std::string bytes;  // not needed once parsed
    if (!ReadAndParse(cursor, path, records, bytes, isProtected, code)) return nullptr;
  }
  if (!TakeParsed(cursor, path, records, code, isProtected, true)) return nullptr;

  ProgramIds ids;
  if (!LookUpIds(cursor, path, records, ids, databaseUnusable)) return nullptr;
  for (const auto& target : targets) {
    if (target->m_strCalibrationID == ids.calibrationID) {
      cursor.MessageBox(
          AboutFile(path, tessary::Format(LoadResString(IDS_DUPLICATE_TARGET).c_str(), ids.calibrationID.c_str())),
          MB_OK | MB_ICONEXCLAMATION);
      return nullptr;
    }
  }
  auto target = std::make_unique<CTargetObj>();
  target->m_strSoftwareID = std::move(ids.softwareID);
  target->m_strCalibrationID = std::move(ids.calibrationID);
  return target;
}
