// The X side of the clipboard holder: the text served as the display's clipboard.
#pragma once

#include <string>

// Takes the clipboard of the named display (the environment's when null) for the UTF-8 text and
// serves it; writes one byte to ready and closes it once the clipboard is taken. Returns 0 when
// another program takes the clipboard, 1 when it could not be taken; ends the process with 0 when
// the display goes.
int ServeClipboardText(const char* displayName, const std::string& utf8, int ready);
