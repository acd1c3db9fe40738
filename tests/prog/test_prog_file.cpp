// Programming files and streams: format detection, file load and save, stream load and save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "platform/string_table.h"
#include "platform/text.h"
#include "prog/prog_base.h"
#include "support/codec_text.h"
#include "support/prog_text.h"
#include "support/temp_folder.h"
#include "support/ui_recorder.h"

namespace {

namespace fs = std::filesystem;

const std::string kS1a = SLine('1', "1000AABBCC");
const std::string kS1b = SLine('1', "1003DDEEFF");
const std::string kPlain = "// Project=P1\n// MachineWordSize=2\n" + kS1a + "\n" + kS1b + "\nS9030000FC\n";

// A folder of its own for each test, and the message boxes shown.
class FileTest : public TempFolderTest {
 protected:
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  UiRecorder ui;
};

// ---------------------------------------------------------------- format detection

class DetectFileType : public FileTest {};

// The format is decided by the first line that starts with 'S' or ':' in its first column.
// Comments, blank lines and indented lines are skipped, and a lone CR counts as a line end. A
// lower-case 's' does not start a record. Only the first character matters, as ":garbage" shows,
// and an empty file gives unknown.
TEST_F(DetectFileType, FirstRecordLineDecides) {
  struct Case {
    const char* text;
    int format;
  };
  for (const Case& c :
       {Case{"// comment\n\n   S1 indented\nS10500001234B4\n:00000001FF\n", PROG_FORMAT_SRECORD},
        Case{"\n:00000001FF\nS10500001234B4\n", PROG_FORMAT_INTEL_HEX},
        Case{"// comment\r\rS10500001234B4\r", PROG_FORMAT_SRECORD}, Case{":garbage\n", PROG_FORMAT_INTEL_HEX},
        Case{"s10500001234b4\n// nothing else\n", PROG_FORMAT_UNKNOWN}, Case{"", PROG_FORMAT_UNKNOWN}}) {
    WriteFile(dir / "f.txt", c.text);
    CProgParse image;
    // This is a marker value that detection must leave as it is, whatever the file holds.
    image.m_dwTableAddress = 0x55;
    EXPECT_EQ(image.DetectFileType((dir / "f.txt").string()), c.format) << c.text;
    EXPECT_EQ(image.m_dwTableAddress, 0x55u);
  }
  // When the file opens, detection shows no message box, whatever the content is.
  EXPECT_TRUE(ui.boxes.empty());
}

// A file that cannot be opened gives unknown and exactly one stop box.
TEST_F(DetectFileType, MissingFileShowsTheFileMessage) {
  CProgParse image;
  const std::string path = (dir / "none.sr").string();
  EXPECT_EQ(image.DetectFileType(path), PROG_FORMAT_UNKNOWN);
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The text must equal the message that a file-not-found exception for the same path produces.
  EXPECT_EQ(ui.boxes[0].text, CFileException(CFileException::fileNotFound, ENOENT, path).GetErrorMessage());
  EXPECT_EQ(ui.boxes[0].style, unsigned{MB_OK | MB_ICONSTOP});
}

// ---------------------------------------------------------------- file load

class LoadFile : public FileTest {};

// A good load takes the project name from the header comment. It shows the wait cursor at least
// once and leaves its depth back at zero.
TEST_F(LoadFile, PlainFileLoads) {
  WriteFile(dir / "a.sr", kPlain);
  CProgParse image;
  ASSERT_TRUE(image.LoadFile((dir / "a.sr").string()));
  EXPECT_EQ(image.m_listRecords.size(), 2u);
  EXPECT_EQ(image.m_strProject, "P1");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_GT(ui.waitCount, 0);
  EXPECT_EQ(ui.waitDepth, 0);
}

// A failed open must neither clear nor partly replace the records already loaded from text.
TEST_F(LoadFile, MissingFileLeavesTheImageAsItWas) {
  CProgParse image;
  ASSERT_EQ(LoadText(image, kPlain), PROG_OK);
  const std::string path = (dir / "none.sr").string();
  EXPECT_FALSE(image.LoadFile(path));
  EXPECT_EQ(image.m_listRecords.size(), 2u);
  EXPECT_EQ(image.m_strProject, "P1");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, CFileException(CFileException::fileNotFound, ENOENT, path).GetErrorMessage());
}

