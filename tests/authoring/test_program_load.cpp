// Loading programming files for the upgrade and as targets, against test databases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "authoring/program_load.h"
#include "document/update_document_data.h"
#include "support/codec_text.h"
#include "support/damaged_programs.h"
#include "support/encode_calls.h"
#include "support/temp_folder.h"
#include "support/test_tdb.h"
#include "support/ui_recorder.h"

namespace {

using testimg::ImageBuilder;
using testimg::Layout;

// The S-record text of an image with the given IDs under the test database's ids 42 / 3.
std::string ProgramText(const std::string& swId, const std::string& calId) {
  ImageBuilder b;
  b.SetIdentity(42, 3, swId, calId);
  return b.Text();
}

class ProgramLoad : public TempFolderTest {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    WriteFile(dir / name, bytes);
    return (dir / name).string();
  }

  // Loads path as the upgrade and as a target, each of which must refuse it with one box; the
  // boxes.
  std::vector<UiRecorder::Box> RefusedOnBothRoads(const std::string& path) {
    ui.boxes.clear();
    UpgradeProgram p;
    p.size = 77;
    EXPECT_FALSE(LoadUpgradeProgram(path, p));
    EXPECT_EQ(77u, p.size);
    EXPECT_TRUE(p.programData.empty());
    EXPECT_EQ(nullptr, LoadTargetFromFile(path, {}));
    EXPECT_EQ(2u, ui.boxes.size());
    return ui.boxes;
  }

  UiRecorder ui;
  EncodeCalls encodes;
};

// ---------------------------------------------------------------- the upgrade

