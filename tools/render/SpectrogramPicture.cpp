// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Spectrogram.h"

#include <cmath>

namespace tools
{
namespace
{
// The margins are sized for what sits outside the plot: frequency labels 52 px to its left, and
// the level scale at 18 px past its right edge (14 px wide, labels 6 px beyond it and 60 px wide,
// 98 px in all).
constexpr int leftMargin = 72;
constexpr int rightMargin = 104;
constexpr int titleHeight = 46;
constexpr int panelTitleHeight = 28;
constexpr int panelGap = 22;
constexpr int bottomMargin = 52;

const juce::Colour background (0xff121216);
const juce::Colour textColour (0xffd8d8e0);
// The grid is translucent white, so lines drawn across the heat picture stay faint.
const juce::Colour gridColour (0x40ffffff);

// Dark violet through red and orange to pale yellow: the loudest parts read as the brightest.
juce::Colour heatColour (float level)
{
    // Seven stops give six spans. A level of 0.5 gives position 3.0, which is exactly stops[3]. A
    // level of 1.0 gives position 6, the index is clamped to 5 and the fraction is 1, so the
    // result is stops[6] and index + 1 is never read out of range.
    static const juce::Colour stops[] { juce::Colour (0xff000004), juce::Colour (0xff2a0b5a), juce::Colour (0xff6a176e),
                                        juce::Colour (0xffa52c60), juce::Colour (0xffdd513a), juce::Colour (0xfffb9b06),
                                        juce::Colour (0xfffcffa4) };
    const float position = juce::jlimit (0.0f, 1.0f, level) * (float) (std::size (stops) - 1);
    const auto index = std::min ((size_t) position, std::size (stops) - 2);
    return stops[index].interpolatedWith (stops[index + 1], position - (float) index);
}

// Maps floorDb..0 dB onto 0..1. With floorDb at -96, -48 dB gives 0.5. Levels above 0 dB give more
// than 1, which heatColour clamps.
float levelToUnit (float db) { return 1.0f - db / SpectrogramAnalyser::floorDb; }

juce::Font labelFont (float height) { return juce::Font (juce::FontOptions (height)); }

// Writes one pixel per analyser cell. Row 0 (lowest frequency) goes to the bottom pixel row. The
// image must already hold origin plus the grid size.
void paintPlot (juce::Image& image, const SpectrogramAnalyser& analyser, juce::Point<int> origin)
{
    const int columns = analyser.getColumns();
    const int rows = analyser.getRows();
    juce::Image::BitmapData pixels (image, origin.x, origin.y, columns, rows, juce::Image::BitmapData::writeOnly);
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            pixels.setPixelColour (column, rows - 1 - row, heatColour (levelToUnit (analyser.levelDb (column, row))));
}

// Lines and labels are placed on the same log scale the analyser rows use, from lowestHz to
// getHighestHz.
void drawFrequencyAxis (juce::Graphics& g, const SpectrogramAnalyser& analyser, juce::Rectangle<int> plot)
{
    const double lowest = SpectrogramAnalyser::lowestHz;
    const double span = std::log (analyser.getHighestHz() / lowest);
    g.setFont (labelFont (13.0f));
    // The list is ascending, so the break at 127 drops every label above the analyser's highest
    // frequency.
    for (const int hz : { 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        if (hz > analyser.getHighestHz())
            break;
        // Were the highest 24000 Hz, the span is ln(800) ≈ 6.68. 1000 Hz gives ln(33.3) ≈ 3.51,
        // which is 0.525 of a 260 px plot, so the line sits 136 px above the bottom.
        const int y = plot.getBottom() - (int) std::lround (std::log (hz / lowest) / span * plot.getHeight());
        g.setColour (gridColour);
        g.drawHorizontalLine (y, (float) plot.getX(), (float) plot.getRight());
        g.setColour (textColour);
        // Whole thousands read as 1k, 2k, 5k; the listed values divide evenly.
        const auto text = hz >= 1000 ? juce::String (hz / 1000) + "k" : juce::String (hz);
        g.drawText (text, plot.getX() - 52, y - 8, 46, 16, juce::Justification::centredRight);
    }
}

// Picks the smallest step that leaves at most 12 intervals. For 100 s, 5 s steps give 20
// intervals, so 10 s is chosen. Anything past 7200 s gets 1800 s steps.
double timeStepFor (double durationSeconds)
{
    for (const double step : { 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0 })
        if (durationSeconds / step <= 12.0)
            return step;
    return 1800.0;
}

void drawTimeAxis (juce::Graphics& g, juce::Rectangle<int> plot, double durationSeconds, bool withLabels)
{
    const double step = timeStepFor (durationSeconds);
    g.setFont (labelFont (13.0f));
    // Ticks run from 0 to the duration inclusive. Labels get one decimal only for the 0.5 s step.
    for (double t = 0.0; t <= durationSeconds; t += step)
    {
        const int x = plot.getX() + (int) std::lround (t / durationSeconds * plot.getWidth());
        g.setColour (gridColour);
        g.drawVerticalLine (x, (float) plot.getY(), (float) plot.getBottom());
        if (withLabels)
        {
            g.setColour (textColour);
            g.drawText (juce::String (t, step < 1.0 ? 1 : 0), x - 30, plot.getBottom() + 4, 60, 16, juce::Justification::centred);
        }
    }
}

// The gradient runs from the loudest colour at the top to the floor colour at the bottom. Labels
// fall every 24 dB: 0, -24, -48, -72 and -96, with -48 dB at half the height.
void drawLevelScale (juce::Graphics& g, juce::Rectangle<int> area)
{
    for (int y = 0; y < area.getHeight(); ++y)
    {
        g.setColour (heatColour (1.0f - (float) y / (float) (area.getHeight() - 1)));
        g.fillRect (area.getX(), area.getY() + y, area.getWidth(), 1);
    }
    g.setColour (textColour);
    g.setFont (labelFont (13.0f));
    for (int db = 0; db >= (int) SpectrogramAnalyser::floorDb; db -= 24)
    {
        const int y = area.getY() + (int) std::lround ((1.0f - levelToUnit ((float) db)) * (float) (area.getHeight() - 1));
        g.drawText (juce::String (db) + " dB", area.getRight() + 6, y - 8, 60, 16, juce::Justification::centredLeft);
    }
}

void drawPanel (juce::Image& image, juce::Graphics& g, const SpectrogramPanel& panel, juce::Rectangle<int> plot,
                double durationSeconds, bool withTimeLabels)
{
    g.setColour (textColour);
    g.setFont (labelFont (16.0f));
    g.drawText (panel.title, plot.getX(), plot.getY() - panelTitleHeight, plot.getWidth(), panelTitleHeight - 6,
                juce::Justification::bottomLeft);
    // The heat pixels are written before the axes, so grid lines land on top of them.
    paintPlot (image, *panel.analyser, plot.getPosition());
    drawFrequencyAxis (g, *panel.analyser, plot);
    drawTimeAxis (g, plot, durationSeconds, withTimeLabels);
    drawLevelScale (g, { plot.getRight() + 18, plot.getY(), 14, plot.getHeight() });
}
} // namespace

// Image size comes from the upper analyser alone, so the lower one is expected to share its
// columns and rows. At 1200 × 260 the picture is 1376 × 696.
juce::Image drawSpectrograms (const juce::String& title, const SpectrogramPanel& upper, const SpectrogramPanel& lower,
                              double durationSeconds)
{
    const int plotWidth = upper.analyser->getColumns();
    const int plotHeight = upper.analyser->getRows();
    const int width = leftMargin + plotWidth + rightMargin;
    const int height = titleHeight + 2 * (panelTitleHeight + plotHeight) + panelGap + bottomMargin;

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    g.setColour (textColour);
    g.setFont (labelFont (20.0f).boldened());
    g.drawText (title, leftMargin, 0, plotWidth, titleHeight - 8, juce::Justification::bottomLeft);

    const juce::Rectangle<int> upperPlot (leftMargin, titleHeight + panelTitleHeight, plotWidth, plotHeight);
    // The lower plot starts one plot height, the gap and its own title band below the upper one.
    const auto lowerPlot = upperPlot.translated (0, plotHeight + panelGap + panelTitleHeight);
    // Only the lower panel labels the shared time axis; the upper one gets grid lines alone.
    drawPanel (image, g, upper, upperPlot, durationSeconds, false);
    drawPanel (image, g, lower, lowerPlot, durationSeconds, true);

    g.setColour (textColour);
    g.setFont (labelFont (13.0f));
    // Sits below the tick labels, which occupy 4 to 20 px under the lower plot.
    g.drawText ("time (s)", lowerPlot.getX(), lowerPlot.getBottom() + 24, plotWidth, 18, juce::Justification::centred);
    g.drawText ("Hz", 0, upperPlot.getY() - panelTitleHeight, leftMargin - 20, panelTitleHeight - 6,
                juce::Justification::bottomRight);
    return image;
}
} // namespace tools
