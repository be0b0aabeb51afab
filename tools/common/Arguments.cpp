// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Arguments.h"

#include "Failure.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tools
{
double parseNumber (const std::string& option, const std::string& text, double low, double high)
{
    // errno is cleared first so that an ERANGE left over from an earlier call is not taken as this
    // parse overflowing.
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (text.c_str(), &end);
    // The end pointer must reach the end of the text, so "12abc" is refused. Empty text is refused
    // on its own terms, and "inf" and "nan", which strtod accepts, fail the isfinite test.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || ! std::isfinite (value))
        throw usageFailure (option + ": '" + text + "' is not a number");
    if (value < low || value > high)
        throw usageFailure (option + ": " + text + " is out of range (" + juce::String (low).toStdString() + " to "
                            + juce::String (high).toStdString() + ")");
    return value;
}

int parseWholeNumber (const std::string& option, const std::string& text, int low, int high)
{
    // The range is checked on the double before the whole-number test, so with a range of 1 to 10,
    // "3.5" passes the range and is then refused as not whole.
    const double value = parseNumber (option, text, low, high);
    if (value != std::floor (value))
        throw usageFailure (option + ": '" + text + "' is not a whole number");
    return (int) value;
}
} // namespace tools
