#pragma once

// A top-level X11 window of the host's, the parent an LV2 X11 UI embeds itself in. Kept apart
// from JUCE's headers: Xlib's macros (None, Bool, Status) clash with them.

#include <memory>

namespace lv2test
{
class HostWindow
{
public:
    // Null without an X display (run under xvfb-run).
    static std::unique_ptr<HostWindow> open();
    ~HostWindow();

    unsigned long id() const noexcept { return window; }
    // Handles what the X server sent the host, as a host's UI loop does between idle calls.
    void dispatchEvents();

private:
    HostWindow (void* display, unsigned long window);
    void* display;
    unsigned long window;
};
} // namespace lv2test
