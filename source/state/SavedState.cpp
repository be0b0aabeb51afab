// SPDX-License-Identifier: AGPL-3.0-or-later
#include "SavedState.h"

#include "HostValues.h"

#include <algorithm>
#include <string_view>

namespace vellomire::state
{
namespace
{
// Every lead byte of multi-byte UTF-8 followed by its continuation bytes.
bool isWellFormedUtf8 (std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = (unsigned char) text[i++];
        const int continuations = lead < 0x80                      ? 0
                                  : (lead >= 0xc2 && lead <= 0xdf) ? 1
                                  : (lead >= 0xe0 && lead <= 0xef) ? 2
                                  : (lead >= 0xf0 && lead <= 0xf4) ? 3
                                                                   : -1;
        if (continuations < 0)
            return false;
        for (int k = 0; k < continuations; ++k, ++i)
            if (i >= text.size() || ((unsigned char) text[i] & 0xc0) != 0x80)
                return false;
    }
    return true;
}

// Every '&' starts one of the references an XML writer puts into a saved state: the five named
// ones, or a character number ("&#10;", "&#x41;") of a few digits closed by its semicolon.
bool hasOnlyPlainReferences (std::string_view text)
{
    auto startsWithNumberReference = [] (std::string_view rest) {
        const bool hex = rest.substr (0, 3) == "&#x" || rest.substr (0, 3) == "&#X";
        const auto digitsStart = hex ? 3u : 2u;
        const auto end = rest.find_first_not_of (hex ? "0123456789abcdefABCDEF" : "0123456789", digitsStart);
        const auto digits = (end == std::string_view::npos ? rest.size() : end) - digitsStart;
        return digits >= 1 && digits <= 7 && end != std::string_view::npos && rest[end] == ';';
    };
    for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
    {
        const auto rest = text.substr (at);
        const bool named = rest.substr (0, 5) == "&amp;" || rest.substr (0, 4) == "&lt;" || rest.substr (0, 4) == "&gt;"
                           || rest.substr (0, 6) == "&quot;" || rest.substr (0, 6) == "&apos;";
        if (! named && ! (rest.substr (0, 2) == "&#" && startsWithNumberReference (rest)))
            return false;
    }
    return true;
}

// A state's text that JUCE's XML reader cannot take safely is corrupt and changes nothing. The
// reader trusts its input in ways a damaged state breaks:
// - it takes the text for well-formed UTF-8 (checked only in debug builds): a lead byte without
//   its continuation bytes sends it reading past the end of the text;
// - a hexadecimal character reference cut off by the end of the text sends it past the end too,
//   and an entity of any other kind (which a saved state never holds) can make it re-read text
//   it has already left, past the end as well;
// - a processing instruction ("<?") inside an element followed by text sends it round in circles
//   for ever; only the declaration at the very start may be one;
// - it descends one call deeper per nested element, so tens of thousands of levels overflow the
//   stack: no element can be nested deeper than the text has '<' signs, and a saved state has six.
// The text is the part getXmlFromBinary reads: from byte 8, as long as the length field says, up
// to a zero byte.
bool hasTextTheXmlReaderTakes (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;
    const int length = std::min ((int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)), sizeInBytes - 8);
    std::string_view text (static_cast<const char*> (data) + 8, (size_t) std::max (0, length));
    text = text.substr (0, text.find ('\0'));

    const auto start = text.find_first_not_of (" \t\r\n");
    const bool onlyLeadingInstruction = start == std::string_view::npos || text.find ("<?", start + 1) == std::string_view::npos;
    constexpr long mostTags = 1000;
    return onlyLeadingInstruction && std::count (text.begin(), text.end(), '<') <= mostTags && hasOnlyPlainReferences (text)
           && isWellFormedUtf8 (text);
}

// A document is corrupt, and changes nothing, when a parameter element
// - has a value whose exponent JUCE's number reader cannot take;
// - has a value that reads as NaN: it passes every range limit and would silence the plug-in for
//   good;
// - names an attribute twice (not XML, though JUCE reads it): the parameter would take one value
//   and the saved state show the other.
bool hasCorruptParameterElement (const juce::XmlElement& state)
{
    for (const auto* child : state.getChildIterator())
    {
        const auto value = child->getStringAttribute ("value");
        if (host_values::hasExponentTooLongToRead (value) || std::isnan (value.getDoubleValue()))
            return true;
        for (int i = 0; i < child->getNumAttributes(); ++i)
            for (int j = i + 1; j < child->getNumAttributes(); ++j)
                if (child->getAttributeName (i) == child->getAttributeName (j))
                    return true;
    }
    return false;
}
// A saved state that lacks a parameter (an older or hand-made document) must leave that
// parameter where it is. Left to itself, the value-tree state appends an empty child for it and
// then reads that child's missing value as the default, so we append it with the current value.
void keepParametersMissingFrom (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& restored)
{
    juce::StringArray missingIds;
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! restored.getChildWithProperty ("id", ranged->getParameterID()).isValid())
                missingIds.add (ranged->getParameterID());

    missingIds.sort (false); // the value-tree state's own order, by ID
    for (const auto& id : missingIds)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", (double) parameters.getRawParameterValue (id)->load(), nullptr);
        restored.appendChild (child, nullptr);
    }
}

// The document of a state that restore may take, or null.
std::unique_ptr<juce::XmlElement> readableDocument (const void* data, int sizeInBytes, const juce::Identifier& rootTag)
{
    if (! hasTextTheXmlReaderTakes (data, sizeInBytes))
        return nullptr;
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (rootTag) || hasCorruptParameterElement (*xml))
        return nullptr;
    return xml;
}
} // namespace

void save (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
{
    if (const auto xml = parameters.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

bool restore (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
{
    const auto xml = readableDocument (data, sizeInBytes, parameters.state.getType());
    if (xml == nullptr)
        return false;

    auto restored = juce::ValueTree::fromXml (*xml);
    keepParametersMissingFrom (parameters, restored);
    parameters.replaceState (restored);
    return true;
}

std::optional<vellomire::KnobArray<float>> knobValuesIn (const void* data, int sizeInBytes)
{
    // The processor's value-tree state is named so.
    const auto xml = readableDocument (data, sizeInBytes, "PARAMS");
    if (xml == nullptr)
        return std::nullopt;

    vellomire::KnobArray<float> values {};
    for (const auto& knob : vellomire::knobs)
    {
        const auto* parameter = xml->getChildByAttribute ("id", knob.id);
        if (parameter == nullptr || ! parameter->hasAttribute ("value"))
            return std::nullopt;
        const auto value = parameter->getDoubleAttribute ("value");
        if (! std::isfinite (value))
            return std::nullopt;
        values[knob.knob] = (float) value;
    }
    return values;
}
} // namespace vellomire::state
