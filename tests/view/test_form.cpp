// The update form in real document windows: the upgrade's and the image's Browse, the actions,
// the comments, the edit commands, the layout, and several windows on one document.
#include <wx/button.h>
#include <wx/mstream.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/picture_static.h"
#include "form_fixture.h"
#include "res/app_ids.h"
#include "support/codec_text.h"
#include "support/damaged_programs.h"
#include "support/stderr_capture.h"
#include "support/temp_folder.h"
#include "tests/app/x_window.h"
#include "view/target_list_ctrl.h"

namespace {

// The protected sample; the cases below expect its IDs to read TS200-CAL-0017B2 and TS200-SW-0B2,
// unlike the TS100 IDs of kPlain, so either file's effect on the form can be told apart.
const std::string kProtected = TESSARY_SAMPLES_DIR "/sample-protected.srz";

// A small picture file of the given kind.
std::string PictureBytes(wxBitmapType type) {
  // GIF bytes come from a fixed one-pixel table instead of a save through wxImage, because the
  // plain RGB image built below would not save as GIF.
  if (type == wxBITMAP_TYPE_GIF) {
    // One pixel; the toolkit writes GIF only from paletted images.
    static const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0,  0,
                                        0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 'D',  1, 0, ';'};
    // The length is taken from sizeof so that zero bytes inside the table are kept; building the
    // string from a bare char pointer would stop at the first zero.
    return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
  }
  // The program adds the JPEG handler only when it first shows a picture.
  if (type == wxBITMAP_TYPE_JPEG && !wxImage::FindHandler(type)) wxImage::AddHandler(new wxJPEGHandler);
  // Every other kind is an 8x6 image, the size that the refusal cases later check is still on the
  // form.
  wxImage image(8, 6);
  image.SetRGB(wxRect(0, 0, 8, 6), 200, 40, 40);
  wxMemoryOutputStream out;
  // A failed save fails the test here instead of handing back empty bytes, which the image cases
  // treat as a file that is no picture.
  EXPECT_TRUE(image.SaveFile(out, type));
  // Copies exactly the stream's size, so the returned bytes match the file that a later Browse
  // reads.
  std::string bytes(out.GetSize(), '\0');
  out.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

std::string ImageOf(const CTessaryAuthorDoc& doc) {
  return doc.m_pImageData ? std::string(reinterpret_cast<const char*>(doc.m_pImageData.get()), doc.m_nImageSize)
                          : std::string("<none>");
}

// ---------------------------------------------------------------- the software upgrade

TEST_F(FormGui, BrowseTakesTheUpgradeFromAPlainOrProtectedFile) {
  const struct {
    std::string path;
    std::string calibrationID, softwareID;
    // Decides which comparison follows: the stored bytes directly, or after UnprotectText.
    bool storedAsRead;  // a protected file is kept as it is; a plain one in its protected form
  } cases[] = {
      {kPlain, "TS100-CAL-0017A1", "TS100-SW-0A1", false},
      {kProtected, "TS200-CAL-0017B2", "TS200-SW-0B2", true},
  };
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  CTessaryAuthorDoc* doc = view->GetDocument();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared before each case so that the IsModified check below proves this Browse marked the
    // document.
    doc->Modify(false);
    Browse(view, IDC_BROWSE_PROGRAM, c.path);
    const std::string text = ReadFile(c.path);
    EXPECT_EQ(c.calibrationID, doc->m_strCalibrationID);
    EXPECT_EQ(c.softwareID, doc->m_strSoftwareID);
    // The size is that of the file as read, even for the plain file that is stored in its
    // protected form.
    EXPECT_EQ(text.size(), doc->m_dwSize);
    if (c.storedAsRead)
      EXPECT_EQ(text, doc->m_strProgramData);
    else
      EXPECT_EQ(text, UnprotectText(doc->m_strProgramData));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(c.calibrationID, Text(view, IDC_CALIBRATION_ID));
    EXPECT_EQ(c.softwareID, Text(view, IDC_SOFTWARE_ID));
    // The size field shows the byte count as decimal text.
    EXPECT_EQ(std::to_string(text.size()), Text(view, IDC_SIZE));
  }
  // Only the last request is checked; both Browse clicks ask with the same options.
  const FileDialogRequest& r = dialogs.requests.back();
  EXPECT_FALSE(r.save);
  EXPECT_FALSE(r.multiple);
  // The filter is recorded in the system's form, with the closing "||", before any conversion for
  // the toolkit.
  EXPECT_EQ("Programming Files (*.srz;*.sr)|*.srz;*.sr|All Files (*.*)|*.*||", r.filter);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(FormGui, ABrowseThatEndsEarlyChangesNothing) {
  const std::string junk = Path("junk.sr");
  std::ofstream(junk) << "not a programming file\n";
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  CTessaryAuthorDoc* doc = view->GetDocument();
  // A good program first, so each case below can check that it survived untouched.
  Browse(view, IDC_BROWSE_PROGRAM, kPlain);
  doc->Modify(false);
  // A copy of the stored bytes, compared after every case.
  const std::string program = doc->m_strProgramData;

  const struct {
    const char* name;
    // nullopt answers the dialog with Cancel; a string answers with that path.
    std::optional<wxString> answer;
    size_t boxes;
  } cases[] = {
      {"cancelled", std::nullopt, 0},
      {"not a programming file: asked about, taken, and then without IDs", wxString(junk), 1},
      {"gone after the dialog", wxString(Path("gone.sr")), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.boxes.clear();
    // The queued answer is what the fixture's dialog services hand back to the next file dialog.
    dialogs.files.push_back(c.answer);
    Click(view, IDC_BROWSE_PROGRAM);
    // Cancel shows no box; the junk file and the vanished file show exactly one each.
    EXPECT_EQ(c.boxes, ui.boxes.size());
    // In all three cases the flag, the stored program, the ID and its field stay as they were.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ("TS100-CAL-0017A1", doc->m_strCalibrationID);
    EXPECT_EQ(program, doc->m_strProgramData);
    EXPECT_EQ("TS100-CAL-0017A1", Text(view, IDC_CALIBRATION_ID));
  }
}

TEST_F(FormGui, ADamagedProgrammingFileIsTakenOnlyWhenTheUserSaysYes) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  CTessaryAuthorDoc* doc = view->GetDocument();
  // Starting from the protected sample means a refused damaged copy of kPlain leaves TS200 values,
  // which the TS100 values of an accepted copy cannot be mistaken for.
  Browse(view, IDC_BROWSE_PROGRAM, kProtected);
  // Each damaged variant brings its bytes in text, and in parseText the parser's complaint that
  // the box must quote.
  for (const DamagedProgram& d : DamagedSamples(kPlain)) {
    SCOPED_TRACE(d.name);
    const std::string path = Path("copy.sr");
    std::ofstream(path, std::ios::binary) << d.text;
    doc->Modify(false);
    const std::string before = doc->m_strProgramData;
    ui.boxes.clear();
    // The first box is answered No.
    ui.Answer({IDNO});
    Browse(view, IDC_BROWSE_PROGRAM, path);
    ASSERT_EQ(1u, ui.boxes.size());
    // The box names the path, then quotes the parse complaint, then asks.
    EXPECT_EQ(path + "\nis not a sound programming file:\n" + d.parseText + "\n\nTake it anyway?", ui.boxes[0].text);
    // MB_DEFBUTTON2 makes the second button of Yes/No, that is No, the default.
    EXPECT_EQ(unsigned{MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2}, ui.boxes[0].style);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(before, doc->m_strProgramData);
    EXPECT_EQ("TS200-CAL-0017B2", doc->m_strCalibrationID);
    EXPECT_EQ("TS200-CAL-0017B2", Text(view, IDC_CALIBRATION_ID));
    // The size field still shows the protected sample's size, not the damaged copy's.
    EXPECT_EQ(std::to_string(ReadFile(kProtected).size()), Text(view, IDC_SIZE));

    ui.Answer({IDYES});
    Browse(view, IDC_BROWSE_PROGRAM, path);
    // Two, because the box list is not cleared between the No and the Yes.
    EXPECT_EQ(2u, ui.boxes.size());
    EXPECT_TRUE(doc->IsModified());
    // Taken, the damaged text is stored in protected form and unprotects to exactly the bytes on
    // disk.
    EXPECT_EQ(d.text, UnprotectText(doc->m_strProgramData));
    EXPECT_EQ("TS100-CAL-0017A1", Text(view, IDC_CALIBRATION_ID));
    EXPECT_EQ(std::to_string(d.text.size()), Text(view, IDC_SIZE));
    // Back to the protected sample, so that the next variant's refusal is again checked against
    // TS200 values.
    Browse(view, IDC_BROWSE_PROGRAM, kProtected);
  }
  // Every wait cursor shown, including around the boxes, was taken down again.
  EXPECT_EQ(0, ui.waitDepth);
}

TEST_F(FormGui, OnlyRegularFilesAreTakenAsProgrammingFileOrImage) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  CTessaryAuthorDoc* doc = view->GetDocument();
  // A program and an image are stored first so each refusal below can be checked against them.
  Browse(view, IDC_BROWSE_PROGRAM, kPlain);
  const std::string picture = PictureBytes(wxBITMAP_TYPE_BMP);
  std::ofstream(Path("p.bmp"), std::ios::binary) << picture;
  Browse(view, IDC_BROWSE_IMAGE, Path("p.bmp"));
  doc->Modify(false);
  // A named pipe; opening it for reading could block, which is why it must be refused before it is
  // read.
  ASSERT_EQ(0, ::mkfifo(Path("pipe").c_str(), 0600));
  std::filesystem::create_directory(Path("folder"));
  const struct {
    std::string path;
    const char* kind;
  } cases[] = {{Path("pipe"), "a named pipe"}, {Path("folder"), "a folder"}, {"/dev/zero", "a device"}};
  for (const auto& c : cases) {
    // Each non-file is offered to both Browse buttons, which must give the same message.
    for (int button : {IDC_BROWSE_PROGRAM, IDC_BROWSE_IMAGE}) {
      SCOPED_TRACE(c.path + (button == IDC_BROWSE_IMAGE ? " as image" : " as programming file"));
      ui.boxes.clear();
      Browse(view, button, c.path);
      ASSERT_EQ(1u, ui.boxes.size());
      // The message names the path and the kind of non-file it found.
      EXPECT_EQ(c.path + "\ncannot be read: it is " + c.kind + ", not a file.", ui.boxes[0].text);
      EXPECT_FALSE(doc->IsModified());
      EXPECT_EQ("TS100-CAL-0017A1", doc->m_strCalibrationID);
      EXPECT_EQ(picture, ImageOf(*doc));
    }
  }
  EXPECT_EQ(0, ui.waitDepth);
}

