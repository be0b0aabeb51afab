// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace tools
{
namespace
{
constexpr int barWidth = 32;
constexpr double redrawInterval = 0.1;
constexpr double minimumSecondsForSpeed = 0.25; // before that the speed is mostly start-up
} // namespace

// getMillisecondCounterHiRes counts milliseconds, hence the scaling to seconds.
double secondsNow() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

// Drawing needs both the request and a terminal on stderr. total is held at least 1 so the
// fraction never divides by zero for an empty render.
ProgressBar::ProgressBar (bool wanted, juce::int64 totalSamples, double rate)
    : enabled (wanted && ::isatty (STDERR_FILENO) != 0),
      total (std::max<juce::int64> (1, totalSamples)),
      sampleRate (rate),
      startSeconds (secondsNow())
{}

void ProgressBar::update (juce::int64 samplesDone)
{
    // lastDrawSeconds starts at -1, so the first update always draws; after that, redraws come at
    // most once per 0.1 s.
    if (enabled && secondsNow() - lastDrawSeconds >= redrawInterval)
        draw (samplesDone);
}

void ProgressBar::finish()
{
    if (! enabled)
        return;
    draw (total);
    std::fputc ('\n', stderr);
}

void ProgressBar::draw (juce::int64 samplesDone)
{
    lastDrawSeconds = secondsNow();
    // For example, 144000 of 192000 samples gives 0.75: 24 of 32 cells filled, shown as 75%.
    const double fraction = (double) samplesDone / (double) total;
    const int filled = (int) (fraction * barWidth);
    const double elapsed = lastDrawSeconds - startSeconds;

    char bar[barWidth + 1];
    for (int i = 0; i < barWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[barWidth] = '\0';

    // The carriage return moves back to the start of the line, so each draw overwrites the
    // previous one.
    std::fprintf (stderr, "\rrendering [%s] %3d%%", bar, (int) (fraction * 100.0));
    if (elapsed >= minimumSecondsForSpeed)
        std::fprintf (stderr, "  %6.1fx real time", (double) samplesDone / sampleRate / elapsed);
    std::fflush (stderr);
}
} // namespace tools
