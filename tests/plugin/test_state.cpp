// SPDX-License-Identifier: AGPL-3.0-or-later
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "StateBlocks.h"

namespace
{
// The exact XML a fresh instance writes: children sorted by ID (FILTER, GRAIN, SPACE, WASH), not
// in the parameters' listed order, each default written with one decimal place.
const std::string freshStateText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>"
                                   "<PARAM id=\"FILTER\" value=\"35.0\"/>"
                                   "<PARAM id=\"GRAIN\" value=\"25.0\"/>"
                                   "<PARAM id=\"SPACE\" value=\"65.0\"/>"
                                   "<PARAM id=\"WASH\" value=\"55.0\"/>"
                                   "</PARAMS>";

// Wraps the given children in an XML declaration and a root element; the root name can be changed
// to test how the tag is matched.
std::string document (const std::string& body, const std::string& root = "PARAMS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + body + "</" + root + ">";
}

// Reads the raw value in range units (0–100), not the normalised one.
float value (VellomireAudioProcessor& p, const char* id) { return p.valueTreeState.getRawParameterValue (id)->load(); }

// Sets a parameter in range units by converting it to 0–1 first, as a host would.
void set (VellomireAudioProcessor& p, const char* id, float v)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (v));
}

struct Values
{
    float space, shimmer, grain, wash;
    // Exact float equality: restored values must match bit for bit, not within a tolerance.
    bool operator== (const Values& o) const
    {
        return space == o.space && shimmer == o.shimmer && grain == o.grain && wash == o.wash;
    }
};

Values values (VellomireAudioProcessor& p)
{
    return { value (p, "SPACE"), value (p, "FILTER"), value (p, "GRAIN"), value (p, "WASH") };
}

// Moves every knob off its default, so a restore that changes nothing, or only one knob, can be
// told apart from one that resets all four.
void moveAll (VellomireAudioProcessor& p)
{
    set (p, "SPACE", 11.0f);
    set (p, "FILTER", 22.0f);
    set (p, "GRAIN", 33.0f);
    set (p, "WASH", 44.0f);
}

void restore (VellomireAudioProcessor& p, const std::vector<char>& block)
{
    p.setStateInformation (block.data(), (int) block.size());
}

// Collects the id property of each child of the state tree, in the tree's current order.
std::vector<juce::String> childIds (VellomireAudioProcessor& p)
{
    std::vector<juce::String> ids;
    for (const auto& child : p.valueTreeState.state)
        ids.push_back (child.getProperty ("id").toString());
    return ids;
}
} // namespace

TEST (State, AFreshInstanceSavesTheExactBytes)
{
    VellomireAudioProcessor p;
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    const auto expected = stateBlock (freshStateText);
    // The block is the text plus nine bytes: eight before it and a closing zero after it, as the
    // reads further down also assume.
    ASSERT_EQ (saved.getSize(), 9 + freshStateText.size());
    EXPECT_EQ (std::vector<char> ((const char*) saved.getData(), (const char*) saved.getData() + saved.getSize()), expected);
}

TEST (State, RoundTripsIntoAnotherInstance)
{
    VellomireAudioProcessor source, target;
    set (source, "SPACE", 12.3f);
    set (source, "WASH", 100.0f);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    // The target is moved first, so the restore has to overwrite every knob rather than leave
    // matching defaults in place.
    moveAll (target);
    target.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (values (target), values (source));

    // Restoring a fresh instance's state must bring the target back to all four defaults.
    VellomireAudioProcessor fresh;
    fresh.getStateInformation (saved);
    target.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (values (target), (Values { 65.0f, 35.0f, 25.0f, 55.0f }));
}

TEST (State, RootTagIsMatchedIgnoringCase)
{
    VellomireAudioProcessor p;
    moveAll (p);
    restore (p, stateBlock (document ("<PARAM id=\"SPACE\" value=\"70.0\"/>", "params")));
    EXPECT_EQ (value (p, "SPACE"), 70.0f);
}

