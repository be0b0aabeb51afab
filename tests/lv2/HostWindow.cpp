// SPDX-License-Identifier: AGPL-3.0-or-later
#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace lv2test
{
namespace
{
// The title a window manager shows (WM_NAME, in whatever text encoding the program set it).
std::string titleOf (Display* display, Window window)
{
    // Returns an empty string when the window has no name or the conversion fails; otherwise the
    // first entry of the converted list. Both the list and the property's value are freed on every
    // path that allocated them.
    XTextProperty property {};
    std::string title;
    if (XGetWMName (display, window, &property) && property.value != nullptr)
    {
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList (display, &property, &list, &count) == Success && count > 0 && list != nullptr)
            title = list[0];
        if (list != nullptr)
            XFreeStringList (list);
        XFree (property.value);
    }
    return title;
}

// A connection to the display DISPLAY names, or null without one. Right after a plug-in's windows
// and connections have closed, Xvfb now and then refuses a new connection for a moment: a few
// tries apart.
Display* connect()
{
    // With DISPLAY unset there is nothing to try. Otherwise it makes up to 20 tries, 50 ms apart:
    // about one second before giving up.
    if (std::getenv ("DISPLAY") == nullptr)
        return nullptr;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (Display* display = XOpenDisplay (nullptr))
            return display;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return nullptr;
}
} // namespace

std::unique_ptr<HostWindow> HostWindow::open()
{
    // X errors are the host's to handle (JUCE installs its handlers only in applications). Like a
    // host's toolkit, this one does not exit on them: on Xvfb, without a window manager, the
    // window-manager hints JUCE sets on its window name atoms that do not exist.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = connect();
    if (display == nullptr)
        return nullptr;
    const int screen = DefaultScreen (display);
    const Window window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 800, 600, 0,
                                               BlackPixel (display, screen), BlackPixel (display, screen));
    XMapWindow (display, window);
    // XSync makes the 800x600 window exist and be mapped on the server before its id is handed on
    // for a plug-in to embed into. owned is true, so the destructor destroys it.
    XSync (display, False);
    return std::unique_ptr<HostWindow> (new HostWindow (display, window, true));
}

// Looks only at the root's direct children for an exact title on a viewable window; the first
// match wins. The result is not owned, so its destructor closes only the connection.
std::unique_ptr<HostWindow> HostWindow::find (const char* name)
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = connect();
    if (display == nullptr)
        return nullptr;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (titleOf (display, children[i]) == name && XGetWindowAttributes (display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
        }
        XFree (children);
    }
    // With no match, the connection is closed here, since no HostWindow exists to close it later.
    if (found == 0)
    {
        XCloseDisplay (display);
        return nullptr;
    }
    return std::unique_ptr<HostWindow> (new HostWindow (display, found, false));
}

HostWindow::HostWindow (void* displayIn, unsigned long windowIn, bool ownedIn)
    : display (displayIn), window (windowIn), owned (ownedIn)
{}

HostWindow::~HostWindow()
{
    auto* x = static_cast<Display*> (display);
    if (owned)
        XDestroyWindow (x, window);
    XCloseDisplay (x);
}

// Asks the server each time. If XGetWindowAttributes fails, the zeroed attributes give 0.
int HostWindow::getWidth() const
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (static_cast<Display*> (display), window, &attributes);
    return attributes.width;
}

int HostWindow::getHeight() const
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (static_cast<Display*> (display), window, &attributes);
    return attributes.height;
}

void HostWindow::setSize (int width, int height)
{
    auto* x = static_cast<Display*> (display);
    XResizeWindow (x, window, (unsigned) width, (unsigned) height);
    XSync (x, False);
}

// Reads and discards every event queued on this connection, after XSync has flushed its requests
// and collected what they produced.
void HostWindow::dispatchEvents()
{
    auto* x = static_cast<Display*> (display);
    XSync (x, False);
    while (XPending (x) > 0)
    {
        XEvent event;
        XNextEvent (x, &event);
    }
}

