// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The editor embedded in the host's X11 window. While it is open, JUCE's message loop runs on the
// host's main thread, driven by the host's timer and by its watch on JUCE's file descriptors (the
// X connection); while none is open, on a thread of JUCE's own, as in JUCE's LV2 and VST3 wrappers.

#include "ClapApi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vellomire::clap
{
// JUCE's own message thread, running for as long as any handle lives and no editor is open.
std::shared_ptr<void> keepJuceMessageThread();

class EditorHost
{
public:
    // Whether JUCE has an X display to open windows on.
    static bool hasDisplay();
    // Null when the host cannot drive the message loop (no timer support).
    static std::unique_ptr<EditorHost> create (juce::AudioProcessor& processor, const clap_host_t& host);
    ~EditorHost();

    bool setParent (clap_xwnd window);
    // Shown or hidden on the display before it returns.
    void setVisible (bool visible);
    void getSize (std::uint32_t& width, std::uint32_t& height) const;

    // The window's size follows the user's zoom times the host's scale (set_scale); a zoom the
    // user picks is sent to the host with request_resize. A host that resizes the window itself
    // gets the zooms' sizes, so the window keeps its proportions and draws whole.
    bool setScale (double scale);
    void getResizeHints (clap_gui_resize_hints_t& hints) const;
    void adjustSize (std::uint32_t& width, std::uint32_t& height) const;
    // The size the host gives the window: one of the zooms' sizes, or refused.
    bool resizeTo (std::uint32_t width, std::uint32_t height);

    void onTimer (clap_id timer);
    void onFd (int fd);

private:
    struct Impl;
    explicit EditorHost (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};
} // namespace vellomire::clap
