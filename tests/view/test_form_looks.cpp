// How the form's fields look on the screen: the read-only fields as text that cannot be edited,
// the comments' text off the box's border.
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include "form_fixture.h"

namespace {

// A colour as "#RRGGBB".
std::string Html(const wxColour& colour) { return colour.GetAsString(wxC2S_HTML_SYNTAX).ToStdString(); }

// The colour that the screen shows at a point, as the X server has it.
std::string ScreenPixel(const wxPoint& at) {
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, 1, 1);
  if (!pixel) return "(none)";
  const guchar* p = gdk_pixbuf_get_pixels(pixel);
  const wxColour colour(p[0], p[1], p[2]);
  g_object_unref(pixel);
  return Html(colour);
}

TEST_F(FormGui, ReadOnlyFieldsLookReadOnlyAndTheCommentsTextKeepsOffTheBorder) {
  CTessaryAuthorView* view = StartWithNewDocument();
  ASSERT_NE(nullptr, view);
  Browse(view, IDC_BROWSE_PROGRAM, kPlain);
  ASSERT_EQ("TS100-CAL-0017A1", Text(view, IDC_CALIBRATION_ID));
  auto* comments = Control<wxTextCtrl>(view, IDC_COMMENTS);
  ASSERT_TRUE(WaitFor([&] { return comments->IsShownOnScreen(); }));
  for (int i = 0; i < 10; ++i) {  // drawn
    wxMilliSleep(20);
    Pump();
  }
  // A field that takes typing draws its text on white, or whatever the theme gives it: the
  // comments, away from their text. The read-only fields show the window's own colour.
  const std::string editable = ScreenPixel(comments->GetScreenRect().GetPosition() + comments->GetSize() / 2);
  GdkRGBA background{};
  ASSERT_TRUE(gtk_style_context_lookup_color(gtk_widget_get_style_context(comments->GetHandle()), "theme_bg_color",
                                             &background));
  const std::string window = Html(wxColour(static_cast<unsigned char>(background.red * 255 + 0.5),
                                           static_cast<unsigned char>(background.green * 255 + 0.5),
                                           static_cast<unsigned char>(background.blue * 255 + 0.5)));
  ASSERT_NE(window, editable);
  for (int id : {IDC_CALIBRATION_ID, IDC_SOFTWARE_ID, IDC_SIZE}) {
    SCOPED_TRACE(id);
    auto* field = Control<wxTextCtrl>(view, id);
    EXPECT_FALSE(field->IsEditable());
    // Right of its short text, inside its frame.
    const wxRect r = field->GetScreenRect();
    EXPECT_EQ(window, ScreenPixel({r.GetRight() - r.height / 2, r.y + r.height / 2}));
    // Still a stop of the keyboard whose text can be selected to copy.
    EXPECT_TRUE(field->CanAcceptFocus());
    field->SetFocus();
    field->SelectAll();
    Pump();
    EXPECT_EQ(field->GetValue(), field->GetStringSelection());
  }

  // Where the toolkit draws the comments' first character, from the box's corner.
  comments->ChangeValue("Comments");
  Pump();
  GtkWidget* scrolled = comments->GetHandle();
  GtkTextView* text = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(scrolled)));
  GtkTextIter first;
  gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(text), &first);
  GdkRectangle at;
  gtk_text_view_get_iter_location(text, &first, &at);
  int x = 0, y = 0;
  gtk_text_view_buffer_to_window_coords(text, GTK_TEXT_WINDOW_WIDGET, at.x, at.y, &x, &y);
  const int room = comments->FromDIP(4);
  EXPECT_GE(x, room);
  EXPECT_GE(y, room);
}

}  // namespace
