// SPDX-License-Identifier: AGPL-3.0-or-later
// JUCE's Linux message-thread helpers need its X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ClapEditor.h"

#include "EditorSettings.h"
#include "PluginEditor.h"

#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vellomire::clap
{
std::shared_ptr<void> keepJuceMessageThread()
{
    return std::make_shared<juce::SharedResourcePointer<juce::detail::MessageThread>>();
}

namespace
{
// What sits in the host's window: the editor, drawn at its scale, and nothing around it. Whenever
// the editor's scaled size changes (the user picked a zoom) the window takes it, and the host is
// asked to follow.
class EditorFrame final : public juce::Component
{
public:
    EditorFrame (juce::AudioProcessorEditor& editorIn, const clap_host_t& hostIn)
        : editor (editorIn),
          host (hostIn),
          hostGui (static_cast<const clap_host_gui_t*> (host.get_extension (&host, CLAP_EXT_GUI)))
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editorArea().getWidth(), editorArea().getHeight());
    }

    ~EditorFrame() override { removeChildComponent (&editor); }

    // The size the editor takes in the host's window.
    juce::Rectangle<int> editorArea() const { return getLocalArea (&editor, editor.getLocalBounds()); }

    // A change the host asked for itself: no request back to it.
    template <typename Change>
    void changeForHost (Change&& change)
    {
        const juce::ScopedValueSetter<bool> fromHost (changingForHost, true);
        change();
    }

    void paint (juce::Graphics& g) override { g.fillAll (editor.findColour (juce::ResizableWindow::backgroundColourId)); }

    void childBoundsChanged (juce::Component*) override
    {
        const auto area = editorArea();
        if (area.getWidth() == getWidth() && area.getHeight() == getHeight())
            return;
        setSize (area.getWidth(), area.getHeight());
        if (! changingForHost && hostGui != nullptr && hostGui->request_resize != nullptr)
            hostGui->request_resize (&host, (std::uint32_t) getWidth(), (std::uint32_t) getHeight());
    }

private:
    juce::AudioProcessorEditor& editor;
    const clap_host_t& host;
    const clap_host_gui_t* hostGui;
    bool changingForHost = false;
};
} // namespace

struct EditorHost::Impl final : private juce::LinuxEventLoopInternal::Listener
{
    Impl (juce::AudioProcessor& processor, const clap_host_t& hostIn, const clap_host_timer_support_t& timersIn)
        : host (hostIn),
          timers (timersIn),
          fdSupport (static_cast<const clap_host_posix_fd_support_t*> (host.get_extension (&host, CLAP_EXT_POSIX_FD_SUPPORT))),
          editor (processor.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        frame = std::make_unique<EditorFrame> (*editor, host);
        // Repaints and JUCE's timers need the loop run often even when no X event arrives.
        timers.register_timer (&host, 16, &timer);
        watchFds();
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    }

    ~Impl() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        unwatchFds();
        if (timer != CLAP_INVALID_ID)
            timers.unregister_timer (&host, timer);
        frame.reset();
        editor.reset();
    }

    // The zoom whose size at the host's scale is nearest to this one.
    int zoomNearest (std::uint32_t width, std::uint32_t height) const
    {
        int nearest = vellomire::zoomSteps.front();
        double nearestDistance = std::numeric_limits<double>::max();
        for (const int zoom : vellomire::zoomSteps)
        {
            const auto size = sizeAt (zoom);
            const double distance = std::abs (size.getWidth() - (double) width) + std::abs (size.getHeight() - (double) height);
            if (distance < nearestDistance)
            {
                nearest = zoom;
                nearestDistance = distance;
            }
        }
        return nearest;
    }

    // As the frame measures the editor at that zoom.
    juce::Rectangle<int> sizeAt (int zoom) const
    {
        return editor->getLocalBounds().transformedBy (juce::AffineTransform::scale (hostScale * (float) zoom / 100.0f));
    }

    void watchFds()
    {
        if (fdSupport == nullptr)
            return;
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (fdSupport->register_fd (&host, fd, CLAP_POSIX_FD_READ))
                watchedFds.push_back (fd);
    }

    void unwatchFds()
    {
        for (const int fd : watchedFds)
            fdSupport->unregister_fd (&host, fd);
        watchedFds.clear();
    }

    void fdCallbacksChanged() override
    {
        unwatchFds();
        watchFds();
    }

    // Declared first: takes the message loop over from JUCE's thread before the editor exists, and
    // hands it back only after the editor is gone.
    juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> eventLoop;
    const clap_host_t& host;
    const clap_host_timer_support_t& timers;
    const clap_host_posix_fd_support_t* fdSupport;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    VellomireAudioProcessorEditor* zoomable = dynamic_cast<VellomireAudioProcessorEditor*> (editor.get());
    std::unique_ptr<EditorFrame> frame;
    float hostScale = 1.0f;
    clap_id timer = CLAP_INVALID_ID;
    std::vector<int> watchedFds;
};

