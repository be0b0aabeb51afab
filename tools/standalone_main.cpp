// SPDX-License-Identifier: AGPL-3.0-or-later
// The Standalone's entry point. --help and --version answer on the terminal before JUCE starts
// the application, so neither opens a window or an audio device (help2man runs both at build
// time, without a display). Anything else starts JUCE's Standalone wrapper as its own main would.

#include "VersionText.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

// Defined by the wrapper (juce_audio_plugin_client_Standalone.cpp): makes its application.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
const char* const usage = R"(Usage: VELLOMIRE [OPTION]

VELLOMIRE, an ambient reverb with a pitch-shifting shimmer by Kubro, on its own: the plug-in's
window with its four knobs (Space, Shimmer, Grain, Wash), playing the audio input through the
reverb to the audio output. The Options menu chooses the audio device (ALSA or JACK), the input
and output channels and the buffer size; the live input starts muted, against feedback from
speakers into a microphone. Knobs and device settings are kept in ~/.config/VELLOMIRE.settings,
saved when it quits, also on SIGTERM.

Options:
  -h, --help       show this help and exit
  --version        show the version, copyright and licence, and exit

The same reverb runs in hosts as VST3 and LV2 plug-ins, and on audio files with
vellomire-render.
)";
}

int main (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            std::cout << usage;
            return 0;
        }
        if (std::strcmp (argv[i], "--version") == 0)
        {
            std::cout << tools::versionText ("VELLOMIRE");
            return 0;
        }
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