TEST_F(ProgramLoad, TheSamplesAreKeptInTheirProtectedForm) {
  ScopedTdbPath defaultDatabase{""};
  const struct {
    std::string path, softwareID, calibrationID;
    bool protectedFile;
  } cases[] = {
      {TESSARY_SAMPLES_DIR "/sample-plain.sr", "TS100-SW-0A1", "TS100-CAL-0017A1", false},
      {TESSARY_SAMPLES_DIR "/sample-protected.srz", "TS200-SW-0B2", "TS200-CAL-0017B2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    UpgradeProgram p;
    ASSERT_TRUE(LoadUpgradeProgram(c.path, p));
    EXPECT_EQ(c.softwareID, p.ids.softwareID);
    EXPECT_EQ(c.calibrationID, p.ids.calibrationID);
    const std::string text = ReadFile(c.path);
    EXPECT_EQ(text.size(), p.size);  // the file's own length, not the stored text's
    // A protected file is kept as it was read; a plain one as the codec protects it.
    EXPECT_EQ(text, c.protectedFile ? p.programData : UnprotectText(p.programData));
  }
  EXPECT_TRUE(ui.boxes.empty());
}

constexpr unsigned kRefusalStyle = MB_OK | MB_ICONEXCLAMATION;

// A file that is not taken is never passed over in silence: both roads say why, under its name,
// and change nothing.
TEST_F(ProgramLoad, FilesWithoutIdsChangeNothingAndSayWhy) {
  TestTdb tdb({{42, 3, "SwIdTxt", 1, 2, 1, 8}, {7, 1, "CalIdTxt", 2, 0, 16, 1}});
  ImageBuilder otherIds;
  otherIds.SetIdentity(7, 1, "SW-0007", "CAL-0007", {{7, 1, "SwIdTxt", 1, 2, 1, 8}, {7, 1, "CalIdTxt", 2, 0, 16, 1}});
  ImageBuilder swTooLong;
  swTooLong.SetIdentity(42, 3, "SW-0042", "CAL-0042");
  swTooLong.SetItem(1, 2, testimg::Item::Text("SW", 9));  // one byte more than the database's 8
  const struct {
    const char* name;
    std::string bytes, text;
  } cases[] = {
      {"empty file", "", "is not taken: the file is empty."},
      {"no record, one line", "hello, world\n", "The file holds no data record (1 line read)."},
      {"no record, two lines", "hello,\nworld\n", "The file holds no data record (2 lines read)."},
      {"no parameter tables", "S10500001234B4\n",
       "is not taken: it has no parameter tables, so no software ID or calibration ID can be read from it."},
      {"no CalIdTxt for its ids", ProgramText("SW-0042", "CAL-0042"),
       "is not taken: the controller database has no \"CalIdTxt\" for its project ID 42 and table revision 3."},
      {"no SwIdTxt for its ids", otherIds.Text(),
       "is not taken: the controller database has no \"SwIdTxt\" for its project ID 7 and table revision 1."},
      {"a software-ID item longer than its room", swTooLong.Text(),
       "is not taken: its \"SwIdTxt\" (table 1, item 2) cannot be read as a text of at most 8 bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("f.sr", c.bytes);
    for (const auto& box : RefusedOnBothRoads(path)) {
      EXPECT_EQ(path + "\n" + c.text, box.text);
      EXPECT_EQ(kRefusalStyle, box.style);
      EXPECT_EQ(0, box.waitDepth);
    }
  }
}

// A text of hex digits and line ends alone has the shape of a protected file: when it does not
// decode it is called what it is, and not offered as a plain text without records.
TEST_F(ProgramLoad, AProtectedTextThatDoesNotDecodeIsCalledDamaged) {
  TestTdb tdb;
  const std::string sealed = ProtectText(ProgramText("SW-0042", "CAL-0042"));
  std::string changed = sealed;
  changed[changed.size() / 2] = changed[changed.size() / 2] == 'A' ? 'B' : 'A';
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut short", sealed.substr(0, sealed.size() / 2)},
      {"one digit changed", changed},
      {"cut short, in lines", sealed.substr(0, 64) + "\r\n" + sealed.substr(64, 64) + "\n"},
      {"a few digits", "0123\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("f.srz", c.bytes);
    for (const auto& box : RefusedOnBothRoads(path)) {
      EXPECT_EQ(path +
                    "\nis not taken: it looks like a protected programming file, but it is damaged or was not made "
                    "by this program.",
                box.text);
      EXPECT_EQ(kRefusalStyle, box.style);
    }
  }
}

// What the document keeps is exactly what the IDs and the size were read from: a text that would
// end at a zero byte is refused on both roads, with the offset of its first zero byte.
TEST_F(ProgramLoad, AProgrammingFileHoldingAZeroByteIsRefused) {
  TestTdb tdb;
  const std::string text = ProgramText("SW-0042", "CAL-0042");
  const std::string sealed = ProtectText(text);
  const std::string zeroThenMore("\0junk\n", 6);  // no hex digit: the protected text still decodes
  const struct {
    const char* name;
    std::string bytes;
    size_t offset;
  } cases[] = {
      {"plain, then a zero byte", text + zeroThenMore, text.size()},
      {"protected, then a zero byte", sealed + zeroThenMore, sealed.size()},
      {"a zero byte first", std::string(1, '\0') + text, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("f.sr", c.bytes);
    for (const auto& box : RefusedOnBothRoads(path)) {
      EXPECT_EQ(path + "\nis not taken: it holds a zero byte at offset " + std::to_string(c.offset) +
                    ", and a programming file holds text only.",
                box.text);
      EXPECT_EQ(kRefusalStyle, box.style);
    }
  }
}

TEST_F(ProgramLoad, TheCalibrationIdEndsAtItsFirstZeroByte) {
  TestTdb tdb;
  const struct {
    const char* name;
    std::vector<uint8_t> item;  // 16 bytes of room
    std::string expected;
  } cases[] = {
      {"all sixteen characters, no zero", std::vector<uint8_t>(16, 'C'), std::string(16, 'C')},
      {"an early zero", {'C', 'A', 'L', 0, 'X', 'Y'}, "CAL"},
      {"zero first", {0, 'X'}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageBuilder b;
    b.SetIdentity(42, 3, "SW-0042", "unused");
    std::vector<uint8_t> item = c.item;
    item.resize(16, 0);
    b.SetItem(2, 0, testimg::Item::Bytes(item));
    UpgradeProgram p;
    ASSERT_TRUE(LoadUpgradeProgram(Write("f.sr", b.Text()), p));
    EXPECT_EQ(c.expected, p.ids.calibrationID);
  }
}

TEST_F(ProgramLoad, ACalibrationItemLongerThanItsRoomIsRefused) {
  TestTdb tdb;
  ImageBuilder b;
  b.SetIdentity(42, 3, "SW-0042", "unused");
  b.SetItem(2, 0, testimg::Item::Text("CAL", 17));  // one byte more than the database's 16
  UpgradeProgram p;
  const std::string path = Write("f.sr", b.Text());
  EXPECT_FALSE(LoadUpgradeProgram(path, p));
  ASSERT_EQ(1u, ui.boxes.size());
  EXPECT_EQ(path + "\nis not taken: its \"CalIdTxt\" (table 2, item 0) cannot be read as a text of at most 16 bytes.",
            ui.boxes[0].text);
}

TEST_F(ProgramLoad, UnreadableDatabaseIdsFallBackToSixAndNine) {
  TestTdb tdb;
  ImageBuilder b;
  // Texts where the rows of ids 6 / 9 put them, and no table 0.
  b.SetText(3, 1, "SW-DEFAULT", 12).SetText(1, 0, "CAL-DEFAULT", 12);
  UpgradeProgram p;
  ASSERT_TRUE(LoadUpgradeProgram(Write("f.sr", b.Text()), p));
  EXPECT_EQ("SW-DEFAULT", p.ids.softwareID);
  EXPECT_EQ("CAL-DEFAULT", p.ids.calibrationID);
}

// The protected form is made only for a file that is taken: the question answered Yes and both
// IDs found.
TEST_F(ProgramLoad, APlainFileIsProtectedOnlyOnceItIsTaken) {
  TestTdb tdb;
  const std::string text = ProgramText("SW-0042", "CAL-0042");
  const struct {
    const char* name;
    std::string bytes;
    int answer;  // to the question about a text that does not parse whole
    bool taken;
    int encodes;
  } cases[] = {
      {"plain", text, 0, true, 1},
      {"protected", ProtectText(text), 0, true, 0},
      {"a bad last line, taken anyway", text + "S1FF\n", IDYES, true, 1},
      {"a bad last line, not taken", text + "S1FF\n", IDNO, false, 0},
      {"no parameter tables, taken anyway: no IDs", "S10500001234B4\nS1FF\n", IDYES, false, 0},
  };
  int waitDepthAtEncode = -1;  // the wait cursors up at the last encode
  encodes.watch = [&] { waitDepthAtEncode = ui.waitDepth; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answer != 0) ui.Answer({c.answer});
    encodes.calls = 0;
    waitDepthAtEncode = -1;
    UpgradeProgram p;
    EXPECT_EQ(c.taken, LoadUpgradeProgram(Write("f.sr", c.bytes), p));
    EXPECT_EQ(c.encodes, encodes.calls);
    EXPECT_EQ(c.encodes == 1 ? 1 : -1, waitDepthAtEncode);  // the longest stage, under the wait cursor
    EXPECT_EQ(0, ui.waitDepth);
    if (c.taken) {
      EXPECT_EQ("CAL-0042", p.ids.calibrationID);
      EXPECT_EQ(c.bytes, c.encodes == 1 ? UnprotectText(p.programData) : p.programData);
    }
  }
  TestTdb withoutCalId({{42, 3, "SwIdTxt", 1, 2, 1, 8}});
  encodes.calls = 0;
  UpgradeProgram p;
  EXPECT_FALSE(LoadUpgradeProgram(Write("f.sr", text), p));
  EXPECT_EQ(0, encodes.calls);
}

// A plain file whose text cannot be protected is kept plain, whole, with the file's size.
TEST_F(ProgramLoad, WhatCannotBeProtectedIsKeptPlain) {
  TestTdb tdb;
  const std::string text = ProgramText("SW-0042", "CAL-0042");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain, the encode failing", text},
      {"plain with a line end alone at its end, the encode failing", text + "\r\n"},
  };
  encodes.fail = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpgradeProgram p;
    ASSERT_TRUE(LoadUpgradeProgram(Write("f.sr", c.bytes), p));
    EXPECT_EQ(c.bytes, p.programData);
    EXPECT_EQ(c.bytes.size(), p.size);
    EXPECT_EQ("SW-0042", p.ids.softwareID);
    EXPECT_EQ("CAL-0042", p.ids.calibrationID);
  }
}

TEST_F(ProgramLoad, AFileThatCannotBeReadIsReportedNamingIt) {
  TestTdb tdb;
  std::vector<std::string> paths = {(dir / "missing.sr").string(), dir.string()};
  // A file that yields fewer bytes than its length says (the kernel's files claim a page).
  for (const char* p : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/mm/transparent_hugepage/defrag"})
    if (std::filesystem::exists(p) && std::filesystem::file_size(p) > ReadFile(p).size()) {
      paths.push_back(p);
      break;
    }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ui.boxes.clear();
    UpgradeProgram p;
    EXPECT_FALSE(LoadUpgradeProgram(path, p));
    ASSERT_EQ(1u, ui.boxes.size());
    EXPECT_NE(std::string::npos, ui.boxes[0].text.find(path)) << ui.boxes[0].text;
    // A folder is refused; a file that cannot be read is an error.
    const unsigned icon = path == dir.string() ? MB_ICONEXCLAMATION : MB_ICONSTOP;
    EXPECT_EQ(MB_OK | icon, ui.boxes[0].style);
  }
}

// Refused from their length, before a byte is read: a longer text could neither decode nor be
// kept protected.
TEST_F(ProgramLoad, FilesLargerThanTheLongestProtectedTextAreRefused) {
  const uint64_t largest = 2 * ((uint64_t{1} << 30) + (1u << 20) + (1u << 10));
  EXPECT_EQ(largest + 1, kProgramFileLimit);
  const std::string path = Write("huge.sr", "");
  for (const uint64_t length : {largest + 1, uint64_t{1} << 32, (uint64_t{1} << 32) + 7}) {
    SCOPED_TRACE(length);
    std::filesystem::resize_file(path, length);  // sparse: no disk is used
    for (const auto& box : RefusedOnBothRoads(path)) {
      EXPECT_EQ(path + "\nis not taken: it is larger than " + std::to_string(largest) +
                    " bytes, the largest programming file whose text this program can hold.",
                box.text);
      EXPECT_EQ(kRefusalStyle, box.style);
    }
  }
}

TEST_F(ProgramLoad, OnlyRegularFilesAreReadAndTheRestRefusedAtOnce) {
  TestTdb tdb;
  const std::string pipe = (dir / "Kalibrierung-Ü.sr").string(), folder = (dir / "folder.sr").string();
  ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
  std::filesystem::create_directory(folder);
  const struct {
    std::string path;
    const char* kind;
  } cases[] = {{pipe, "a named pipe"}, {folder, "a folder"}, {"/dev/zero", "a device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string message = c.path + "\ncannot be read: it is " + c.kind + ", not a file.";
    ui.boxes.clear();
    UpgradeProgram p;
    EXPECT_FALSE(LoadUpgradeProgram(c.path, p));
    EXPECT_EQ(nullptr, LoadTargetFromFile(c.path, {}));
    ASSERT_EQ(2u, ui.boxes.size());
    for (const auto& box : ui.boxes) {
      EXPECT_EQ(message, box.text);
      EXPECT_EQ(kRefusalStyle, box.style);
      EXPECT_EQ(0, box.waitDepth);
    }
    // An image is read the same way.
    uint32_t length = 77;
    try {
      ReadWholeFileBytes(c.path, kImageFileLimit, length);
      ADD_FAILURE() << "read";
    } catch (const CNotAFileException& e) {
      EXPECT_EQ(message, e.GetErrorMessage());
    }
    EXPECT_EQ(77u, length);
  }
  EXPECT_EQ(0, ui.waitDepth);
}

// ---------------------------------------------------------------- texts that do not parse whole

constexpr unsigned kQuestionStyle = MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2;

std::string Question(const std::string& path, const std::string& parseText) {
  return path + "\nis not a sound programming file:\n" + parseText + "\n\nTake it anyway?";
}

class DamagedCopies : public ProgramLoad {
 protected:
  struct Copy {
    std::string name, path, plainText, parseText;
    bool protectedFile;
  };
  // Each damaged copy of the sample, as plain text and protected.
  std::vector<Copy> Copies() {
    std::vector<Copy> copies;
    int n = 0;
    for (const DamagedProgram& d : DamagedSamples(TESSARY_SAMPLES_DIR "/sample-plain.sr")) {
      ++n;
      copies.push_back({d.name, Write("damaged-" + std::to_string(n) + ".sr", d.text), d.text, d.parseText, false});
      copies.push_back({std::string(d.name) + ", protected",
                        Write("damaged-" + std::to_string(n) + ".srz", ProtectText(d.text)), d.text, d.parseText,
                        true});
    }
    return copies;
  }

  ScopedTdbPath defaultDatabase{""};  // the sample's ids are in the default database
};

TEST_F(DamagedCopies, BrowseAsksAndOnlyYesTakesIt) {
  for (const Copy& c : Copies()) {
    SCOPED_TRACE(c.name);
    // No, and whatever else closes the question without a Yes.
    for (int answer : {IDNO, IDCANCEL, IDOK}) {
      ui.boxes.clear();
      ui.Answer({answer});
      UpgradeProgram p;
      p.size = 77;
      p.programData = "before";
      EXPECT_FALSE(LoadUpgradeProgram(c.path, p));
      EXPECT_EQ(77u, p.size);
      EXPECT_EQ("before", p.programData);
      EXPECT_EQ("", p.ids.calibrationID);
      ASSERT_EQ(1u, ui.boxes.size());
      EXPECT_EQ(Question(c.path, c.parseText), ui.boxes[0].text);
      EXPECT_EQ(kQuestionStyle, ui.boxes[0].style);
      EXPECT_EQ(0, ui.boxes[0].waitDepth);  // not asked under the wait cursor
    }
    ui.boxes.clear();
    ui.Answer({IDYES});
    UpgradeProgram p;
    ASSERT_TRUE(LoadUpgradeProgram(c.path, p));
    EXPECT_EQ(1u, ui.boxes.size());
    EXPECT_EQ("TS100-CAL-0017A1", p.ids.calibrationID);
    EXPECT_EQ("TS100-SW-0A1", p.ids.softwareID);
    const std::string file = ReadFile(c.path);
    EXPECT_EQ(file.size(), p.size);
    EXPECT_EQ(c.plainText, UnprotectText(p.programData));
    if (c.protectedFile) {
      EXPECT_EQ(file, p.programData);
    }
    EXPECT_EQ(0, ui.waitDepth);
  }
}

TEST_F(DamagedCopies, AddAsksForAProtectedFileAndRefusesAPlainOneWithWhatTheParseSays) {
  for (const Copy& c : Copies()) {
    SCOPED_TRACE(c.name);
    ui.boxes.clear();
    if (c.protectedFile) ui.Answer({IDNO});
    EXPECT_EQ(nullptr, LoadTargetFromFile(c.path, {}));
    ASSERT_EQ(1u, ui.boxes.size());
    EXPECT_EQ(0, ui.boxes[0].waitDepth);
    if (!c.protectedFile) {
      EXPECT_EQ(c.path + "\n" + c.parseText, ui.boxes[0].text);
      EXPECT_EQ(kRefusalStyle, ui.boxes[0].style);
      continue;
    }
    EXPECT_EQ(Question(c.path, c.parseText), ui.boxes[0].text);
    EXPECT_EQ(kQuestionStyle, ui.boxes[0].style);
    ui.Answer({IDYES});
    const std::unique_ptr<CTargetObj> t = LoadTargetFromFile(c.path, {});
    ASSERT_NE(nullptr, t);
    EXPECT_EQ("TS100-CAL-0017A1", t->m_strCalibrationID);
    EXPECT_EQ(2u, ui.boxes.size());
  }
}

// ---------------------------------------------------------------- the controller database

TEST_F(ProgramLoad, ADatabaseThatCannotBeUsedIsNamedWithTheReason) {
  const std::string program = Write("p.sr", ProgramText("SW-0042", "CAL-0042"));
  const std::string db = (dir / "controllers-Ö.tdb").string();
  const auto reason = [](const UnusableTdb& u) -> std::string {
    switch (u.problem) {
      case TdbProblem::missing: return "there is no such file";
      case TdbProblem::notRegularFile:
        return std::string("it is ") + (u.name == std::string("folder") ? "a folder" : "a named pipe") + ", not a file";
      case TdbProblem::notDatabase: return "SQLite cannot read it (file is not a database)";
      case TdbProblem::noParameterTable: return "it has no table \"parameter\"";
      case TdbProblem::missingColumn: return "its table \"parameter\" has no column \"" + u.detail + "\"";
      case TdbProblem::computedColumn:
        return "the column \"" + u.detail + "\" of its table \"parameter\" is computed, not stored";
      case TdbProblem::noUniqueKey:
        return "its table \"parameter\" has no key that keeps one row for each project_id, table0_rev and name";
      default: return "?";
    }
  };
  for (const UnusableTdb& u : UnusableTdbs()) {
    SCOPED_TRACE(u.name);
    std::filesystem::remove_all(db);
    u.make(db);
    ScopedTdbPath scope(db);
    const std::string message = db + "\ncannot be used as the controller database: " + reason(u) + ".";
    ui.boxes.clear();
    UpgradeProgram p;
    EXPECT_FALSE(LoadUpgradeProgram(program, p));
    EXPECT_EQ("", p.ids.calibrationID);
    bool unusable = false;
    EXPECT_EQ(nullptr, LoadTargetFromFile(program, {}, &unusable));
    EXPECT_TRUE(unusable);
    ASSERT_EQ(2u, ui.boxes.size());
    for (const auto& box : ui.boxes) {
      EXPECT_EQ(message, box.text);
      EXPECT_EQ(0, box.waitDepth);
    }
  }
  // A sound database that knows nothing of the file is not at fault: the file is.
  TestTdb withoutCalId({{42, 3, "SwIdTxt", 1, 2, 1, 8}});
  ui.boxes.clear();
  bool unusable = false;
  EXPECT_EQ(nullptr, LoadTargetFromFile(program, {}, &unusable));
  EXPECT_FALSE(unusable);
  ASSERT_EQ(1u, ui.boxes.size());
  EXPECT_EQ(program + "\n", ui.boxes[0].text.substr(0, program.size() + 1));
}

// A database whose schema is sound but whose rows cannot be read: every page after the first,
// which holds the schema, is overwritten. Both roads stop with SQLite's words, as an error.
TEST_F(ProgramLoad, ADatabaseWithADamagedDataPageIsNamedWithTheReason) {
  const std::string program = Write("p.sr", ProgramText("SW-0042", "CAL-0042"));
  const std::string db = (dir / "damaged.tdb").string();
  WriteTestTdb(db, testimg::StandardTestRows());
  {
    std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[18];
    f.read(reinterpret_cast<char*>(header), sizeof header);
    const size_t pageSize = header[16] << 8 | header[17];
    const auto size = static_cast<size_t>(std::filesystem::file_size(db));
    ASSERT_GT(size, pageSize);
    f.seekp(static_cast<std::streamoff>(pageSize));
    f << std::string(size - pageSize, '\xFF');
  }
  ScopedTdbPath scope(db);
  UpgradeProgram p;
  EXPECT_FALSE(LoadUpgradeProgram(program, p));
  bool unusable = false;
  EXPECT_EQ(nullptr, LoadTargetFromFile(program, {}, &unusable));
  EXPECT_TRUE(unusable);
  ASSERT_EQ(2u, ui.boxes.size());
  for (const auto& box : ui.boxes) {
    EXPECT_EQ(db + "\ncannot be used as the controller database: SQLite cannot read it (database disk image is "
                   "malformed).",
              box.text);
    EXPECT_EQ(unsigned{MB_OK | MB_ICONSTOP}, box.style);
  }
}

// ---------------------------------------------------------------- targets

class TargetLoad : public ProgramLoad {
 protected:
  // Loads path as a target and, when it is one, appends it as the Add command does.
  bool Add(const std::string& path) {
    std::unique_ptr<CTargetObj> t = LoadTargetFromFile(path, targets);
    if (!t) return false;
    targets.push_back(std::move(t));
    return true;
  }
  std::vector<std::pair<std::string, std::string>> Rows() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& t : targets) rows.emplace_back(t->m_strCalibrationID, t->m_strSoftwareID);
    return rows;
  }

  TestTdb tdb;
  CTargetList targets;
};