TEST_F(LoadFile, FailureShowsTheCodesTextWithTheLineNumber) {
  struct Case {
    std::string text;
    int code;
    uint32_t line;
    size_t records;
  };
  for (const Case& c : {Case{"// x\n" + kS1a + "\n" + "S10500001234B5\n" + kS1b + "\n", PROG_E_CHECKSUM, 3, 1},
                        Case{"// only a comment\n\nS9030000FC\n", PROG_E_NO_DATA, 3, 0},
                        Case{kS1a + "\nS4\n", PROG_E_RECORD_TYPE, 2, 1},
                        Case{"// x\r\r" + kS1a + "\r" + kS1b + "\rS10500001234B5\r", PROG_E_CHECKSUM, 5, 2}}) {
    // The boxes from the previous case are cleared so that the size check counts only this load.
    ui.boxes.clear();
    WriteFile(dir / "bad.sr", c.text);
    CProgParse image;
    EXPECT_FALSE(image.LoadFile((dir / "bad.sr").string()));
    EXPECT_EQ(image.m_listRecords.size(), c.records);
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The message is the code's resource string formatted with the line number. The next check
    // catches a format string that drops the number.
    EXPECT_EQ(ui.boxes[0].text, tessary::Format(LoadResString(static_cast<unsigned>(c.code)).c_str(), c.line));
    EXPECT_NE(ui.boxes[0].text.find(std::to_string(c.line)), std::string::npos) << ui.boxes[0].text;
    // Load errors use the exclamation icon, while the missing file uses the stop icon.
    EXPECT_EQ(ui.boxes[0].style, unsigned{MB_OK | MB_ICONEXCLAMATION});
  }
}

// An exception that escapes the reader makes LoadFile return false with no message box, and the
// wait cursor is still released.
TEST_F(LoadFile, ExceptionDuringTheParseIsSilent) {
  // A ':' line shorter than 8 characters makes the reader throw.
  WriteFile(dir / "short.hex", ":0000\n");
  CProgParse image;
  EXPECT_FALSE(image.LoadFile((dir / "short.hex").string()));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.waitDepth, 0);
}

// ---------------------------------------------------------------- file save

struct SaveCase {
  const char* name;
  // This value is SaveFile's last argument. Here 1 selects the protected form, and the other
  // values tried (0 and 7) select the plain form.
  int mode;
  const char* path;     // relative to the test folder
  const char* written;  // the file that results
  bool protectedText;   // encoded
  bool header;          // leading text and header block
};

// This lets gtest name a failing parameter by its case name rather than by the struct's bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveModes : public FileTest, public ::testing::WithParamInterface<SaveCase> {};

// Each case saves the loaded image with leading text. It then checks which single file results,
// whether the output flag is set, and whether the leading text and header block were written.
TEST_P(SaveModes, WritesTheFormAndFileTheModeSays) {
  const SaveCase& c = GetParam();
  CProgParse image;
  ASSERT_EQ(LoadText(image, kPlain), PROG_OK);
  const char* leading = "// Leading text\n";
  ASSERT_TRUE(image.SaveFile((dir / c.path).string(), leading, false, c.mode));
  EXPECT_EQ(Files(), std::vector<std::string>{c.written});
  EXPECT_TRUE(ui.boxes.empty());
  // The flag follows the mode, not the extension. Protected mode with ".sr" or with no extension
  // still sets it, although the text written is plain.
  EXPECT_EQ(image.m_bProtectedOutput, c.header ? 1 : 0);

  // StoreText is taken after the save, so it reflects what SaveFile left in the image. The last
  // check shows that its text carries the MachineWordSize header only in protected mode.
  const std::string expected = (c.header ? std::string(leading) : std::string()) + StoreText(image);
  const std::string got = ReadFile(dir / c.written);
  EXPECT_EQ(c.protectedText ? UnprotectText(got) : got, expected);
  EXPECT_EQ(expected.find("// MachineWordSize=2") != std::string::npos, c.header);
}

