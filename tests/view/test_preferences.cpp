// The Preferences values: OK's rule for the folder texts, the profile section, and the dialog
// opened by command 134 on the real main window.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "common/text_conv.h"
#include "res/app_ids.h"
#include "settings/profile.h"
#include "support/profile_values.h"
#include "tests/app/app_fixture.h"
#include "view/preferences_dlg.h"
#include "view/resource_menu.h"

namespace {

// Builds a preference record from UTF-8 literals so the cases can hold non-ASCII folder names.
PreferenceValues Values(const char* update, const char* source, bool always = false) {
  PreferenceValues v;
  v.m_strUpdatePath = wxString::FromUTF8(update);
  v.m_strSourceCalPath = wxString::FromUTF8(source);
  v.m_bAlwaysUseSourceCalFolder = always;
  return v;
}

// A value as it is on disk, read as another copy of the program would.
std::string Stored(const char* entry) {
  return TestProfile(CTessaryAuthorApp::ProfilePath().ToStdString()).GetProfileString("Preferences", entry, "<none>");
}

}  // namespace

// A folder text gets a trailing "/" only when the update path is non-empty and the text is
// non-empty and lacks one. For example, an update of "/srv/updates" with an empty source gives
// "/srv/updates/" and "". An empty update leaves both texts as they are.
TEST(Preferences, OkEndsFolderTextsWithASlash) {
  const struct {
    const char *update, *source, *wantUpdate, *wantSource;
  } cases[] = {
      {"/srv/updates", "/srv/cals", "/srv/updates/", "/srv/cals/"},
      {"/srv/updates/", "/srv/cals/", "/srv/updates/", "/srv/cals/"},
      // Without an update path neither text changes.
      {"", "/srv/cals", "", "/srv/cals"},
      {"/srv/updates", "", "/srv/updates/", ""},
      // A backslash is a name character here, not a separator.
      {"C:\\cals\\", "rel", "C:\\cals\\/", "rel/"},
      {" /spaced ", "/", " /spaced /", "/"},
  };
  for (const auto& c : cases) {
    // The flag is set to true so the check below shows that normalising never clears it.
    PreferenceValues v = Values(c.update, c.source, true);
    NormalisePreferenceFolders(v);
    EXPECT_EQ(c.wantUpdate, v.m_strUpdatePath) << c.update << " | " << c.source;
    EXPECT_EQ(c.wantSource, v.m_strSourceCalPath) << c.update << " | " << c.source;
    EXPECT_TRUE(v.m_bAlwaysUseSourceCalFolder);
  }
}

TEST(Preferences, ProfileSectionAndEntries) {
  // mkdtemp replaces the XXXXXX in place, so the name must be a writable array. A null return
  // means no folder was made.
  char folder[] = "/tmp/tessary-prefs-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string path = std::string(folder) + "/profile.conf";
  TestProfile profile(path);
  // Absent values: empty texts and 0.
  PreferenceValues v = ReadPreferences(profile);
  EXPECT_EQ("", v.m_strUpdatePath);
  EXPECT_EQ("", v.m_strSourceCalPath);
  EXPECT_FALSE(v.m_bAlwaysUseSourceCalFolder);

  // The folder names are stored as the file system names them.
  for (bool always : {true, false}) {
    // Both flag values are written in turn, so the second pass shows that false overwrites a
    // stored 1 with 0.
    EXPECT_TRUE(WritePreferences(profile, Values("/u/", "/s/\xc3\xa9", always)));
    EXPECT_EQ("/u/", profile.GetProfileString("Preferences", "UpdatePath"));
    // The source folder is converted with ToSystemPath on writing and back on reading, so the é
    // returns as the same wxString.
    EXPECT_EQ(ToSystemPath(wxString::FromUTF8("/s/\xc3\xa9")),
              profile.GetProfileString("Preferences", "SourceCalPath"));
    EXPECT_EQ(always ? 1 : 0, profile.GetProfileInt("Preferences", "AlwaysUseSourceCalFolder", -1));
    v = ReadPreferences(profile);
    EXPECT_EQ("/u/", v.m_strUpdatePath);
    EXPECT_EQ(wxString::FromUTF8("/s/\xc3\xa9"), v.m_strSourceCalPath);
    EXPECT_EQ(always, v.m_bAlwaysUseSourceCalFolder);
  }
  // Any nonzero number checks the box; what is no number leaves it unchecked.
  const struct {
    const char* stored;
    bool checked;
  } flags[] = {{"7", true}, {"-1", true}, {"0", false}, {"yes", false}, {"99999999999", false}, {"", false}};
  for (const auto& f : flags) {
    profile.WriteProfileString("Preferences", "AlwaysUseSourceCalFolder", f.stored);
    EXPECT_EQ(f.checked, ReadPreferences(profile).m_bAlwaysUseSourceCalFolder) << f.stored;
  }
  std::filesystem::remove_all(folder);
}

