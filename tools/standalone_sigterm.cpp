// SPDX-License-Identifier: AGPL-3.0-or-later
// Session managers, service units and `kill` end a program with SIGTERM. JUCE's Standalone
// wrapper leaves SIGTERM at its default, which ends the process on the spot: the audio device
// settings and the plug-in's state are never saved. Here SIGTERM asks the application to quit as
// closing its window does, so it saves its settings and exits with status 0.
//
// No signal handler: SIGTERM is blocked before any other thread starts (threads inherit the
// mask) and one thread of its own waits for it, so the quit runs as ordinary code.

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace
{
sigset_t sigtermOnly()
{
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGTERM);
    return set;
}

void quitOnSigterm()
{
    const auto set = sigtermOnly();
    int received = 0;
    sigwait (&set, &received);

    const auto posted = juce::MessageManager::callAsync ([] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    // No message loop yet, or it is already ending: end as the default action would.
    if (! posted)
        std::_Exit (128 + SIGTERM);
}

const bool sigtermWatched = [] {
    const auto set = sigtermOnly();
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
    std::thread (quitOnSigterm).detach();
    return true;
}();
} // namespace