// In these cases, plain mode always writes name.sr, replacing only the last extension or adding
// one. Protected mode keeps the given name and encodes only when the extension is ".srz" in either
// case.
INSTANTIATE_TEST_SUITE_P(Save, SaveModes,
                         ::testing::Values(SaveCase{"PlainReplacesSrz", 0, "a.srz", "a.sr", false, false},
                                           SaveCase{"PlainReplacesAnyExtension", 0, "a.hex", "a.sr", false, false},
                                           SaveCase{"PlainAddsExtension", 0, "a", "a.sr", false, false},
                                           SaveCase{"PlainKeepsDotsInTheName", 0, "v1.2.srz", "v1.2.sr", false, false},
                                           SaveCase{"OtherModesArePlain", 7, "a.SRZ", "a.sr", false, false},
                                           SaveCase{"ProtectedSrz", 1, "a.srz", "a.srz", true, true},
                                           SaveCase{"ProtectedSrzInCapitals", 1, "A.SRZ", "A.SRZ", true, true},
                                           SaveCase{"ProtectedModeOtherExtensionWritesPlain", 1, "a.sr", "a.sr", false,
                                                    true},
                                           SaveCase{"ProtectedModeNoExtension", 1, "a", "a", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Every test starts with kPlain loaded, so each save has two records to write.
class SaveFile : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    ASSERT_EQ(LoadText(image, kPlain), PROG_OK);
  }
  CProgParse image;
};

// An existing target raises a yes/no question. Answering no makes SaveFile return false and leaves
// both the content and the folder listing unchanged.
TEST_F(SaveFile, AnswerNoLeavesTheFileUntouched) {
  WriteFile(dir / "a.sr", "old content\n");
  ui.Answer({IDNO});
  const std::string path = (dir / "a.sr").string();
  EXPECT_FALSE(image.SaveFile(path, nullptr, false, 0));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Overwrite " + path + "?");
  EXPECT_EQ(ui.boxes[0].style, unsigned{MB_YESNO | MB_ICONQUESTION});
  EXPECT_EQ(ReadFile(dir / "a.sr"), "old content\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"a.sr"});
}

TEST_F(SaveFile, AnswerYesOrNoPromptReplacesTheFile) {
  WriteFile(dir / "a.sr", "old content\n");
  ::chmod((dir / "a.sr").c_str(), 0640);
  ui.Answer({IDYES});
  EXPECT_TRUE(image.SaveFile((dir / "a.sr").string(), nullptr, false, 0));
  EXPECT_EQ(ReadFile(dir / "a.sr"), StoreText(image));
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(fs::status(dir / "a.sr").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  WriteFile(dir / "a.sr", "old content\n");
  // With the third argument true, the overwrite question is skipped even though a.sr exists.
  EXPECT_TRUE(image.SaveFile((dir / "a.sr").string(), nullptr, true, 0));
  EXPECT_EQ(ui.boxes.size(), 1u);  // no question
  EXPECT_EQ(ReadFile(dir / "a.sr"), StoreText(image));
  EXPECT_EQ(Files(), std::vector<std::string>{"a.sr"});
}

TEST_F(SaveFile, PlainSaveAsksAboutTheFileItWrites) {
  // The caller names a.srz; the plain save writes a.sr, so a.sr is the file to ask about.
  WriteFile(dir / "a.srz", "protected\n");
  // Only a.srz exists, and the plain save writes a.sr, so nothing is asked and a.srz is left as it
  // was.
  EXPECT_TRUE(image.SaveFile((dir / "a.srz").string(), nullptr, false, 0));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReadFile(dir / "a.srz"), "protected\n");

  WriteFile(dir / "a.sr", "old\n");
  ui.Answer({IDNO});
  EXPECT_FALSE(image.SaveFile((dir / "a.srz").string(), nullptr, false, 0));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Overwrite " + (dir / "a.sr").string() + "?");
  EXPECT_EQ(ReadFile(dir / "a.sr"), "old\n");
}

// SaveFile must fail with one stop box. It must keep the folder's content and leave no temporary
// file beside it.
TEST_F(SaveFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  // The target is a folder: the new text cannot take its place.
  fs::create_directory(dir / "a.sr");
  WriteFile(dir / "a.sr" / "inside", "kept\n");
  EXPECT_FALSE(image.SaveFile((dir / "a.sr").string(), nullptr, true, 0));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].style, unsigned{MB_OK | MB_ICONSTOP});
  EXPECT_EQ(ReadFile(dir / "a.sr" / "inside"), "kept\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"a.sr"});
}

// Saving through a symlink replaces the linked file, keeps the link a link and adds no other file.
TEST_F(SaveFile, ThroughALinkTheLinkedFileIsReplaced) {
  WriteFile(dir / "real.sr", "old\n");
  fs::create_symlink("real.sr", dir / "link.sr");
  EXPECT_TRUE(image.SaveFile((dir / "link.sr").string(), nullptr, true, 0));
  EXPECT_TRUE(fs::is_symlink(dir / "link.sr"));
  EXPECT_EQ(ReadFile(dir / "real.sr"), StoreText(image));
  EXPECT_EQ(Files(), (std::vector<std::string>{"link.sr", "real.sr"}));
}

// Even on this failure the wait cursor was shown and then fully released.
TEST_F(SaveFile, MissingFolderIsReported) {
  EXPECT_FALSE(image.SaveFile((dir / "no" / "such" / "a.sr").string(), nullptr, false, 0));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.waitDepth, 0);
  EXPECT_GT(ui.waitCount, 0);
}