// Drives the real Preferences command on a started main window through the dialog hook the fixture
// provides.
class PreferencesGui : public AppGui {
 protected:
  struct Seen {
    wxString update, source;
    bool always = false;
  };
  // Runs command 134; the dialog, really shown, gets what act does and then the button pressed.
  Seen Run(const std::function<void(CPreferencesDlg&)>& act, int button) {
    Seen seen;
    // The hook replaces the modal show. CallAfter queues the reads, edits and button press so they
    // run inside the dialog's own modal loop, and the pressed button then ends ShowModal with its
    // id.
    dialogs.onModal = [&](wxDialog& d) {
      auto& dlg = dynamic_cast<CPreferencesDlg&>(d);
      dlg.CallAfter([&, button] {
        // Captured before act runs, so seen holds what the dialog loaded from the profile, not
        // what the test types.
        seen = {Edit(dlg, 1019)->GetValue(), Edit(dlg, 1020)->GetValue(), Check(dlg)->GetValue()};
        act(dlg);
        wxCommandEvent press(wxEVT_BUTTON, button);
        // The event object is set to the button itself, as a real click would set it.
        press.SetEventObject(dlg.FindWindow(button));
        dlg.FindWindow(button)->ProcessWindowEvent(press);
      });
      return d.ShowModal();
    };
    // Returns only after the dialog has closed, so seen is already filled.
    Command(ID_PREFERENCES);
    return seen;
  }
  static wxTextCtrl* Edit(wxDialog& d, int id) { return dynamic_cast<wxTextCtrl*>(d.FindWindow(id)); }
  // Edits 1019 and 1020 hold the update and source folders, and 1021 is the checkbox, as Run and
  // Type read and set them.
  static wxCheckBox* Check(wxDialog& d) { return dynamic_cast<wxCheckBox*>(d.FindWindow(1021)); }
  static std::function<void(CPreferencesDlg&)> Type(const char* update, const char* source, bool always) {
    return [=](CPreferencesDlg& d) {
      Edit(d, 1019)->SetValue(update);
      Edit(d, 1020)->SetValue(source);
      Check(d)->SetValue(always);
    };
  }
};

TEST_F(PreferencesGui, CommandShowsProfileValuesAndOkWritesThemNormalised) {
  ASSERT_TRUE(Start());
  const struct {
    const char *update, *source;
    bool always;
    int button;
    const char *wantUpdate, *wantSource, *wantAlways;
  } steps[] = {
      {"/srv/up", "/srv/cal", true, wxID_OK, "/srv/up/", "/srv/cal/", "1"},
      {"/srv/up/", "/srv/cal/", false, wxID_OK, "/srv/up/", "/srv/cal/", "0"},
      {"", "/srv/cal", true, wxID_OK, "", "/srv/cal", "1"},
      {"/srv/up", "", false, wxID_OK, "/srv/up/", "", "0"},
      // Cancel after edits leaves every value as it was.
      {"/other", "/other2", true, wxID_CANCEL, "/srv/up/", "", "0"},
  };
  // First use: empty fields, the box unchecked.
  Seen previous;
  // Each step's dialog must open with what the previous step stored. The empty-update step keeps
  // "/srv/cal" without a slash, and that is what the next step must show.
  for (const auto& s : steps) {
    const Seen seen = Run(Type(s.update, s.source, s.always), s.button);
    EXPECT_EQ(previous.update, seen.update) << s.update;
    EXPECT_EQ(previous.source, seen.source) << s.update;
    EXPECT_EQ(previous.always, seen.always) << s.update;
    EXPECT_EQ(s.wantUpdate, Stored("UpdatePath")) << s.update;
    EXPECT_EQ(s.wantSource, Stored("SourceCalPath")) << s.update;
    EXPECT_EQ(s.wantAlways, Stored("AlwaysUseSourceCalFolder")) << s.update;
    // previous follows the expected stored values, so the Cancel step expects the dialog to show
    // step four's values, and Cancel must leave them on disk.
    previous = {s.wantUpdate, s.wantSource, std::string(s.wantAlways) == "1"};
  }
  // One modal per step, the cancelled one included, and each one titled "Preferences".
  EXPECT_EQ(std::vector<wxString>(std::size(steps), "Preferences"), dialogs.modalTitles);
}