// Row-major values of width times height, in the visual's raw pixel format. The result is empty if
// XGetImage fails.
std::vector<unsigned long> HostWindow::pixels (int width, int height) const
{
    auto* x = static_cast<Display*> (display);
    XSync (x, False);
    std::vector<unsigned long> result;
    if (XImage* image = XGetImage (x, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
    {
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                result.push_back (XGetPixel (image, px, py));
        XDestroyImage (image);
    }
    return result;
}

// Unlike click, this sends synthetic events straight to a window with XSendEvent rather than
// moving the real pointer: a press, ten motion steps, then a release dy pixels away.
void HostWindow::drag (int x, int y, int dy)
{
    auto* xDisplay = static_cast<Display*> (display);
    // Down to the innermost window at that point, with the point in its coordinates.
    Window target = window;
    int targetX = x, targetY = y;
    for (;;)
    {
        Window child = 0;
        int unused = 0;
        // Translating from a window to itself reports, in child, the child holding the point, or 0
        // when there is none; that ends the descent.
        if (! XTranslateCoordinates (xDisplay, target, target, targetX, targetY, &unused, &unused, &child) || child == 0)
            break;
        Window grandchild = 0;
        // The point is moved into the child's coordinates before descending into it.
        XTranslateCoordinates (xDisplay, target, child, targetX, targetY, &targetX, &targetY, &grandchild);
        target = child;
    }

    // Motion y uses integer steps: with dy 7, the ten motions land at offsets 0,1,2,2,3,4,4,5,6,7.
    const auto send = [&] (int type, int atY, unsigned int state) {
        // Motion and button events share their leading fields; the button is 0 for motion.
        XEvent event {};
        auto& fields = event.xbutton;
        fields.type = type;
        fields.send_event = True;
        fields.display = xDisplay;
        fields.window = target;
        fields.root = DefaultRootWindow (xDisplay);
        fields.time = CurrentTime;
        fields.x = targetX;
        fields.y = atY;
        fields.x_root = x;
        fields.y_root = y + (atY - targetY);
        fields.state = state;
        fields.button = type == MotionNotify ? 0 : Button1;
        fields.same_screen = True;
        const long mask = type == ButtonPress     ? ButtonPressMask
                          : type == ButtonRelease ? ButtonReleaseMask
                                                  : PointerMotionMask | ButtonMotionMask;
        // With propagate True, an event the target has not selected for travels up to the nearest
        // ancestor that has.
        XSendEvent (xDisplay, target, True, mask, &event);
        XSync (xDisplay, False);
    };
    // The press carries no button state. The motions and the release carry Button1Mask, since the
    // button is held by then.
    send (ButtonPress, targetY, 0);
    for (int step = 1; step <= 10; ++step)
        send (MotionNotify, targetY + dy * step / 10, Button1Mask);
    send (ButtonRelease, targetY + dy, Button1Mask);
}

// Counts direct children that are not unmapped, so a mapped child under an unmapped parent counts
// too. Returns 0 when the tree query fails.
int HostWindow::mappedChildren() const
{
    auto* x = static_cast<Display*> (display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (! XQueryTree (x, window, &root, &parent, &children, &count))
        return 0;
    int mapped = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (x, children[i], &attributes) && attributes.map_state != IsUnmapped)
            ++mapped;
    }
    XFree (children);
    return mapped;
}

// Moves the real pointer through XTest, so the click goes to whichever window is on top at that
// point. Window coordinates are first turned into root coordinates, which XTestFakeMotionEvent
// expects. Returns false when the extension is absent.
bool HostWindow::click (int x, int y, int button)
{
    auto* xDisplay = static_cast<Display*> (display);
    int unused = 0;
    if (! XTestQueryExtension (xDisplay, &unused, &unused, &unused, &unused))
        return false;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (xDisplay, window, DefaultRootWindow (xDisplay), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (xDisplay, DefaultScreen (xDisplay), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent (xDisplay, (unsigned) button, True, CurrentTime);
    XTestFakeButtonEvent (xDisplay, (unsigned) button, False, CurrentTime);
    XSync (xDisplay, False);
    return true;
}

// Returns false when XTest is absent or the key has no keycode. Modifiers go down in the given
// order and come up in reverse, around one press of the key.
bool HostWindow::pressKey (const char* key, const std::vector<const char*>& modifiers)
{
    auto* xDisplay = static_cast<Display*> (display);
    int unused = 0;
    if (! XTestQueryExtension (xDisplay, &unused, &unused, &unused, &unused))
        return false;
    const auto code = [xDisplay] (const char* name) { return XKeysymToKeycode (xDisplay, XStringToKeysym (name)); };
    if (code (key) == 0)
        return false;
    for (const auto* modifier : modifiers)
        XTestFakeKeyEvent (xDisplay, code (modifier), True, CurrentTime);
    XTestFakeKeyEvent (xDisplay, code (key), True, CurrentTime);
    XTestFakeKeyEvent (xDisplay, code (key), False, CurrentTime);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        XTestFakeKeyEvent (xDisplay, code (*modifier), False, CurrentTime);
    XSync (xDisplay, False);
    return true;
}

// Each character is looked up by its own keysym name, a space as "space", and an upper-case letter
// as its lower-case key with Shift_L held. Typing stops at the first refused character; earlier
// keys have already been sent.
bool HostWindow::type (const char* text)
{
    for (const char* c = text; *c != 0; ++c)
    {
        const std::string name = *c == ' ' ? std::string ("space") : std::string (1, *c);
        const bool upper = std::isupper ((unsigned char) *c) != 0;
        const std::string lower = upper ? std::string (1, (char) std::tolower ((unsigned char) *c)) : name;
        if (! pressKey (lower.c_str(), upper ? std::vector<const char*> { "Shift_L" } : std::vector<const char*> {}))
            return false;
    }
    return true;
}
} // namespace lv2test