// Mode 1 with ".srz" writes the protected form. Decoding and parsing it must give back the same
// record count and header values.
TEST_F(SaveFile, SavedProtectedFileLoadsBack) {
  const std::string path = (dir / "round.srz").string();
  ASSERT_TRUE(image.SaveFile(path, nullptr, true, 1));
  CProgParse back;
  // A protected file is decoded first, then parsed, as the application does.
  const std::string plain = UnprotectText(ReadFile(path));
  ASSERT_EQ(LoadText(back, plain), PROG_OK);
  EXPECT_EQ(back.m_listRecords.size(), image.m_listRecords.size());
  EXPECT_EQ(back.m_strProject, "P1");
  EXPECT_EQ(back.m_nMachineWordSize, 2);
}

// ---------------------------------------------------------------- streams

// A stream over a copy of text, positioned at its start.
IStream* StreamOf(const std::string& text) {
  // Passing true to CreateStreamOnHGlobal hands the block to the stream, which frees it on the
  // last Release, so every caller must Release the returned stream.
  IStream* s = nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
  std::memcpy(GlobalLock(block), text.data(), text.size());
  GlobalUnlock(block);
  EXPECT_EQ(CreateStreamOnHGlobal(block, true, &s), S_OK);
  return s;
}

// This reads the whole stream from offset 0, whatever its current position, sized by Stat. A short
// read fails the test.
std::string StreamText(IStream* s) {
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  std::string text(static_cast<size_t>(st.cbSize), '\0');
  uint32_t read = 0;
  EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(s->Read(text.data(), static_cast<uint32_t>(text.size()), &read), S_OK);
  EXPECT_EQ(read, text.size());
  return text;
}

struct StreamCase {
  const char* name;
  std::string content;
  HRESULT result;
  // This is the expected m_bLoadedProtected after the load. The test presets the flag to 7, so
  // each case proves the load wrote it.
  uint8_t loadedProtected;
  size_t records;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamLoad : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamLoad, ResultAndForm) {
  const StreamCase& c = GetParam();
  UiRecorder ui;
  IStream* s = StreamOf(c.content);
  CProgParse image;
  // Every outcome, success or failure, must replace this preset with 0 or 1.
  image.m_bLoadedProtected = 7;
  EXPECT_EQ(image.LoadFromStream(s), c.result);
  s->Release();
  EXPECT_EQ(image.m_bLoadedProtected, c.loadedProtected);
  EXPECT_EQ(image.m_listRecords.size(), c.records);
  EXPECT_TRUE(ui.boxes.empty());
}

