// SPDX-License-Identifier: AGPL-3.0-or-later
#include "FactoryPresets.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace presets
{
namespace
{
std::string lowerCase (std::string_view text)
{
    std::string lower (text);
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return lower;
}

// Single-character insertions, deletions and substitutions between a and b.
size_t editDistance (const std::string& a, const std::string& b)
{
    std::vector<size_t> previous (b.size() + 1), current (b.size() + 1);
    std::iota (previous.begin(), previous.end(), size_t { 0 });
    for (size_t i = 1; i <= a.size(); ++i)
    {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min ({ previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1) });
        std::swap (previous, current);
    }
    return previous[b.size()];
}

// A word or two of a name ("cathedral") counts as a perfect match, a typo by how far off it is.
size_t distanceToName (const std::string& lowerQuery, const std::string& name)
{
    const auto lowerName = lowerCase (name);
    return lowerName.find (lowerQuery) != std::string::npos ? 0 : editDistance (lowerQuery, lowerName);
}
} // namespace

const FactoryPreset* findFactoryPreset (std::string_view name)
{
    const auto lowerName = lowerCase (name);
    for (const auto& preset : factoryPresets)
        if (lowerCase (preset.name) == lowerName)
            return &preset;
    return nullptr;
}

std::vector<std::string> closestNames (std::string_view name, const std::vector<std::string>& candidates, size_t maxCount)
{
    const auto lowerQuery = lowerCase (name);
    std::vector<std::pair<size_t, const std::string*>> ranked;
    for (const auto& candidate : candidates)
        ranked.emplace_back (distanceToName (lowerQuery, candidate), &candidate);
    // Stable, so equally near names keep the candidates' order.
    std::stable_sort (ranked.begin(), ranked.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::string> names;
    for (size_t i = 0; i < std::min (maxCount, ranked.size()); ++i)
        names.push_back (*ranked[i].second);
    return names;
}
} // namespace presets
