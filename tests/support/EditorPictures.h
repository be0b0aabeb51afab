// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The window's pictures compared: against the designed window as it was drawn before it could zoom
// (VELLOMIRE_EDITOR_REFERENCE), exactly at 100 %, and closely once a larger picture is halved.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace editor_pictures
{
inline juce::Image reference()
{
    return juce::ImageFileFormat::loadFrom (juce::File (VELLOMIRE_EDITOR_REFERENCE)).convertedToFormat (juce::Image::ARGB);
}

// Pixels as the X server gives them (0xRRGGBB, row by row) as an image.
inline juce::Image fromPixels (const std::vector<unsigned long>& pixels, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height && (size_t) (y * width + width) <= pixels.size(); ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | (pixels[(size_t) (y * width + x)] & 0xffffffu))));
    return image;
}

inline int pixelsThatDiffer (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return differing;
}

// Each 2 x 2 block of the picture averaged into one pixel.
inline juce::Image halved (const juce::Image& image)
{
    juce::Image result (juce::Image::ARGB, image.getWidth() / 2, image.getHeight() / 2, false);
    for (int y = 0; y < result.getHeight(); ++y)
        for (int x = 0; x < result.getWidth(); ++x)
        {
            int sums[3] {};
            for (const auto& [dx, dy] : { std::pair (0, 0), std::pair (1, 0), std::pair (0, 1), std::pair (1, 1) })
            {
                const auto c = image.getPixelAt (2 * x + dx, 2 * y + dy);
                sums[0] += c.getRed();
                sums[1] += c.getGreen();
                sums[2] += c.getBlue();
            }
            result.setPixelAt (x, y,
                               juce::Colour ((juce::uint8) ((sums[0] + 2) / 4), (juce::uint8) ((sums[1] + 2) / 4),
                                             (juce::uint8) ((sums[2] + 2) / 4)));
        }
    return result;
}

struct Closeness
{
    double meanDifference; // per channel, of 255
    double shareFarOff;    // of the pixels, those with a channel more than 32 off
    int largestDifference;

    // Close enough to be the same picture drawn at another size: on average under half a level
    // of 255 per channel, and under 0.1 % of the pixels more than 32 levels off. (Drawing at twice
    // the resolution moves only the anti-aliasing of edges and letters: 0.07 on average here.)
    bool isClose() const noexcept { return meanDifference < 0.5 && shareFarOff < 0.001; }
};

inline Closeness closeness (const juce::Image& a, const juce::Image& b)
{
    double total = 0.0;
    int farOff = 0, largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d[] { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                            std::abs (p.getBlue() - q.getBlue()) };
            total += d[0] + d[1] + d[2];
            const int worst = std::max ({ d[0], d[1], d[2] });
            farOff += worst > 32 ? 1 : 0;
            largest = std::max (largest, worst);
        }
    const double pixels = (double) a.getWidth() * a.getHeight();
    return { total / (3.0 * pixels), farOff / pixels, largest };
}
} // namespace editor_pictures
