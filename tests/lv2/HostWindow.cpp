// SPDX-License-Identifier: AGPL-3.0-or-later
#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace lv2test
{
std::unique_ptr<HostWindow> HostWindow::open()
{
    // X errors are the host's to handle (JUCE installs its handlers only in applications). Like a
    // host's toolkit, this one does not exit on them: on Xvfb, without a window manager, the
    // window-manager hints JUCE sets on its window name atoms that do not exist.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // An X server whose last client has just left (the window of a test before, the editor's own
    // connection) resets itself, and refuses connections for a moment while it does.
    Display* display = XOpenDisplay (nullptr);
    for (int attempt = 0; display == nullptr && std::getenv ("DISPLAY") != nullptr && attempt < 40; ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        display = XOpenDisplay (nullptr);
    }
    if (display == nullptr)
        return nullptr;
    const int screen = DefaultScreen (display);
    const Window window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 800, 600, 0,
                                               BlackPixel (display, screen), BlackPixel (display, screen));
    XMapWindow (display, window);
    XSync (display, False);
    return std::unique_ptr<HostWindow> (new HostWindow (display, window));
}

HostWindow::HostWindow (void* displayIn, unsigned long windowIn) : display (displayIn), window (windowIn) {}

HostWindow::~HostWindow()
{
    auto* x = static_cast<Display*> (display);
    XDestroyWindow (x, window);
    XCloseDisplay (x);
}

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
        if (! XTranslateCoordinates (xDisplay, target, target, targetX, targetY, &unused, &unused, &child) || child == 0)
            break;
        Window grandchild = 0;
        XTranslateCoordinates (xDisplay, target, child, targetX, targetY, &targetX, &targetY, &grandchild);
        target = child;
    }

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
        XSendEvent (xDisplay, target, True, mask, &event);
        XSync (xDisplay, False);
    };
    send (ButtonPress, targetY, 0);
    for (int step = 1; step <= 10; ++step)
        send (MotionNotify, targetY + dy * step / 10, Button1Mask);
    send (ButtonRelease, targetY + dy, Button1Mask);
}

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
} // namespace lv2test