// Another copy of the program writes the profile while this one runs: the command shows what is
// on disk now, and OK changes its three values and nothing else.
TEST_F(PreferencesGui, TheCommandSeesAnotherCopysValuesAndOkKeepsThem) {
  ASSERT_TRUE(Start());
  // Written after Start through its own profile object, so these values exist only on disk when
  // the command runs.
  TestProfile otherCopy(CTessaryAuthorApp::ProfilePath().ToStdString());
  ASSERT_TRUE(otherCopy.WriteProfileString("Preferences", "UpdatePath", "/from/the/other/"));
  ASSERT_TRUE(otherCopy.WriteProfileInt("Preferences", "AlwaysUseSourceCalFolder", 1));
  ASSERT_TRUE(otherCopy.WriteProfileString("Recent File List", "file1", "/other.rvq"));
  // The source field was never written by the other object, so the dialog starts it empty and OK
  // stores "/cals/".
  const Seen seen = Run(Type("/mine", "/cals", false), wxID_OK);
  EXPECT_EQ("/from/the/other/", seen.update);
  EXPECT_TRUE(seen.always);
  EXPECT_EQ("/mine/", Stored("UpdatePath"));
  EXPECT_EQ("0", Stored("AlwaysUseSourceCalFolder"));
  ASSERT_TRUE(Stop());
  // Checked after Stop, so whatever the program writes on exit must also have left the other
  // section's entry in place.
  EXPECT_EQ("/other.rvq", otherCopy.GetProfileString("Recent File List", "file1"));
  EXPECT_EQ("/cals/", otherCopy.GetProfileString("Preferences", "SourceCalPath"));
}

TEST_F(PreferencesGui, CancelAtFirstUseWritesNothing) {
  ASSERT_TRUE(Start());
  Run(Type("/a", "/b", true), wxID_CANCEL);
  // Reads the raw file to show that no section header was created, not merely that the entries are
  // empty.
  std::ifstream in(CTessaryAuthorApp::ProfilePath().ToStdString());
  const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, onDisk.find("Preferences")) << onDisk;
  EXPECT_EQ("<none>", Stored("UpdatePath"));
}

TEST_F(PreferencesGui, BrowseButtonsChooseFoldersThroughTheServices) {
  ASSERT_TRUE(Start());
  // The folder chooser answers in this order: a picked folder, a cancel, then another picked
  // folder.
  dialogs.folders = {wxString("/picked/updates"), std::nullopt, wxString("/picked/cals")};
  Run(
      [](CPreferencesDlg& d) {
        Edit(d, 1020)->SetValue("/typed");
        std::vector<wxButton*> browse;
        for (wxWindow* w : d.GetChildren())
          if (auto* b = dynamic_cast<wxButton*>(w); b && b->GetLabel() == "...") browse.push_back(b);
        ASSERT_EQ(2u, browse.size());
        // Presses the update browse button once and the source one twice. The second press meets
        // the cancel, and the third press must still start at "/typed".
        for (wxButton* b : {browse[0], browse[1], browse[1]}) {
          wxCommandEvent press(wxEVT_BUTTON, b->GetId());
          press.SetEventObject(b);
          b->ProcessWindowEvent(press);
        }
      },
      wxID_OK);
  EXPECT_EQ(
      (std::vector<wxString>{"Update Files Location", "Source Calibrations Location", "Source Calibrations Location"}),
      dialogs.folderTitles);
  // Each chooser starts at what its edit shows; a cancelled one leaves the edit alone.
  EXPECT_EQ((std::vector<wxString>{"", "/typed", "/typed"}), dialogs.folderStarts);
  // The chosen folders gain their slash from OK's normalisation, not from the chooser.
  EXPECT_EQ("/picked/updates/", Stored("UpdatePath"));
  EXPECT_EQ("/picked/cals/", Stored("SourceCalPath"));
}

TEST_F(PreferencesGui, PopupImagesComeFromTheMainWindow) {
  // No main window gives images before Start, and after Stop none is given again, so the bitmap is
  // invalid on both sides of the run.
  EXPECT_FALSE(GetSourcedCommandBitmap(ID_COPY_TO_CLIPBOARD).IsOk());
  ASSERT_TRUE(Start());
  const wxBitmap image = GetSourcedCommandBitmap(ID_COPY_TO_CLIPBOARD);
  ASSERT_TRUE(image.IsOk());
  EXPECT_EQ(Frame()->GetCommandBitmap(ID_COPY_TO_CLIPBOARD).GetSize(), image.GetSize());
  ASSERT_TRUE(Stop());
  EXPECT_FALSE(GetSourcedCommandBitmap(ID_COPY_TO_CLIPBOARD).IsOk());
}