TEST_F(FormGui, BrowseShowsTheWaitCursorWhileItWorks) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  std::ofstream(Path("p.gif"), std::ios::binary) << PictureBytes(wxBITMAP_TYPE_GIF);
  for (const auto& [button, path] :
       {std::pair<int, std::string>{IDC_BROWSE_PROGRAM, kPlain}, {IDC_BROWSE_IMAGE, Path("p.gif")}}) {
    SCOPED_TRACE(path);
    // Reset per button so that the count belongs to this Browse alone.
    ui.waitCount = 0;
    Browse(view, button, path);
    // Exactly one wait cursor per Browse, and none left up afterwards.
    EXPECT_EQ(1, ui.waitCount);
    EXPECT_EQ(0, ui.waitDepth);
  }
}

TEST_F(FormGui, BrowseSaysWhichDatabaseCannotBeUsed) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  // A path in a folder that does not exist, so the database cannot be opened.
  const std::string missing = Path("kein-Verzeichnis/controllers.tdb");
  // Points the controller database at that path for as long as the scope lives.
  ScopedTdbPath scope(missing);
  Browse(view, IDC_BROWSE_PROGRAM, kPlain);
  ASSERT_EQ(1u, ui.boxes.size());
  EXPECT_EQ(missing + "\ncannot be used as the controller database: there is no such file.", ui.boxes[0].text);
  EXPECT_FALSE(view->GetDocument()->IsModified());
  // The document and the calibration field stay empty: nothing of the file is taken.
  EXPECT_EQ("", Text(view, IDC_CALIBRATION_ID));
}

