// What the form asks of GTK itself, where the toolkit gives no way to it: the look of its text
// fields, its scroll bars and where the keyboard's focus goes and is.
#pragma once

class wxTextCtrl;
class wxWindow;

// Draws a field that cannot be edited as GTK draws text that cannot be edited: on the window's own
// background, not the white of a field that takes typing. It still takes the focus and a selection
// to copy.
void ShowAsReadOnly(wxTextCtrl* field);

// Room between a multi-line field's text and its border, which GTK's text view leaves none of.
void GiveTextRoom(wxTextCtrl* field, int room);

// Scroll bars that show whenever scrolled does not fit, not only while the pointer is over it.
void ShowScrollBarsAlways(wxWindow* scrolled);

// Tab past form's last control comes round to its first, Shift+Tab past the first to the last, so
// that the keyboard stays among the form's controls as it does in a dialog.
void WrapFocusWithin(wxWindow* form);

// Whether the focus that window's top-level window keeps is window or inside it: the window's own
// idea of its focus, which stays while a menu of the window is open.
bool HasWindowFocusWithin(const wxWindow* window);
