// SPDX-License-Identifier: AGPL-3.0-or-later
// JUCE's Linux message-thread helpers need its X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ClapEditor.h"

#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <vector>

namespace vellomire::clap
{
std::shared_ptr<void> keepJuceMessageThread()
{
    return std::make_shared<juce::SharedResourcePointer<juce::detail::MessageThread>>();
}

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
        editor.reset();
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
    auto& editor = *impl->editor;
    editor.setOpaque (true);
    editor.addToDesktop (0, reinterpret_cast<void*> (window));
    editor.setVisible (true);
    return editor.isOnDesktop();
}

// JUCE maps and unmaps its window without flushing the X connection: the server would hear of it
// only when JUCE next reads an event.
void EditorHost::setVisible (bool visible)
{
    impl->editor->setVisible (visible);
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush (display);
    }
}

void EditorHost::getSize (std::uint32_t& width, std::uint32_t& height) const
{
    width = (std::uint32_t) impl->editor->getWidth();
    height = (std::uint32_t) impl->editor->getHeight();
}

void EditorHost::onTimer (clap_id timer)
{
    if (timer == impl->timer)
        impl->eventLoop->processPendingEvents();
}

void EditorHost::onFd (int fd) { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd); }
} // namespace vellomire::clap