// ---------------------------------------------------------------- the image

TEST_F(FormGui, BrowseForTheImageStoresTheFileWhole) {
  const struct {
    const char* name;
    std::string bytes;
    bool picture;
  } cases[] = {
      {"a.bmp", PictureBytes(wxBITMAP_TYPE_BMP), true},
      {"b.jpg", PictureBytes(wxBITMAP_TYPE_JPEG), true},
      {"c.gif", PictureBytes(wxBITMAP_TYPE_GIF), true},
      {"PHOTO.JPG", PictureBytes(wxBITMAP_TYPE_JPEG), true},
  };
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  CTessaryAuthorDoc* doc = view->GetDocument();
  // A new document shows no picture until one is browsed.
  EXPECT_FALSE(view->GetPicture()->HasPicture());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    doc->Modify(false);
    // Each case replaces the previous image; PHOTO.JPG checks that an upper-case extension is read
    // the same way.
    Browse(view, IDC_BROWSE_IMAGE, path);
    EXPECT_EQ(c.bytes, ImageOf(*doc));  // also the second and later images
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(c.picture, view->GetPicture()->HasPicture());
  }
  // The image dialog's filter, recorded in the system's form.
  EXPECT_EQ(
      "Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|GIF Files (*.gif)|*.gif|All Files (*.*)|*.*||",
      dialogs.requests.back().filter);
  EXPECT_TRUE(ui.boxes.empty());
}

// A new document that holds the picture of bytes, taken through the image's Browse.
class ImageGui : public FormGui {
 protected:
  // Returns null when no document window opened, so the caller's ASSERT_NE stops the test before
  // using it.
  CTessaryAuthorView* StartWithImage(const std::string& bytes) {
    CTessaryAuthorView* view = StartWithNewDocument();
    if (!view) return nullptr;
    // The first picture is written to a fixed name and taken through Browse, as a user would.
    std::ofstream(Path("first.bmp"), std::ios::binary) << bytes;
    Browse(view, IDC_BROWSE_IMAGE, Path("first.bmp"));
    return view;
  }
};

// A file that the form cannot show is refused, naming it: the document, its picture on the form
// and its modified flag stay as they were, and the toolkit logs nothing of the failed decode.
TEST_F(ImageGui, AFileThatIsNoPictureIsRefusedAndTheOldImageKept) {
  // Whole JPEG and GIF files, so that cut-short cases can be made from their starts.
  const std::string jpeg = PictureBytes(wxBITMAP_TYPE_JPEG), gif = PictureBytes(wxBITMAP_TYPE_GIF);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"notes.jpg", "not a picture\n"},
      {"EMPTY.BMP", ""},
      {"cut-short.jpg", jpeg.substr(0, 20)},
      {"cut-short.gif", gif.substr(0, 14)},
      {"damaged.bmp", "BM" + std::string(60, '\xff')},
  };
  // An 8x6 BMP, the size that must still be on the form after every refusal.
  const std::string first = PictureBytes(wxBITMAP_TYPE_BMP);
  CTessaryAuthorView* view = StartWithImage(first);
  ASSERT_NE(nullptr, view);
  CTessaryAuthorDoc* doc = view->GetDocument();
  ASSERT_TRUE(view->GetPicture()->HasPicture());
  // Cleared once: no refusal below may set it.
  doc->Modify(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    ui.boxes.clear();
    // Captured per case, so that a decoder message would be pinned to the file that caused it.
    StderrCapture printed(Path("stderr.txt"));
    Browse(view, IDC_BROWSE_IMAGE, path);
    // Stop returns what was printed while capturing; it must be nothing.
    EXPECT_EQ("", printed.Stop());
    ASSERT_EQ(1u, ui.boxes.size());
    EXPECT_EQ(path + "\nis not a picture that can be shown (bmp, jpg or gif); the image was left as it was.",
              ui.boxes[0].text);
    EXPECT_EQ(MB_OK | MB_ICONEXCLAMATION, ui.boxes[0].style);
    // The box was shown with no wait cursor up.
    EXPECT_EQ(0, ui.boxes[0].waitDepth);
    EXPECT_EQ(first, ImageOf(*doc));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(view->GetPicture()->HasPicture());
    // Still the 8x6 first picture, not a blank or partly decoded one.
    EXPECT_EQ(wxSize(8, 6), view->GetPicture()->GetPicture().GetSize());
  }
  EXPECT_EQ(0, ui.waitDepth);
}

