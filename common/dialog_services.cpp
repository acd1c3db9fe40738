#include "common/dialog_services.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/toplevel.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "common/text_conv.h"
#include "platform/path.h"

namespace {

// The files a chooser returns, as the file system names them: the toolkit's own answer drops a
// name that is not UTF-8.
std::vector<std::string> ChosenFiles(wxWindow& dialog) {
  std::vector<std::string> files;
  if (!GTK_IS_FILE_CHOOSER(dialog.GetHandle())) return files;
  GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog.GetHandle()));
  for (GSList* n = names; n; n = n->next) {
    files.emplace_back(static_cast<const char*>(n->data));
    g_free(n->data);
  }
  g_slist_free(names);
  return files;
}

// The window manager's frame around an X window: its ancestor that is a child of the root (the
// window itself where no manager frames it).
Window FrameOf(Display* display, Window window) {
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

// Takes a dialog that has ended off the screen at once, and draws the program's windows again
// where it was: what the caller does next (a long load) runs before the event loop would do
// either, and the dialog would stay on the screen all that time, its button pressed. Nothing but
// drawing is done: no input is handled before the caller goes on.
void TakeOffScreen(wxDialog& dialog) {
  GtkWidget* widget = dialog.GetHandle();
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* gdkDisplay = gdk_window_get_display(window);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  gdk_x11_display_error_trap_push(gdkDisplay);
  const Window frame = FrameOf(display, GDK_WINDOW_XID(window));
  dialog.Hide();
  gdk_display_sync(gdkDisplay);
  // The window manager takes its frame down in its own time; a second at most.
  for (int i = 0; i < 200; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, frame, &attributes) || attributes.map_state != IsViewable) break;
    g_usleep(5000);
  }
  gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
  for (wxWindow* top : wxTopLevelWindows) {
    GtkWidget* topWidget = top->GetHandle();
    GdkWindow* topWindow = topWidget && top != &dialog ? gtk_widget_get_window(topWidget) : nullptr;
    if (!topWindow || !gdk_window_is_viewable(topWindow)) continue;
    gdk_window_invalidate_rect(topWindow, nullptr, TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(topWindow, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gdk_display_sync(gdkDisplay);
}

class WxDialogs final : public IDialogServices {
 public:
  bool ChooseFiles(const FileDialogRequest& r, wxArrayString& paths) override {
    long style = r.save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (r.multiple && !r.save) style |= wxFD_MULTIPLE;
    // The name field holds only UTF-8: a name that is not is offered as it reads, and taken as
    // offered it is the name it stands for.
    const std::string name = ToSystemPath(r.fileName);
    const bool shownName = r.save && !IsValidUtf8(name);
    const wxString offered = shownName ? ShownPath(r.fileName) : r.fileName;
    // Given to the dialog, a proposed name without an extension would get the one of the filter's
    // first pattern: a Save dialog gets the name as it is once it is made.
    const bool nameAsGiven = r.save && !offered.empty();
    // A folder that has gone since it was last used would leave the dialog in one the toolkit
    // picks (the home folder, or an error about the folder).
    std::string start = ToSystemPath(r.directory);
    std::error_code ec;
    if (start.empty() || !std::filesystem::is_directory(start, ec)) start = CurrentFolder();
    wxFileDialog dlg(r.parent, r.title, FromSystemPath(start), nameAsGiven ? wxString() : offered, ToWxFilter(r.filter),
                     style);
    if (nameAsGiven) dlg.SetFilename(offered);
    const int answer = dlg.ShowModal();
    std::vector<std::string> files = ChosenFiles(dlg);
    TakeOffScreen(dlg);
    if (answer != wxID_OK) return false;
    if (shownName && files.size() == 1 && files[0] == ToSystemPath(r.directory) + "/" + ToSystemText(offered))
      files[0] = tessary::FolderPart(files[0]) + name;
    paths.clear();
    for (const std::string& file : files) paths.push_back(FromSystemPath(file));
    return !paths.empty();
  }
  bool ChooseFolder(wxWindow* parent, const wxString& title, const wxString& start, wxString& folder) override {
    wxDirDialog dlg(parent, title, start, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    const int answer = dlg.ShowModal();
    const std::vector<std::string> chosen = ChosenFiles(dlg);
    TakeOffScreen(dlg);
    if (answer != wxID_OK) return false;
    folder = chosen.empty() ? dlg.GetPath() : FromSystemPath(chosen.front());
    return !folder.empty();
  }
  int ShowModal(wxDialog& dialog) override {
    const int answer = dialog.ShowModal();
    TakeOffScreen(dialog);
    return answer;
  }
};

WxDialogs g_wxDialogs;
IDialogServices* g_dialogs = &g_wxDialogs;

}  // namespace

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  return ec ? std::string() : folder.string();
}

void SetDialogServices(IDialogServices* services) { g_dialogs = services ? services : &g_wxDialogs; }
IDialogServices& GetDialogServices() { return *g_dialogs; }

FileDialogRequest FileDialogRequest::Open(wxWindow* parent, std::string filter, wxString directory, bool multiple) {
  FileDialogRequest r;
  r.parent = parent;
  r.title = "Open";
  r.filter = std::move(filter);
  r.directory = std::move(directory);
  r.multiple = multiple;
  return r;
}

FileDialogRequest FileDialogRequest::SaveAs(wxWindow* parent, std::string filter, wxString directory,
                                            wxString fileName) {
  FileDialogRequest r;
  r.parent = parent;
  r.title = "Save As";
  r.filter = std::move(filter);
  r.directory = std::move(directory);
  r.fileName = std::move(fileName);
  r.save = true;
  return r;
}

namespace {

// GTK matches a pattern's letters in their case; the system's patterns match either case. A
// pattern that has bracket sets of its own is left as it is.
wxString AnyCase(const wxString& pattern) {
  if (pattern.find('[') != wxString::npos) return pattern;
  wxString any;
  for (const wxUniChar c : pattern) {
    const wxString lower = wxString(c).Lower(), upper = wxString(c).Upper();
    any += lower == upper ? lower : "[" + lower + upper + "]";
  }
  return any;
}

}  // namespace

wxString ToWxFilter(const std::string& filter) {
  std::string f = filter;
  while (!f.empty() && f.back() == '|') f.pop_back();
  wxArrayString parts = wxSplit(FromSystemText(f), '|', '\0');
  for (size_t i = 1; i < parts.size(); i += 2) {
    wxArrayString patterns = wxSplit(parts[i], ';', '\0');
    for (wxString& pattern : patterns)
      // GTK matches "*.*" only against names with a dot; the system means every file by it.
      pattern = pattern == "*.*" ? wxString("*") : AnyCase(pattern);
    parts[i] = wxJoin(patterns, ';', '\0');
  }
  return wxJoin(parts, '|', '\0');
}