// JUCE opens its X connection when its message thread starts (at the plug-in's init), and keeps
// none when there is no display.
bool EditorHost::hasDisplay()
{
    const auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
}

std::unique_ptr<EditorHost> EditorHost::create (juce::AudioProcessor& processor, const clap_host_t& host)
{
    const auto* timers = static_cast<const clap_host_timer_support_t*> (host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT));
    if (timers == nullptr || timers->register_timer == nullptr || timers->unregister_timer == nullptr)
        return nullptr;
    auto impl = std::make_unique<Impl> (processor, host, *timers);
    if (impl->editor == nullptr)
        return nullptr;
    return std::unique_ptr<EditorHost> (new EditorHost (std::move (impl)));
}

EditorHost::EditorHost (std::unique_ptr<Impl> implIn) : impl (std::move (implIn)) {}
EditorHost::~EditorHost() = default;

bool EditorHost::setParent (clap_xwnd window)
{
    auto& frame = *impl->frame;
    frame.addToDesktop (0, reinterpret_cast<void*> (window));
    frame.setVisible (true);
    return frame.isOnDesktop();
}

// JUCE maps and unmaps its window without flushing the X connection: the server would hear of it
// only when JUCE next reads an event.
void EditorHost::setVisible (bool visible)
{
    impl->frame->setVisible (visible);
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush (display);
    }
}

void EditorHost::getSize (std::uint32_t& width, std::uint32_t& height) const
{
    width = (std::uint32_t) impl->frame->getWidth();
    height = (std::uint32_t) impl->frame->getHeight();
}

bool EditorHost::setScale (double scale)
{
    if (impl->zoomable == nullptr || ! VellomireAudioProcessorEditor::acceptsScaleFactor ((float) scale))
        return false;
    impl->hostScale = (float) scale;
    impl->frame->changeForHost ([&] { impl->zoomable->setScaleFactor ((float) scale); });
    return true;
}

void EditorHost::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    hints.can_resize_horizontally = hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = true;
    hints.aspect_ratio_width = (std::uint32_t) impl->editor->getWidth();
    hints.aspect_ratio_height = (std::uint32_t) impl->editor->getHeight();
}

void EditorHost::adjustSize (std::uint32_t& width, std::uint32_t& height) const
{
    const auto size = impl->sizeAt (impl->zoomNearest (width, height));
    width = (std::uint32_t) size.getWidth();
    height = (std::uint32_t) size.getHeight();
}

bool EditorHost::resizeTo (std::uint32_t width, std::uint32_t height)
{
    const int zoom = impl->zoomNearest (width, height);
    const auto size = impl->sizeAt (zoom);
    if (impl->zoomable == nullptr || size.getWidth() != (int) width || size.getHeight() != (int) height)
        return false;
    impl->frame->changeForHost ([&] { impl->zoomable->setZoomPercent (zoom); });
    return true;
}

void EditorHost::onTimer (clap_id timer)
{
    if (timer == impl->timer)
        impl->eventLoop->processPendingEvents();
}

void EditorHost::onFd (int fd) { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd); }
} // namespace vellomire::clap