TEST_F(ImageGui, AnImageThatCannotBeReadIsReportedAndTheOldOneKept) {
  const std::string first = PictureBytes(wxBITMAP_TYPE_BMP);
  CTessaryAuthorView* view = StartWithImage(first);
  ASSERT_NE(nullptr, view);
  CTessaryAuthorDoc* doc = view->GetDocument();
  doc->Modify(false);
  // A folder with a picture's extension, so the name alone cannot reject it.
  std::filesystem::create_directory(Path("folder.bmp"));
  for (const std::string& path : {Path("missing.bmp"), Path("folder.bmp")}) {
    SCOPED_TRACE(path);
    ui.boxes.clear();
    Browse(view, IDC_BROWSE_IMAGE, path);
    ASSERT_EQ(1u, ui.boxes.size());
    // Only the path must appear in the message; its wording is left free here.
    EXPECT_NE(std::string::npos, ui.boxes[0].text.find(path)) << ui.boxes[0].text;
    EXPECT_EQ(first, ImageOf(*doc));
    EXPECT_FALSE(doc->IsModified());
  }
}

// ---------------------------------------------------------------- actions, comments, edit commands

TEST_F(FormGui, EveryEditIsWrittenThroughAndMarksTheDocument) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  CTessaryAuthorDoc* doc = view->GetDocument();
  // Putting the new document on the form is no edit.
  EXPECT_FALSE(doc->IsModified());  // putting the new document on the form is no edit

  const struct {
    int id;
    // A pointer to each flag lets one loop click and check all three actions.
    bool CTessaryAuthorDoc::*member;
  } actions[] = {
      {IDC_CLEAR_RUNTIME, &CTessaryAuthorDoc::m_bClearRuntime},
      {IDC_CLEAR_FAULT_HISTORY, &CTessaryAuthorDoc::m_bClearFaultHistory},
      {IDC_RESET_BREAKIN, &CTessaryAuthorDoc::m_bResetBreakin},
  };
  for (const auto& a : actions) {
    SCOPED_TRACE(a.id);
    doc->Modify(false);
    Click(view, a.id);
    EXPECT_TRUE(doc->*a.member);
    EXPECT_TRUE(doc->IsModified());
    // A second click clears the flag again, so each click toggles it.
    Click(view, a.id);
    EXPECT_FALSE(doc->*a.member);
  }

  wxTextCtrl* comments = Control<wxTextCtrl>(view, IDC_COMMENTS);
  doc->Modify(false);
  // WriteText raises the change event, which writes the text through to the document.
  comments->WriteText("first line\n");
  EXPECT_TRUE(doc->IsModified());
  comments->WriteText("second");
  // Both writes reach the document, joined as typed.
  EXPECT_EQ("first line\nsecond", doc->m_strComments);
}

TEST_F(FormGui, CutCopyAndPasteActOnTheCommentsWhenNoTextFieldHasTheFocus) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  CTessaryAuthorDoc* doc = view->GetDocument();
  wxTextCtrl* comments = Control<wxTextCtrl>(view, IDC_COMMENTS);
  // ChangeValue sets the text without the change event, so the document is not touched yet.
  comments->ChangeValue("moved text");
  comments->SetSelection(-1, -1);
  // The focus goes to the list, so no text field has it and the edit commands fall to the
  // comments.
  view->GetTargetList()->SetFocus();
  // Lets the focus change be handled before the commands are asked about.
  Pump();

  for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) {
    const wxUpdateUIEvent update = UpdateOf(id);
    // Counted as enabled only when a handler both decided and said enabled.
    EXPECT_TRUE(update.GetSetEnabled() && update.GetEnabled()) << id;
  }
  Command(ID_EDIT_CUT);
  EXPECT_EQ("", comments->GetValue());
  EXPECT_EQ("", doc->m_strComments);
  // Pasting twice after cutting "moved text" puts it back twice, showing the cut filled the
  // clipboard.
  Command(ID_EDIT_PASTE);
  Command(ID_EDIT_PASTE);
  EXPECT_EQ("moved textmoved text", comments->GetValue());
  EXPECT_EQ("moved textmoved text", doc->m_strComments);
  EXPECT_TRUE(doc->IsModified());
}