// Plain and protected text both load. Text without data gives the no-data code in either form, and
// a parse error keeps the records read before it. An exception from the reader becomes
// PROG_E_STREAM_LOAD, and no case may show a box.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamLoad,
    ::testing::Values(StreamCase{"Plain", kPlain, S_OK, 0, 2}, StreamCase{"Protected", ProtectText(kPlain), S_OK, 1, 2},
                      StreamCase{"PlainWithoutData", "// nothing\n", PROG_E_STREAM_NO_DATA, 0, 0},
                      StreamCase{"ProtectedWithoutData", ProtectText("// nothing\n"), PROG_E_STREAM_NO_DATA, 1, 0},
                      StreamCase{"Empty", "", PROG_E_STREAM_NO_DATA, 0, 0},
                      StreamCase{"ParseFails", kS1a + "\nS10500001234B5\n", PROG_E_STREAM_PARSE, 0, 1},
                      StreamCase{"ParseThrows", ":0000\n", PROG_E_STREAM_LOAD, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// LoadFromStream reads from the current position. Seeking past kS1a and its newline leaves only
// kS1b's record, at 0x1003.
TEST(StreamLoadFrom, OnlyTheBytesReadAreParsed) {
  IStream* s = StreamOf(kS1a + "\n" + kS1b + "\n");
  ASSERT_EQ(s->Seek(static_cast<int64_t>(kS1a.size() + 1), STREAM_SEEK_SET, nullptr), S_OK);
  CProgParse image;
  EXPECT_EQ(image.LoadFromStream(s), S_OK);
  s->Release();
  ASSERT_EQ(image.m_listRecords.size(), 1u);
  EXPECT_EQ(image.m_listRecords.front().m_dwAddress, 0x1003u);
}

// A stream that reports what it is told to.
class FakeStream final : public IStream {
 public:
  // Reference counting does nothing because each fake lives on the test's stack.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Stat(STATSTG* st, uint32_t) override {
    st->cbSize = size;
    return statResult;
  }
  // Read counts its calls and never delivers a byte, so a load sees nothing despite the reported
  // size.
  HRESULT Read(void*, uint32_t, uint32_t* read) override {
    ++reads;
    if (read) *read = 0;
    return readResult;
  }
  HRESULT Write(const void*, uint32_t, uint32_t*) override { return E_POINTER; }
  HRESULT Seek(int64_t, STREAM_SEEK, uint64_t*) override { return S_OK; }

  // The default size claims 10 bytes that Read never supplies.
  uint64_t size = 10;
  HRESULT statResult = S_OK;
  HRESULT readResult = S_OK;
  int reads = 0;
};

// Failure codes from Stat and Read come back unchanged, and a null stream gives E_POINTER.
TEST(StreamLoadFrom, StreamFailuresComeBackUnchangedAndHugeStreamsAreRefused) {
  CProgParse image;
  FakeStream statFails;
  statFails.statResult = static_cast<HRESULT>(0x80030005u);
  EXPECT_EQ(image.LoadFromStream(&statFails), static_cast<HRESULT>(0x80030005u));
  FakeStream readFails;
  readFails.readResult = static_cast<HRESULT>(0x8003001Du);
  EXPECT_EQ(image.LoadFromStream(&readFails), static_cast<HRESULT>(0x8003001Du));
  FakeStream huge;
  // This is one more than the largest count a single uint32_t Read can request. It is refused with
  // E_OUTOFMEMORY before any Read, which the read count of 0 confirms.
  huge.size = uint64_t{1} << 32;
  EXPECT_EQ(image.LoadFromStream(&huge), E_OUTOFMEMORY);
  EXPECT_EQ(huge.reads, 0);
  // A stream that delivers nothing although its size says otherwise parses nothing.
  FakeStream silent;
  EXPECT_EQ(image.LoadFromStream(&silent), PROG_E_STREAM_NO_DATA);
  EXPECT_EQ(image.LoadFromStream(nullptr), E_POINTER);
}

TEST(StreamSave, NullOutParameter) {
  CProgParse image;
  ASSERT_EQ(LoadText(image, kPlain), PROG_OK);
  EXPECT_EQ(image.SaveToStream(nullptr), E_POINTER);
}

TEST(StreamSave, PlainAfterPlainLoadProtectedAfterProtectedLoad) {
  for (bool protect : {false, true}) {
    UiRecorder ui;
    IStream* in = StreamOf(protect ? ProtectText(kPlain) : kPlain);
    CProgParse image;
    ASSERT_EQ(image.LoadFromStream(in), S_OK);
    in->Release();
    // The out-parameter is preset to a non-null value, so the test proves that SaveToStream writes
    // it.
    IStream* out = reinterpret_cast<IStream*>(0x1);
    ASSERT_EQ(image.SaveToStream(&out), S_OK);
    ASSERT_NE(out, nullptr);
    const std::string text = StreamText(out);
    // The stream is written in the form the image was loaded in: protected after a protected load,
    // plain after a plain one.
    EXPECT_EQ(protect ? UnprotectText(text) : text, StoreText(image));

    // What went out loads back in the same form.
    ASSERT_EQ(out->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    CProgParse back;
    EXPECT_EQ(back.LoadFromStream(out), S_OK);
    // The flag read back shows that the written form matches the form that was loaded.
    EXPECT_EQ(back.m_bLoadedProtected, protect ? 1 : 0);
    EXPECT_EQ(back.m_listRecords.size(), 2u);
    out->Release();
    EXPECT_TRUE(ui.boxes.empty());
  }
}

}  // namespace
