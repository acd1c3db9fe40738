#include "app/wx_ui_services.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "common/dialog_services.h"
#include "common/text_conv.h"

namespace {

// The program's message box: the icon that the message asks for beside its text, and the
// buttons of its type. The toolkit's own box on GTK 3 shows no icon.
class CMessageBoxDlg : public wxDialog {
 public:
  CMessageBoxDlg(wxWindow* parent, const wxString& text, unsigned style)
      : wxDialog(parent, wxID_ANY, "TessaryAuthor", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const wxArtID icon = IconFor(style);
    if (!icon.empty()) {
      const wxBitmap bitmap = wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX);
      if (bitmap.IsOk()) row->Add(new wxStaticBitmap(this, wxID_ANY, bitmap), 0, wxRIGHT, FromDIP(12));
    }
    row->Add(new wxStaticText(this, wxID_ANY, text), 1, wxALIGN_CENTER_VERTICAL);

    long buttons = wxOK;
    switch (style & MB_TYPEMASK) {
      case MB_OKCANCEL: buttons = wxOK | wxCANCEL; break;
      case MB_YESNO: buttons = wxYES_NO; break;
      case MB_YESNOCANCEL: buttons = wxYES_NO | wxCANCEL; break;
      default: break;
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 1, wxEXPAND | wxALL, FromDIP(12));
    if (wxSizer* b = CreateSeparatedButtonSizer(buttons))
      top->Add(b, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
    SetSizerAndFit(top);
    // The second button (No of Yes/No, Cancel of OK/Cancel) as the default: Return answers it.
    if (style & MB_DEFBUTTON2)
      if (auto* second = wxDynamicCast(FindWindow(buttons & wxNO ? wxID_NO : wxID_CANCEL), wxButton)) {
        second->SetDefault();
        second->SetFocus();
      }
    // Yes and No end the box as OK and Cancel do. Escape and the close box give Cancel where
    // there is one, else No, as the toolkit's own questions do; a box with OK alone ends with OK.
    for (int id : {wxID_YES, wxID_NO})
      Bind(
          wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);
    SetEscapeId(buttons & wxCANCEL ? wxID_CANCEL : buttons & wxNO ? wxID_NO : wxID_OK);
    if (buttons & wxYES) SetAffirmativeId(wxID_YES);
    // A screen reader (and the tests that read the window) should hear an alert, as the
    // toolkit's own message boxes are; a plain dialog window is announced as a frame.
    if (AtkObject* accessible = gtk_widget_get_accessible(GetHandle())) atk_object_set_role(accessible, ATK_ROLE_ALERT);
    // The box comes to the front with the keyboard, also when what raised it was no key or click
    // of this program's: a drop from another program's window leaves the keyboard there, and the
    // window manager gives a new window the focus only when it is told the time of the user's
    // action. The event that raised the box has it; without one, the time the box shows.
    m_raisedAt = gtk_get_current_event_time();
    g_signal_connect(GetHandle(), "map-event", G_CALLBACK(PresentOnMap), this);
    // Before the main window shows (a document named at start-up), on the screen.
    if (parent && parent->IsShown())
      CentreOnParent();
    else
      CentreOnScreen();
  }

 private:
  static gboolean PresentOnMap(GtkWidget* widget, GdkEvent*, gpointer self) {
    guint32 time = static_cast<CMessageBoxDlg*>(self)->m_raisedAt;
    GdkWindow* window = gtk_widget_get_window(widget);
    if (time == GDK_CURRENT_TIME && window && GDK_IS_X11_WINDOW(window)) time = gdk_x11_get_server_time(window);
    gtk_window_present_with_time(GTK_WINDOW(widget), time);
    return FALSE;
  }

  guint32 m_raisedAt = GDK_CURRENT_TIME;

  static wxArtID IconFor(unsigned style) {
    switch (style & 0xF0) {
      case MB_ICONERROR: return wxART_ERROR;
      case MB_ICONQUESTION: return wxART_QUESTION;
      case MB_ICONEXCLAMATION: return wxART_WARNING;
      case MB_ICONINFORMATION: return wxART_INFORMATION;
      default: return wxArtID();
    }
  }
};

}  // namespace

int CWxUiServices::MessageBox(const std::string& text, unsigned style) {
  CMessageBoxDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, FromMessageText(text), style);
  switch (GetDialogServices().ShowModal(dlg)) {
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    case wxID_CANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

namespace {

// Every window of the toolkit's that has an X window of its own, window and those within it (most
// have none: the toolkit draws them inside their top-level window's).
template <typename F>
void ForEachNative(GdkWindow* window, F&& f) {
  if (gdk_window_has_native(window)) f(window);
  for (GList* c = gdk_window_peek_children(window); c; c = c->next) ForEachNative(GDK_WINDOW(c->data), f);
}

// The cursor that the toolkit means native to show: that of the window under the pointer (or of
// its nearest ancestor that has one) when the pointer is in it, else native's own.
GdkCursor* IntendedCursor(GdkWindow* native) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(native));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkWindow* under = pointer ? gdk_device_get_window_at_position(pointer, nullptr, nullptr) : nullptr;
  for (GdkWindow* w = under; w; w = w == native ? nullptr : gdk_window_get_parent(w))
    if (w == native) {
      for (GdkWindow* c = under; c; c = c == native ? nullptr : gdk_window_get_parent(c))
        if (GdkCursor* cursor = gdk_window_get_cursor(c)) return cursor;
      return nullptr;
    }
  return gdk_window_get_cursor(native);
}

// The watch on every X window of every shown top-level window (busy), or the cursors back as
// the toolkit means them. The toolkit's own busy cursor changes the X cursor only where it last
// saw the pointer, which is out of date once a dialog has just gone from under it, and work that
// keeps the event loop waiting never lets it catch up: without this the pointer shows its old
// shape over most of the window.
void ShowWatch(bool busy) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  GdkCursor* watch = busy ? gdk_cursor_new_for_display(display, GDK_WATCH) : nullptr;
  for (wxWindow* top : wxTopLevelWindows) {
    GtkWidget* widget = top->GetHandle();
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window || !gdk_window_is_visible(window)) continue;
    ForEachNative(window, [&](GdkWindow* native) {
      GdkCursor* cursor = busy ? watch : IntendedCursor(native);
      XDefineCursor(GDK_WINDOW_XDISPLAY(native), GDK_WINDOW_XID(native),
                    cursor ? gdk_x11_cursor_get_xcursor(cursor) : None);
    });
  }
  if (watch) g_object_unref(watch);
  gdk_display_flush(display);
}

int g_waitDepth = 0;

}  // namespace

void CWxUiServices::BeginWaitCursor() {
  wxBeginBusyCursor();
  if (g_waitDepth++ == 0) ShowWatch(true);
}

void CWxUiServices::EndWaitCursor() {
  wxEndBusyCursor();
  if (g_waitDepth > 0 && --g_waitDepth == 0) ShowWatch(false);
}