// Cut and Paste are offered only where the focused text field can be edited; Copy in every one
// of the form's text fields.
TEST_F(FormGui, CutAndPasteAreGreyedInAReadOnlyField) {
  // A command that no handler decides counts as enabled here, unlike the stricter check in the
  // comments case above.
  const auto CommandEnabled = [](int id) {
    const wxUpdateUIEvent update = UpdateOf(id);
    return !update.GetSetEnabled() || update.GetEnabled();
  };
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  const struct {
    int focus;
    bool editable;
  } cases[] = {
      {IDC_COMMENTS, true},     {IDC_CALIBRATION_ID, false}, {IDC_SOFTWARE_ID, false},
      {IDC_SIZE, false},        {IDC_TARGET_LIST, true},  // no text field: the comments
      {IDC_BROWSE_IMAGE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focus);
    Control(view, c.focus)->SetFocus();
    Pump();
    EXPECT_EQ(c.editable, CommandEnabled(ID_EDIT_CUT));
    EXPECT_TRUE(CommandEnabled(ID_EDIT_COPY));
    EXPECT_EQ(c.editable, CommandEnabled(ID_EDIT_PASTE));
  }
}

TEST_F(FormGui, CutCopyAndPasteActOnTheFocusedTextField) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  CTessaryAuthorDoc* doc = view->GetDocument();
  // A program, so the three read-only fields hold text to copy.
  Browse(view, IDC_BROWSE_PROGRAM, kPlain);
  wxTextCtrl* comments = Control<wxTextCtrl>(view, IDC_COMMENTS);
  comments->ChangeValue("kept comments");
  // Called by hand because ChangeValue raised no change event; it copies the comments to the
  // document.
  view->OnChangeComments();
  doc->Modify(false);

  // A read-only field: Copy takes its selection; Cut and Paste change nothing anywhere (the
  // comments keep a selection that they would cut).
  comments->SetSelection(0, 4);
  // Each read-only field in turn gets the focus with all of its text selected.
  for (int id : {IDC_CALIBRATION_ID, IDC_SOFTWARE_ID, IDC_SIZE}) {
    SCOPED_TRACE(id);
    wxTextCtrl* field = Control<wxTextCtrl>(view, id);
    const wxString shown = field->GetValue();
    field->SetFocus();
    field->SetSelection(-1, -1);
    Pump();
    // Set first, so a Copy that did nothing would leave "before" and fail the next check.
    SetClipboardText("before");
    Command(ID_EDIT_COPY);
    EXPECT_EQ(shown, ClipboardText());
    Command(ID_EDIT_CUT);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(shown, field->GetValue());
    // The clipboard still holds the copied value, so Cut neither emptied nor replaced it.
    EXPECT_EQ(shown, ClipboardText());
    // The comments keep their text even though characters 0 to 4 stay selected there.
    EXPECT_EQ("kept comments", comments->GetValue());
    EXPECT_EQ("kept comments", doc->m_strComments);
    EXPECT_FALSE(doc->IsModified());
  }

  // The comments themselves: the change reaches the document.
  comments->SetFocus();
  // Characters 0 to 5 of "kept comments" are "kept ", which Cut moves to the clipboard.
  comments->SetSelection(0, 5);
  Pump();
  Command(ID_EDIT_CUT);
  EXPECT_EQ("comments", comments->GetValue());
  EXPECT_EQ("comments", doc->m_strComments);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ("kept ", ClipboardText());
  comments->SetInsertionPointEnd();
  Command(ID_EDIT_PASTE);
  // Pasting at the end gives "comments" followed by "kept ".
  EXPECT_EQ("commentskept ", doc->m_strComments);
}

// ---------------------------------------------------------------- layout