TEST (State, InvalidBlocksChangeNothing)
{
    const auto valid = stateBlock (document ("<PARAM id=\"SPACE\" value=\"70.0\"/>"));
    auto wrongMagic = valid;
    // Changes one byte within the first eight, the header in front of the text.
    wrongMagic[3] = '?';
    const std::pair<const char*, std::vector<char>> cases[] = {
        { "other root tag", stateBlock (document ("<PARAM id=\"SPACE\" value=\"70.0\"/>", "STATE")) },
        { "eight bytes", std::vector<char> (valid.begin(), valid.begin() + 8) },
        { "wrong magic", wrongMagic },
        { "zero length", stateBlock (document ("<PARAM id=\"SPACE\" value=\"70.0\"/>"), 0u) },
        { "negative length", stateBlock (document ("<PARAM id=\"SPACE\" value=\"70.0\"/>"), 0x80000000u) },
        { "not xml", stateBlock ("this is not a document") },
        { "truncated xml", stateBlock (document ("<PARAM id=\"SPACE\" value=\"70.0\"/>").substr (0, 60)) },
        { "empty text", stateBlock (std::string (1, '\0') + document ("<PARAM id=\"SPACE\" value=\"70.0\"/>")) },
    };
    for (const auto& [name, block] : cases)
    {
        VellomireAudioProcessor p;
        moveAll (p);
        // The whole tree's XML is captured as well, so a refused block must not even add or
        // reorder children.
        const auto before = p.valueTreeState.state.toXmlString();
        restore (p, block);
        EXPECT_EQ (values (p), (Values { 11.0f, 22.0f, 33.0f, 44.0f })) << name;
        EXPECT_EQ (p.valueTreeState.state.toXmlString(), before) << name;
    }
    VellomireAudioProcessor p;
    // A null pointer with zero size leaves a fresh instance at its defaults.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (values (p), (Values { 65.0f, 35.0f, 25.0f, 55.0f }));
}

TEST (State, ValuesAreLimitedAndMissingValuesTakeTheDefault)
{
    struct Case
    {
        const char* child;
        float expectedSpace;
    };
    // 150 is limited to 100 and -20 to 0, a child without a value takes the default 65, and 33.33
    // snaps to the 0.1 grid as 33.3.
    const Case cases[] = { { "<PARAM id=\"SPACE\" value=\"150\"/>", 100.0f },
                           { "<PARAM id=\"SPACE\" value=\"-20\"/>", 0.0f },
                           { "<PARAM id=\"SPACE\"/>", 65.0f },
                           { "<PARAM id=\"SPACE\" value=\"33.33\"/>", 33.3f } };
    for (const auto& c : cases)
    {
        VellomireAudioProcessor p;
        moveAll (p);
        restore (p, stateBlock (document (c.child)));
        EXPECT_FLOAT_EQ (value (p, "SPACE"), c.expectedSpace) << c.child;
    }
}

TEST (State, APartialDocumentKeepsTheOthersAndAppendsTheirChildren)
{
    VellomireAudioProcessor p;
    moveAll (p);
    // UNKNOWN matches no parameter, yet it is kept as a child rather than dropped.
    restore (p, stateBlock (document ("<PARAM id=\"SPACE\" value=\"70.0\"/><PARAM id=\"UNKNOWN\" value=\"3\"/>")));
    EXPECT_EQ (values (p), (Values { 70.0f, 22.0f, 33.0f, 44.0f }));

    const auto ids = childIds (p);
    // Five children: the document's two in its order, then the three parameters it lacked, whose
    // order among themselves is not checked, hence the set.
    ASSERT_EQ (ids.size(), 5u);
    EXPECT_EQ (ids[0], "SPACE");
    EXPECT_EQ (ids[1], "UNKNOWN");
    EXPECT_EQ (std::set<juce::String> (ids.begin() + 2, ids.end()), (std::set<juce::String> { "FILTER", "GRAIN", "WASH" }));

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    // Skips the eight header bytes and drops the trailing zero to get just the text.
    const juce::String text ((const char*) saved.getData() + 8, saved.getSize() - 9);
    EXPECT_TRUE (text.contains ("<PARAMS><PARAM id=\"SPACE\" value=\"70.0\"/><PARAM id=\"UNKNOWN\" value=\"3\"/>")) << text;
}

TEST (State, ALengthFieldLongerThanTheDataUsesWhatIsThere)
{
    VellomireAudioProcessor p;
    moveAll (p);
    // The length field claims 100000 bytes, far more than the block holds.
    auto block = stateBlock (document ("<PARAM id=\"GRAIN\" value=\"80.0\"/>"), 100000u);
    block.pop_back(); // no closing zero either
    restore (p, block);
    EXPECT_EQ (value (p, "GRAIN"), 80.0f);
}
