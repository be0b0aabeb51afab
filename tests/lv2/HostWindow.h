// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A top-level X11 window of the host's, the parent an LV2 X11 UI or a CLAP editor embeds itself in. Kept apart
// from JUCE's headers: Xlib's macros (None, Bool, Status) clash with them.

#include <memory>
#include <vector>

namespace lv2test
{
class HostWindow
{
public:
    // Null without an X display (run under xvfb-run).
    static std::unique_ptr<HostWindow> open();
    // Another program's top-level window of that name, to look at and type into (not closed here);
    // null when there is none.
    static std::unique_ptr<HostWindow> find (const char* name);
    ~HostWindow();

    unsigned long id() const noexcept { return window; }
    // As a host fits its window to the size the editor asks for.
    void setSize (int width, int height);
    int getWidth() const;
    int getHeight() const;
    // Handles what the X server sent the host, as a host's UI loop does between idle calls.
    void dispatchEvents();
    // The window's pixels from its top left corner, as the X server shows them (an embedded
    // editor's included).
    std::vector<unsigned long> pixels (int width, int height) const;
    // A mouse drag with the left button, as the X server sends it to the window under the
    // pointer (an embedded editor's): press at (x, y), move by dy in steps, release.
    void drag (int x, int y, int dy);
    // How many of the window's children (an embedded editor's window) the X server shows now.
    int mappedChildren() const;

    // A user's own mouse and keyboard, through the X server's test extension: the pointer moves to
    // (x, y) of this window and clicks there (button 1 left, 3 right); keys go to the window that
    // has the keyboard, named as X names them ("Page_Down", "equal", "a"), each pressed with the
    // modifier keys held ("Control_L", "Shift_L"). False without the extension.
    bool click (int x, int y, int button);
    bool pressKey (const char* key, const std::vector<const char*>& modifiers = {});
    // Types letters, digits and spaces.
    bool type (const char* text);

private:
    HostWindow (void* display, unsigned long window, bool owned);
    void* display;
    unsigned long window;
    bool owned;
};
} // namespace lv2test
