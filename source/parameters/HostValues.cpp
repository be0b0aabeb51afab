// SPDX-License-Identifier: AGPL-3.0-or-later
#include "HostValues.h"

#include <algorithm>
#include <cmath>

namespace vellomire::host_values
{
std::optional<float> knobValue (double value, const juce::NormalisableRange<float>& range) noexcept
{
    // A NaN would pass the clamp below unchanged, because both of its comparisons are false, so
    // non-finite values are turned away first.
    if (! std::isfinite (value))
        return std::nullopt;
    // The clamp runs in double before the cast, so 1e300 becomes range.end rather than a float
    // infinity.
    return (float) std::clamp (value, (double) range.start, (double) range.end);
}

std::optional<double> leadingNumber (const juce::String& text)
{
    // What JUCE's reader takes for a number: a sign, then digits with at most one point; it
    // reads "nan" and "inf" too, and takes a text without digits for 0.
    auto firstDigit = text.getCharPointer().findEndOfWhitespace();
    // At most one sign and then one point may come before the first digit: "-.5" and ".5" are
    // taken, while "-", "." and "+-1" are not.
    if (*firstDigit == '+' || *firstDigit == '-')
        ++firstDigit;
    if (*firstDigit == '.')
        ++firstDigit;
    if (! firstDigit.isDigit() || hasExponentTooLongToRead (text))
        return std::nullopt;

    const double number = text.getDoubleValue();
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

float valueForText (const juce::String& text, const juce::NormalisableRange<float>& range)
{
    const auto number = leadingNumber (text);
    // A leading number is always finite, so knobValue always holds a value here.
    return number ? *knobValue (*number, range) : std::numeric_limits<float>::quiet_NaN();
}

bool hasExponentTooLongToRead (const juce::String& text)
{
    // Leading zeros are skipped before counting, so "1e0000000005" has one digit and passes, while
    // "1e123456789" has nine and is refused.
    constexpr int mostExponentDigits = 8;
    auto rest = text.getCharPointer();
    while (! rest.isEmpty())
    {
        const auto c = rest.getAndAdvance();
        if (c != 'e' && c != 'E')
            continue;
        if (*rest == '+' || *rest == '-')
            ++rest;
        while (*rest == '0')
            ++rest;
        int digits = 0;
        while (rest.isDigit())
        {
            ++rest;
            if (++digits > mostExponentDigits)
                return true;
        }
    }
    return false;
}
} // namespace vellomire::host_values
