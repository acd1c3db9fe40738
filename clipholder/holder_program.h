// How the program that keeps the list's copy on the clipboard after exit is started. It is a
// program of its own, installed beside the main one, so that it keeps nothing of the process that
// started it: no memory, no file, no folder, no lock of another thread.
//
//   tessary-clipboard-holder DISPLAY
//
// Its standard input is the text, UTF-8, read to its end. Once it owns the display's clipboard it
// writes one byte to its standard output and closes it; when it cannot, it closes it without a
// byte and ends with 1. It serves the text until another program takes the clipboard or the
// display goes, and then ends with 0.
#pragma once

// The program's file name, in the main program's own folder.
inline constexpr char kClipboardHolderProgram[] = TESSARY_CLIPBOARD_HOLDER;