TEST_F(TargetLoad, ADuplicateCalibrationIdIsRefusedWithItsId) {
  ASSERT_TRUE(Add(Write("a.sr", ProgramText("SW-A", "CAL-1"))));
  const std::string b = Write("b.sr", ProgramText("SW-B", "CAL-1"));
  EXPECT_FALSE(Add(b));
  ASSERT_EQ(1u, ui.boxes.size());
  EXPECT_EQ(b + "\nThere is already a target with the CalibrationID of \"CAL-1\" in the list.", ui.boxes[0].text);
  EXPECT_EQ(kRefusalStyle, ui.boxes[0].style);
  // Letter case makes another ID; software IDs are not compared.
  EXPECT_TRUE(Add(Write("c.sr", ProgramText("SW-A", "cal-1"))));
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"CAL-1", "SW-A"}, {"cal-1", "SW-A"}}), Rows());
  EXPECT_EQ(1u, ui.boxes.size());
}

TEST_F(TargetLoad, AnEmptyCalibrationIdIsAcceptedOnce) {
  ASSERT_TRUE(Add(Write("a.sr", ProgramText("SW-A", ""))));
  const std::string b = Write("b.sr", ProgramText("SW-B", ""));
  EXPECT_FALSE(Add(b));
  ASSERT_EQ(1u, ui.boxes.size());
  EXPECT_EQ(b + "\nThere is already a target with the CalibrationID of \"\" in the list.", ui.boxes[0].text);
}

