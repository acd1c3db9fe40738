// Where the file dialogs start: the current folder at first, then the folder last chosen for the
// same kind of file; through the dialog services and through the toolkit's own dialog.
#include <gtk/gtk.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>

#include "authoring/target_folder.h"
#include "form_fixture.h"
#include "support/stderr_capture.h"
#include "support/temp_folder.h"

namespace {

// A folder's path without a closing "/", so that "a/b/" and "a/b" compare equal.
std::string Folder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Reads the folder that each of the toolkit's file dialogs shows once it shows one, then cancels
// the dialog. A dialog that never shows a folder is cancelled after a minute, with none read.
class RealDialogFolders {
 public:
  RealDialogFolders() {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    m_timer.Start(100);
  }
  ~RealDialogFolders() { m_timer.Stop(); }
  std::vector<std::string> folders;

 private:
  void Tick() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
      if (!GTK_IS_FILE_CHOOSER_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
      if (g_object_get_data(G_OBJECT(w->data), "tessary-read")) continue;  // closing
      gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w->data));
      if (folder || ++m_ticks > kGiveUp) {
        folders.push_back(folder ? folder : "");
        m_ticks = 0;
        g_object_set_data(G_OBJECT(w->data), "tessary-read", w->data);
        gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
      }
      g_free(folder);
    }
    g_list_free(windows);
  }

  static constexpr int kGiveUp = 600;  // ticks of 100 ms
  int m_ticks = 0;
  wxTimer m_timer;
};

class DialogFoldersGui : public FormGui {
 protected:
  void SetUp() override {
    FormGui::SetUp();
    g_strSourceCalFolder.clear();
  }
  void TearDown() override {
    g_strSourceCalFolder.clear();
    FormGui::TearDown();
  }

  // A file of the given bytes at Path(name), its folders made.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The folder that the next file dialog starts in, answered with path (Cancel when empty).
  std::string StartOf(const std::function<void()>& show, const std::string& path = {}) {
    if (!path.empty()) dialogs.files.push_back(FromSystemPath(path));
    const size_t before = dialogs.requests.size();
    show();
    dialogs.files.clear();
    if (dialogs.requests.size() != before + 1) return "(no dialog)";
    return Folder(ToSystemPath(dialogs.requests.back().directory));
  }
};

TEST_F(DialogFoldersGui, EachDialogStartsInTheCurrentFolderThenWhereItsKindWasLastChosen) {
  const std::string cwd = Folder(CurrentFolder());
  ASSERT_NE(Folder(Path("")), cwd) << "the home folder must differ from the current one";
  const std::string upgrade = File("upgrades/u.sr", ReadFile(kPlain));
  const std::string image = File("pictures/p.bmp", "not a picture");
  const std::string target = File("cals/c.sr", ReadFile(kPlain));
  const std::string document = Path("documents/d.rvq");
  std::filesystem::create_directories(Path("documents"));
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  const auto browseUpgrade = [&] { Click(CurrentView(), IDC_BROWSE_PROGRAM); };
  const auto browseImage = [&] { Click(CurrentView(), IDC_BROWSE_IMAGE); };
  const auto add = [&] { Click(CurrentView(), IDC_ADD_TARGET); };
  const auto saveAs = [&] { Command(ID_FILE_SAVE_AS); };
  const auto open = [&] { Command(ID_FILE_OPEN); };

  // Each kind's first dialog: the current folder, a new document's Save As too.
  EXPECT_EQ(cwd, StartOf(saveAs, document));
  Command(ID_FILE_NEW);
  EXPECT_EQ(cwd, StartOf(browseUpgrade, upgrade));
  EXPECT_EQ(cwd, StartOf(browseImage, image));
  EXPECT_EQ(cwd, StartOf(add, target));
  // Then where that kind was last chosen, whatever the others chose.
  const struct {
    const char* what;
    std::function<void()> show;
    std::string folder;
  } cases[] = {
      {"Browse", browseUpgrade, Folder(Path("upgrades"))},
      {"the image's Browse", browseImage, Folder(Path("pictures"))},
      {"Add", add, Folder(Path("cals"))},
      {"a new document's Save As", saveAs, Folder(Path("documents"))},
      {"Open", open, Folder(Path("documents"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.folder, StartOf(c.show));
  }
}

// The toolkit's dialog itself shows the folder it was given; one that is gone gives the current
// folder, not the toolkit's choice or a complaint about the folder.
TEST_F(DialogFoldersGui, TheToolkitsDialogShowsTheFolderItStartsIn) {
  const std::string cwd = Folder(CurrentFolder());
  const std::string notUtf8 = Path("Ordner\xE4");
  std::filesystem::create_directories(notUtf8);
  StderrCapture err(Path("session.err"));
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  SetDialogServices(nullptr);
  const struct {
    const char* what;
    std::string remembered;  // the Add dialog's folder; empty: the document's Save As
    std::string shown;
  } cases[] = {
      {"a new document's Save As", "", cwd},
      {"a folder whose name is not UTF-8", notUtf8 + "/", notUtf8},
      {"a folder that is gone", Path("gone/"), cwd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RealDialogFolders reader;
    if (c.remembered.empty()) {
      Command(ID_FILE_SAVE_AS);
    } else {
      g_strSourceCalFolder = c.remembered;
      Click(view, IDC_ADD_TARGET);
    }
    ASSERT_EQ(1u, reader.folders.size());
    EXPECT_EQ(c.shown, reader.folders[0]);
  }
  EXPECT_EQ("", err.Stop());
}

}  // namespace