TEST_F(FormGui, TheFormFollowsTheWindowAsItGrows) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  wxScrolledWindow* form = view->GetForm();
  // A window larger than the form, so the form must grow.
  Frame()->SetSize(20, 20, 1250, 980);
  // The form's size at rest, 446 by 270 dialog units, in pixels.
  const wxSize base = form->ConvertDialogToPixels(wxSize(446, 270));
  // Waits until the form's client area has grown past that size in both directions.
  ASSERT_TRUE(WaitFor([&] { return form->GetClientSize().x > base.x && form->GetClientSize().y > base.y; }));
  Pump();
  // The growth that each edge takes in full, in part or not at all.
  const int dx = form->GetClientSize().x - base.x, dy = form->GetClientSize().y - base.y;
  // Each control's place in the form (dialog units) and how much of the growth its corners take.
  const struct {
    int id;
    int x, y, w, h;
    // Each factor is 0 or 1: 1 moves that edge by the whole growth, so left and right both 1 move
    // a control without widening it, and right and bottom 1 stretch it.
    double left, top, right, bottom;
  } cases[] = {
      {IDC_IMAGE_GROUP, 205, 7, 128, 110, 0, 0, 1, 0},   {IDC_PICTURE, 214, 19, 99, 69, 0, 0, 1, 0},
      {IDC_BROWSE_IMAGE, 263, 92, 50, 14, 1, 0, 1, 0},   {IDC_POST_UPGRADE_ACTIONS, 342, 7, 97, 110, 1, 0, 1, 0},
      {IDC_COMMENTS, 256, 131, 183, 132, 0, 0, 1, 1},    {IDC_TARGET_LIST, 7, 131, 239, 112, 0, 0, 0, 1},
      {IDC_ADD_TARGET, 7, 249, 50, 14, 0, 1, 0, 1},      {IDC_REMOVE_TARGET, 66, 249, 50, 14, 0, 1, 0, 1},
      {IDC_BROWSE_PROGRAM, 135, 82, 50, 14, 0, 0, 0, 0}, {IDC_CALIBRATION_ID, 66, 19, 120, 14, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    wxRect laid(form->ConvertDialogToPixels(wxPoint(c.x, c.y)), form->ConvertDialogToPixels(wxSize(c.w, c.h)));
    wxWindow* control = Control(view, c.id);
    // A control that needs more height than its place has it, centred there.
    if (const int more = control->GetBestSize().y - laid.height; more > 0) {
      // A place 14 high for a control needing 20 gives more = 6: the place moves up 3 and grows to
      // 20.
      laid.y -= more / 2;
      laid.height += more;
    }
    const wxRect now = control->GetRect();
    // One pixel of slack for rounding in the unit conversion.
    EXPECT_NEAR(laid.x + c.left * dx, now.x, 1);
    EXPECT_NEAR(laid.y + c.top * dy, now.y, 1);
    EXPECT_NEAR(laid.GetRight() + c.right * dx, now.GetRight(), 1);
    EXPECT_NEAR(laid.GetBottom() + c.bottom * dy, now.GetBottom(), 1);
  }
  // The check boxes move right with their group.
  const int group = Control(view, IDC_POST_UPGRADE_ACTIONS)->GetRect().x;
  // Each check box keeps 354 - 342 = 12 dialog units from its group's left edge, wherever the
  // group moved.
  for (int id : {IDC_CLEAR_RUNTIME, IDC_CLEAR_FAULT_HISTORY, IDC_RESET_BREAKIN})
    EXPECT_EQ(form->ConvertDialogToPixels(wxPoint(354 - 342, 0)).x, Control(view, id)->GetRect().x - group) << id;
}

TEST_F(FormGui, ATabSmallerThanTheFormScrolls) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  // A window smaller than the form, so the tab must scroll.
  Frame()->SetSize(40, 40, 500, 400);
  Pump();
  const wxSize form = view->GetForm()->ConvertDialogToPixels(wxSize(446, 270));
  ASSERT_TRUE(WaitFor([&] { return view->GetForm()->GetClientSize().x < form.x; }));
  // The scrolled area still covers the whole form in both directions.
  EXPECT_GE(view->GetForm()->GetVirtualSize().x, form.x);
  EXPECT_GE(view->GetForm()->GetVirtualSize().y, form.y);
  // Scrolled to its foot, the buttons under the list come into the tab.
  view->GetForm()->Scroll(0, 1000);
  // Lets the scroll reach the screen before rectangles are read.
  Pump();
  const wxRect remove = Control(view, IDC_REMOVE_TARGET)->GetScreenRect();
  const wxRect tab = view->GetForm()->GetScreenRect();
  // The Remove button lies wholly inside the visible tab once scrolled to the foot.
  EXPECT_TRUE(tab.Contains(remove)) << remove.x << "," << remove.y << " in " << tab.x << "," << tab.y << " "
                                    << tab.width << "x" << tab.height;
  // The controls keep their places on the form while it scrolls.
  EXPECT_EQ(view->GetForm()->ConvertDialogToPixels(wxPoint(66, 0)).x, Control(view, IDC_REMOVE_TARGET)->GetRect().x);
}

// Below the form's size the tab shows scroll bars beside the form, not over it, also while the
// pointer is elsewhere; every control keeps room for all of its text.
TEST_F(FormGui, ANarrowTabShowsScrollBarsBesideTheFormAndWholeControls) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  wxScrolledWindow* form = view->GetForm();
  // A window a little smaller than the form in both directions.
  Frame()->SetSize(20, 20, 800, 600);
  const wxSize base = form->ConvertDialogToPixels(wxSize(446, 270));
  ASSERT_TRUE(WaitFor([&] { return form->GetClientSize().x < base.x && form->GetClientSize().y < base.y; }));
  Pump();
  // The form's native widget is a GTK scrolled window, whose bars are checked directly.
  auto* scrolled = GTK_SCROLLED_WINDOW(form->GetHandle());
  GtkWidget* const bars[] = {gtk_scrolled_window_get_hscrollbar(scrolled),
                             gtk_scrolled_window_get_vscrollbar(scrolled)};
  // Both bars must be on screen, not only while the pointer is over them.
  EXPECT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(bars[0]) && gtk_widget_get_mapped(bars[1]); }));
  // The scrolled window's child is the area where the form is shown.
  const wxRect shown = ScreenRectOf(gtk_bin_get_child(GTK_BIN(scrolled)));
  for (GtkWidget* bar : bars) {
    const wxRect r = ScreenRectOf(bar);
    // A bar with no area would pass the overlap check below without being shown.
    EXPECT_GT(r.width * r.height, 0);
    EXPECT_FALSE(r.Intersects(shown)) << "a scroll bar over the form at " << r.x << "," << r.y;
  }
  // The form's first child holds the controls.
  for (wxWindow* w : view->GetForm()->GetChildren().front()->GetChildren()) {
    // Only controls that show a label have text that must fit.
    const bool labelled = dynamic_cast<wxButton*>(w) || dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxStaticText*>(w);
    if (labelled) {
      // Each labelled control is at least as wide as its label needs.
      EXPECT_GE(w->GetSize().x, w->GetBestSize().x) << w->GetLabel();
    }
  }
}