TEST_F(TargetLoad, AProtectedFileAndItsPlainTextGiveTheSameTarget) {
  const std::string text = ProgramText("SW-P", "CAL-P");
  ASSERT_TRUE(Add(Write("p.srz", ProtectText(text))));
  ASSERT_TRUE(Add(Write("p.sr", text)) == false);  // the same ID again
  targets.clear();
  ui.boxes.clear();
  ASSERT_TRUE(Add(Write("p.sr", text)));
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"CAL-P", "SW-P"}}), Rows());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(TargetLoad, FailuresAddNothingAndSayWhatTheLoaderSays) {
  const struct {
    const char* name;
    std::string path;
    bool message;
  } cases[] = {
      {"not a programming file: the loader's message", Write("x.sr", "S1FF\n"), true},
      {"missing file: the open's message", (dir / "missing.sr").string(), true},
      {"no software ID: said", Write("y.sr", ImageBuilder().SetIds(42, 3).Text()), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.boxes.clear();
    EXPECT_FALSE(Add(c.path));
    EXPECT_EQ(c.message ? 1u : 0u, ui.boxes.size());
    EXPECT_EQ(0, ui.waitDepth);
  }
  EXPECT_TRUE(targets.empty());
}

TEST_F(TargetLoad, EveryRefusalOfSeveralFilesNamesItsFileFirst) {
  ASSERT_TRUE(Add(Write("first.sr", ProgramText("SW-A", "CAL-1"))));
  ui.boxes.clear();
  std::filesystem::create_directory(dir / "Ordner.sr");
  const std::vector<std::string> refused = {
      (dir / "fehlt-ä.sr").string(),
      (dir / "Ordner.sr").string(),
      Write("bad-record.sr", "S1FF\n"),
      Write("no-records.SR", "just a note\n"),
      Write("bad-record.SRZ", ProtectText("S1FF\n")),  // asked about, taken, and then without IDs
      Write("same-id.sr", ProgramText("SW-B", "CAL-1")),
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    ui.boxes.clear();
    EXPECT_FALSE(Add(path));
    // The question about a protected file, then why it has no IDs.
    EXPECT_EQ(path == refused[4] ? 2u : 1u, ui.boxes.size());
    for (const auto& box : ui.boxes) {
      EXPECT_EQ(path + "\n", box.text.substr(0, path.size() + 1)) << box.text;
      // Named once, at the top.
      EXPECT_EQ(std::string::npos, box.text.find(path + "\n" + path + "\n")) << box.text;
    }
  }
  EXPECT_EQ(1u, targets.size());
}

TEST_F(TargetLoad, TheWaitCursorCoversTheWholeCall) {
  // A protected file: read once, without the plain loader's own cursor.
  ASSERT_TRUE(Add(Write("a.srz", ProtectText(ProgramText("SW-A", "CAL-1")))));
  EXPECT_EQ(1, ui.waitCount);
  EXPECT_EQ(0, ui.waitDepth);
}

}  // namespace
