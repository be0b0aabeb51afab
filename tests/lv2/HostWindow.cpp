#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lv2test
{
std::unique_ptr<HostWindow> HostWindow::open()
{
    // X errors are the host's to handle (JUCE installs its handlers only in applications). Like a
    // host's toolkit, this one does not exit on them: on Xvfb, without a window manager, the
    // window-manager hints JUCE sets on its window name atoms that do not exist.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay (nullptr);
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
} // namespace lv2test