// ---------------------------------------------------------------- the document

TEST_F(FormGui, SavedAndReopenedEveryFieldIsBackOnTheForm) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  Browse(view, IDC_BROWSE_PROGRAM, kProtected);
  const std::string picture = PictureBytes(wxBITMAP_TYPE_BMP);
  std::ofstream(Path("p.bmp"), std::ios::binary) << picture;
  Browse(view, IDC_BROWSE_IMAGE, Path("p.bmp"));
  // Two of the three flags are set, so the third proves an unset flag also survives.
  Click(view, IDC_CLEAR_FAULT_HISTORY);
  Click(view, IDC_RESET_BREAKIN);
  Control<wxTextCtrl>(view, IDC_COMMENTS)->WriteText("for the field test");
  // Two targets added straight to the document, read back from the list after reopening.
  view->GetDocument()->AddTarget(nullptr, std::make_unique<CTargetObj>("CAL-T1", "SW-T1"));
  view->GetDocument()->AddTarget(nullptr, std::make_unique<CTargetObj>("CAL-T2", "SW-T2"));

  // A new document has no name, so Save asks for one; this answers it.
  dialogs.files.push_back(wxString(Path("fields.rvq")));
  Command(ID_FILE_SAVE);
  ASSERT_FALSE(view->GetDocument()->IsModified());
  Command(ID_FILE_CLOSE);
  // No tab left, so the view found after Open is a freshly opened one.
  ASSERT_EQ(0u, Tabs());
  // The answer for the Open dialog.
  dialogs.files.push_back(wxString(Path("fields.rvq")));
  Command(ID_FILE_OPEN);
  view = CurrentView();
  ASSERT_NE(nullptr, view);
  EXPECT_FALSE(view->GetDocument()->IsModified());
  EXPECT_EQ("TS200-CAL-0017B2", Text(view, IDC_CALIBRATION_ID));
  EXPECT_EQ("TS200-SW-0B2", Text(view, IDC_SOFTWARE_ID));
  EXPECT_EQ(std::to_string(ReadFile(kProtected).size()), Text(view, IDC_SIZE));
  EXPECT_EQ("for the field test", Text(view, IDC_COMMENTS));
  EXPECT_FALSE(Checked(view, IDC_CLEAR_RUNTIME));
  EXPECT_TRUE(Checked(view, IDC_CLEAR_FAULT_HISTORY));
  EXPECT_TRUE(Checked(view, IDC_RESET_BREAKIN));
  EXPECT_TRUE(view->GetPicture()->HasPicture());
  EXPECT_EQ(picture, ImageOf(*view->GetDocument()));
  CTargetListCtrl* list = view->GetTargetList();
  ASSERT_EQ(2, list->GetItemCount());
  EXPECT_EQ("CAL-T1", list->GetItemText(0, 0));
  // Row 1, column 1: the second target's software ID.
  EXPECT_EQ("SW-T2", list->GetItemText(1, 1));
  // The program comes back as the protected file's bytes.
  EXPECT_EQ(ReadFile(kProtected), view->GetDocument()->m_strProgramData);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(FormGui, TwoWindowsOnOneDocumentStayInStep) {
  CTessaryAuthorView* first = StartWithNewDocument();
  ASSERT_NE(nullptr, first);
  CTessaryAuthorDoc* doc = first->GetDocument();
  // A second window on the same document.
  Command(ID_WINDOW_NEW);
  CTessaryAuthorView* second = CurrentView();
  ASSERT_NE(nullptr, second);
  ASSERT_NE(first, second);
  ASSERT_EQ(doc, second->GetDocument());

  // Typing in one window shows in the other and in the document.
  Control<wxTextCtrl>(first, IDC_COMMENTS)->WriteText("typed in the first");
  EXPECT_EQ("typed in the first", Text(second, IDC_COMMENTS));
  Control<wxTextCtrl>(second, IDC_COMMENTS)->AppendText(", and the second");
  EXPECT_EQ("typed in the first, and the second", Text(first, IDC_COMMENTS));
  EXPECT_EQ("typed in the first, and the second", doc->m_strComments);

  Click(second, IDC_CLEAR_RUNTIME);
  EXPECT_TRUE(Checked(first, IDC_CLEAR_RUNTIME));
  // A Browse in one window updates the fields of the other.
  Browse(first, IDC_BROWSE_PROGRAM, kPlain);
  EXPECT_EQ("TS100-CAL-0017A1", Text(second, IDC_CALIBRATION_ID));
  std::ofstream(Path("p.gif"), std::ios::binary) << PictureBytes(wxBITMAP_TYPE_GIF);
  Browse(second, IDC_BROWSE_IMAGE, Path("p.gif"));
  EXPECT_TRUE(first->GetPicture()->HasPicture());

  // Closing one window leaves the document and its other window.
  second->GetFrame()->Close();
  // Lets the close be processed before the tabs are counted.
  Pump();
  EXPECT_EQ(1u, Tabs());
  EXPECT_EQ(doc, CurrentDoc());
  EXPECT_EQ("typed in the first, and the second", doc->m_strComments);
  EXPECT_TRUE(ui.boxes.empty());
}

