#!/usr/bin/env python3
"""A clipboard manager, as a desktop runs one: it owns CLIPBOARD_MANAGER (which tells a program
that the clipboard outlives it), reads each new text on the clipboard, and when the clipboard
holds no text any more, serves the last one itself. Prints "ready" once it owns the manager's selection and
"kept" each time it takes over the clipboard; ends by itself after two minutes."""

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    # The toolkit answers a program's request to save the clipboard (SAVE_TARGETS) by itself.
    owner = Gtk.Invisible()
    if not Gtk.selection_owner_set(owner, Gdk.Atom.intern("CLIPBOARD_MANAGER", False), Gdk.CURRENT_TIME):
        raise SystemExit("the manager's selection is taken")
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    last = {"text": None, "ours": False}

    # Each change of owner: the new owner's text is kept; when there is no text any more (its
    # owner gave it up or went), the last one is served from here.
    def read(_, text):
        if text is not None:
            last["text"] = text
        elif last["text"] is not None:
            last["ours"] = True
            clipboard.set_text(last["text"], -1)
            print("kept", flush=True)

    def changed(_, event):
        if last["ours"]:
            last["ours"] = False
        else:
            clipboard.request_text(read)

    clipboard.connect("owner-change", changed)
    print("ready", flush=True)
    GLib.timeout_add_seconds(120, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
