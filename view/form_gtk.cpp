/*
 * Reaches through wxWidgets controls to their GTK widgets (GetHandle) to restyle read-only fields,
 * pad text views, pin scroll bars and steer tab focus. WindowFocus asks the top-level GtkWindow
 * for its focus widget, and both the focus wrap and the focus-within test build on it.
 * WrapFormFocus is connected after the form's own focus handler and, once that handler finds no
 * further stop, restarts the focus move from the form's first or last child.
 */
#include "view/form_gtk.h"

#include <wx/textctrl.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace {

// The widget that has the focus in widget's top-level window; none outside a window.
GtkWidget* WindowFocus(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  return GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
}

// Runs after the form's own focus move, only when that found no further stop.
gboolean WrapFormFocus(GtkWidget* form, GtkDirectionType direction, gpointer) {
  // The flag stops the nested gtk_widget_child_focus call below, which emits focus on the form
  // again, from wrapping once more when no child takes the focus; without it that would recurse
  // without end.
  static bool wrapping = false;
  if (wrapping || (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)) return FALSE;
  GtkWidget* focus = WindowFocus(form);
  if (!focus || !gtk_widget_is_ancestor(focus, form)) return FALSE;
  wrapping = true;
  // With no focus child, the container's focus move starts again from its first child going
  // forward, or its last going backward.
  gtk_container_set_focus_child(GTK_CONTAINER(form), nullptr);
  const gboolean moved = gtk_widget_child_focus(form, direction);
  wrapping = false;
  return moved;
}

}  // namespace

void ShowAsReadOnly(wxTextCtrl* field) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "entry { background-color: @theme_bg_color; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(field->GetHandle()), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context keeps its own reference, so this one is released here.
  g_object_unref(css);
}

void GiveTextRoom(wxTextCtrl* field, int room) {
  GtkWidget* scrolled = field->GetHandle();
  // The margins apply only when the handle is a bin whose child is a text view; anything else
  // returns untouched.
  GtkWidget* text = GTK_IS_BIN(scrolled) ? gtk_bin_get_child(GTK_BIN(scrolled)) : nullptr;
  if (!text || !GTK_IS_TEXT_VIEW(text)) return;
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(text), room);
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(text), room);
  gtk_text_view_set_top_margin(GTK_TEXT_VIEW(text), room);
  gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(text), room);
}

void ShowScrollBarsAlways(wxWindow* scrolled) {
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled->GetHandle()), FALSE);
}

void WrapFocusWithin(wxWindow* form) {
  g_signal_connect_after(form->GetHandle(), "focus", G_CALLBACK(WrapFormFocus), nullptr);
}

bool HasWindowFocusWithin(const wxWindow* window) {
  GtkWidget* widget = window->GetHandle();
  GtkWidget* focus = WindowFocus(widget);
  return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}