// The toolkit matches patterns in their letters' case and "*.*" only against names with a dot;
// the names shown stay the system's.
TEST_F(FormGui, TheDialogsFiltersMatchEitherCaseAndAllFilesEveryName) {
  const struct {
    const char* system;
    const char* toolkit;
  } cases[] = {
      {"Programming Files (*.srz;*.sr)|*.srz;*.sr|All Files (*.*)|*.*||",
       "Programming Files (*.srz;*.sr)|*.[sS][rR][zZ];*.[sS][rR]|All Files (*.*)|*"},
      {"Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|GIF Files (*.gif)|*.gif|All Files "
       "(*.*)|*.*||",
       "Bitmap Files (*.bmp)|*.[bB][mM][pP]|JPEG Files (*.jpg;*.jpeg)|*.[jJ][pP][gG];*.[jJ][pP][eE][gG]|"
       "GIF Files (*.gif)|*.[gG][iI][fF]|All Files (*.*)|*"},
      {"Tessary Files (*.rvq)|*.rvq|All Files (*.*)|*||", "Tessary Files (*.rvq)|*.[rR][vV][qQ]|All Files (*.*)|*"},
      {"Sets (*.[ab]x)|*.[ab]x||", "Sets (*.[ab]x)|*.[ab]x"},
  };
  // Each extension letter becomes a bracket of both cases, "*.sr" giving "*.[sS][rR]"; "*.*"
  // becomes "*", the closing "||" is dropped, names keep their text, and an already bracketed
  // pattern passes through unchanged.
  for (const auto& c : cases) EXPECT_EQ(c.toolkit, ToWxFilter(c.system)) << c.system;
}

// Each Browse starts where its own dialog was last answered; a cancelled one moves nothing.
TEST_F(FormGui, EachBrowseStartsWhereItsOwnDialogWasLastAnswered) {
  std::filesystem::create_directories(Path("programs"));
  std::filesystem::create_directories(Path("pictures"));
  std::filesystem::copy_file(kPlain, Path("programs/p.sr"));
  std::ofstream(Path("pictures/i.bmp"), std::ios::binary) << PictureBytes(wxBITMAP_TYPE_BMP);
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  // Answers the next dialog and returns the folder that dialog started in, in system form.
  const auto startOfNext = [&](int button, std::optional<wxString> answer) {
    dialogs.files.push_back(answer);
    Click(view, button);
    return ToSystemPath(dialogs.requests.back().directory);
  };
  startOfNext(IDC_BROWSE_PROGRAM, wxString(Path("programs/p.sr")));
  startOfNext(IDC_BROWSE_IMAGE, wxString(Path("pictures/i.bmp")));
  // A cancelled dialog starts where the last answered one of its kind did and moves nothing.
  EXPECT_EQ(Path("programs/"), startOfNext(IDC_BROWSE_PROGRAM, std::nullopt));
  EXPECT_EQ(Path("pictures/"), startOfNext(IDC_BROWSE_IMAGE, std::nullopt));
  // The image dialogs in between leave the program dialog's folder alone.
  EXPECT_EQ(Path("programs/"), startOfNext(IDC_BROWSE_PROGRAM, std::nullopt));
  // Also from another document's window, and when the file chosen could not be used.
  Command(ID_FILE_NEW);
  view = CurrentView();
  // gone.bmp does not exist, so it cannot be taken, yet the dialog still starts in the pictures
  // folder.
  EXPECT_EQ(Path("pictures/"), startOfNext(IDC_BROWSE_IMAGE, wxString(Path("gone.bmp"))));
  // The chosen path lay in Path(""), so the image dialog now starts there although the file could
  // not be used.
  EXPECT_EQ(Path(""), startOfNext(IDC_BROWSE_IMAGE, std::nullopt));
  // The program dialog's folder is untouched by the image dialogs.
  EXPECT_EQ(Path("programs/"), startOfNext(IDC_BROWSE_PROGRAM, std::nullopt));
}

}  // namespace

namespace {

// "Copy To Clipboard" reaches the list from the main window, as the popup's command travels.
TEST_F(FormGui, TheListsCommandIsOfferedToTheListFirst) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  // Enabled only when a handler both decided and said enabled.
  const auto enabled = [] {
    const wxUpdateUIEvent update = UpdateOf(ID_COPY_TO_CLIPBOARD);
    return update.GetSetEnabled() && update.GetEnabled();
  };
  // With an empty list the command is off.
  EXPECT_FALSE(enabled());
  view->GetDocument()->AddTarget(nullptr, std::make_unique<CTargetObj>("CAL-1", "SW-1"));
  EXPECT_TRUE(enabled());
  Command(ID_COPY_TO_CLIPBOARD);
  // A heading row, then one row per target, each field followed by a tab and each row ended by CR
  // LF.
  EXPECT_EQ("CalibrationID\tSoftwareID\t\r\nCAL-1\tSW-1\t\r\n", ClipboardText());
}

}  // namespace
