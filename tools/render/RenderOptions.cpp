// SPDX-License-Identifier: AGPL-3.0-or-later
#include "RenderOptions.h"

#include "common/Arguments.h"
#include "common/Failure.h"

#include <functional>
#include <map>

namespace tools
{
namespace
{
// Upper limits for --tail and --block, also quoted in the usage text.
constexpr double maxTailSeconds = 600.0;
constexpr int maxBlockSize = 65536;

// Only exact lowercase names are accepted, so "F32" is refused.
SampleFormat parseFormat (const std::string& text)
{
    if (text == "f32")
        return SampleFormat::float32;
    if (text == "s24")
        return SampleFormat::int24;
    if (text == "s16")
        return SampleFormat::int16;
    throw usageFailure ("--format: '" + text + "' is not one of f32, s24, s16");
}

juce::File fileFromArgument (const std::string& path)
{
    // Relative paths resolve against the current working directory. The argument's bytes are read
    // as UTF-8.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// What the command line has said so far: the options, and which knobs it set by hand, which a
// preset must leave alone wherever it is given.
struct ParseState
{
    RenderOptions options;
    // All false at the start; setKnob marks a knob once the command line sets it.
    vellomire::KnobArray<bool> knobGiven {};
};

void setKnob (ParseState& state, vellomire::Knob knob, const std::string& option, const std::string& value)
{
    // parseNumber refuses anything outside 0..100. The flag it sets keeps a later --preset from
    // overwriting this knob, so "--space 30 --preset NAME" still gives Space 30.
    state.options.knobs[knob] = (float) parseNumber (option, value, 0, 100);
    state.knobGiven[knob] = true;
}

std::string quotedNames (const std::vector<std::string>& names)
{
    // Joins names as 'a', 'b', 'c'; an empty list gives an empty string.
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "'" : ", '") + name + "'";
    return text;
}

// A factory preset, or one of the user's own (~/.vst3/presets/Kubro/VELLOMIRE), by name in any case.
void choosePreset (ParseState& state, const std::string& name)
{
    if (state.options.presetName.isNotEmpty())
        throw usageFailure ("--preset given twice");
    // The user folder is scanned when --preset is parsed, and the lookup covers the library's
    // presets from that scan. findByName returns a negative index when no name matches.
    const auto library = presets::PresetLibrary::scan (presets::userPresetFolder());
    const auto index = library.findByName (juce::String::fromUTF8 (name.c_str()));
    if (index < 0)
    {
        std::vector<std::string> names;
        for (const auto& preset : library.getPresets())
            names.push_back (preset.name.toStdString());
        // closestNames picks up to three known names to suggest in the message.
        throw usageFailure ("unknown preset '" + name + "'; closest: " + quotedNames (presets::closestNames (name, names, 3))
                            + " (see --list-presets)");
    }

    const auto& preset = library.getPresets()[(size_t) index];
    state.options.presetName = preset.name;
    // Only knobs not set by hand take the preset's value. A knob option after --preset overwrites
    // through setKnob, so in either order the knob option wins.
    for (const auto knob : dsp::allKnobs)
        if (! state.knobGiven[knob])
            state.options.knobs[knob] = preset.values[knob];
}

using ValueSetter = std::function<void (ParseState&, const std::string& option, const std::string& value)>;
using FlagSetter = std::function<void (RenderOptions&)>;

const std::map<std::string, ValueSetter>& valueOptions()
{
    // A function-local static, built on first use. Keys are the option name before any "=".
    static const std::map<std::string, ValueSetter> options {
        { "--space", [] (auto& s, auto& n, auto& v) { setKnob (s, vellomire::Knob::space, n, v); } },
        { "--shimmer", [] (auto& s, auto& n, auto& v) { setKnob (s, vellomire::Knob::shimmer, n, v); } },
        { "--grain", [] (auto& s, auto& n, auto& v) { setKnob (s, vellomire::Knob::grain, n, v); } },
        { "--wash", [] (auto& s, auto& n, auto& v) { setKnob (s, vellomire::Knob::wash, n, v); } },
        { "--preset", [] (auto& s, auto&, auto& v) { choosePreset (s, v); } },
        { "--tempo", [] (auto& s, auto& n, auto& v) { s.options.transport.bpm = parseNumber (n, v, 1, 999); } },
        { "--block", [] (auto& s, auto& n, auto& v) { s.options.blockSize = parseWholeNumber (n, v, 1, maxBlockSize); } },
        { "--tail", [] (auto& s, auto& n, auto& v) { s.options.tailSeconds = parseNumber (n, v, 0, maxTailSeconds); } },
        { "--format", [] (auto& s, auto&, auto& v) { s.options.format = parseFormat (v); } },
        { "--spectrogram", [] (auto& s, auto&, auto& v) { s.options.spectrogram = fileFromArgument (v); } },
    };
    return options;
}

const std::map<std::string, FlagSetter>& flagOptions()
{
    // Short and long spellings map to the same action.
    static const std::map<std::string, FlagSetter> options {
        { "--playing", [] (auto& o) { o.transport.playing = true; } },
        { "--demo", [] (auto& o) { o.demo = true; } },
        { "--force", [] (auto& o) { o.force = true; } },
        { "-f", [] (auto& o) { o.force = true; } },
        { "--quiet", [] (auto& o) { o.quiet = true; } },
        { "-q", [] (auto& o) { o.quiet = true; } },
        { "--help", [] (auto& o) { o.showHelp = true; } },
        { "-h", [] (auto& o) { o.showHelp = true; } },
        { "--version", [] (auto& o) { o.showVersion = true; } },
        { "--list-presets", [] (auto& o) { o.listPresets = true; } },
    };
    return options;
}

// "--name=value" or "--name value"; returns the index of the last argument used.
size_t applyOption (ParseState& state, const std::vector<std::string>& arguments, size_t index)
{
    const auto& argument = arguments[index];
    // With no "=", find gives npos and substr keeps the whole argument as the name. Only the first
    // "=" splits, so "--preset=a=b" passes "a=b".
    const auto equals = argument.find ('=');
    const auto name = argument.substr (0, equals);

    // Flags are looked up first. A flag written with "=" is refused even with an empty value, as
    // in "--force=".
    if (const auto flag = flagOptions().find (name); flag != flagOptions().end())
    {
        if (equals != std::string::npos)
            throw usageFailure (name + " takes no value");
        flag->second (state.options);
        return index;
    }

    const auto setter = valueOptions().find (name);
    if (setter == valueOptions().end())
        throw usageFailure ("unknown option '" + name + "' (see --help)");

    if (equals != std::string::npos)
    {
        setter->second (state, name, argument.substr (equals + 1));
        return index;
    }
    // The next argument is taken as the value even when it starts with "-". For example, "--tempo
    // -5" passes "-5" to parseNumber, which refuses it.
    if (index + 1 >= arguments.size())
        throw usageFailure (name + " needs a value");
    setter->second (state, name, arguments[index + 1]);
    // Returning index + 1 makes the caller's loop skip the value just used.
    return index + 1;
}

void assignFiles (RenderOptions& options, const std::vector<std::string>& files)
{
    // --demo takes OUT only; otherwise IN and OUT come in that order. files.back() is the output
    // in both cases.
    const size_t expected = options.demo ? 1 : 2;
    if (files.size() != expected)
        throw usageFailure (options.demo ? "--demo takes one file, the output (see --help)"
                                         : "expected an input and an output file (see --help)");
    if (! options.demo)
        options.input = fileFromArgument (files[0]);
    options.output = fileFromArgument (files.back());
}
} // namespace

RenderOptions parseRenderOptions (const std::vector<std::string>& arguments)
{
    ParseState state;
    auto& options = state.options;
    // Defaults are set first, so a preset and knob options overwrite them in the order described
    // above.
    options.knobs = defaultKnobSettings();

    std::vector<std::string> files;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // A lone "-", an empty string and everything after "--" count as file names.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-')
            files.push_back (argument);
        else if (argument == "--")
            optionsEnded = true;
        else
            i = applyOption (state, arguments, i);
    }

    // --help, --version and --list-presets skip the file-count check, so they work without files.
    // Their other options are still parsed and checked.
    if (! options.showHelp && ! options.showVersion && ! options.listPresets)
        assignFiles (options, files);
    return options;
}

std::string renderUsage()
{
    const auto defaults = defaultKnobSettings();
    const auto knob = [] (const char* name, const char* meaning, float value) {
        // The option is padded to 14 columns and the meaning to 46, and %g prints the default
        // without trailing zeros, so 50 prints as "50".
        return juce::String::formatted ("  --%-14s %-46s (default %g)\n", name, meaning, (double) value).toStdString();
    };

    return "Usage: vellomire-render IN OUT [options]\n"
           "       vellomire-render --demo OUT [options]\n"
           "       vellomire-render --list-presets\n\n"
           "Processes an audio file through VELLOMIRE exactly as a host does and writes the result,\n"
           "with the reverb's tail appended. WAV, AIFF and FLAC in and out (Ogg Vorbis in), mono or\n"
           "stereo, at the file's own sample rate.\n\n"
           "Knobs (percent, 0 to 100; the plug-in's defaults when left out):\n"
           + knob ("space N", "size, decay, pre-delay and wet level", defaults[vellomire::Knob::space])
           + knob ("shimmer N", "shimmer amount and comb pitch", defaults[vellomire::Knob::shimmer])
           + knob ("grain N", "grain length, grain mix and tempo gate", defaults[vellomire::Knob::grain])
           + knob ("wash N", "tape drive, filtering, width, wet/dry balance", defaults[vellomire::Knob::wash])
           + R"(  --preset NAME    start from a preset, a factory one or one of yours (quoted if it
                   has spaces; any case); knob options override its values
  --list-presets   the factory presets, their knobs and what each is for, then yours
                   (saved from the plug-in's window, in ~/.vst3/presets/Kubro/VELLOMIRE)

Host:
  --tempo BPM      tempo the host reports, 1 to 999 (the plug-in holds it to 40..300);
                   without it the host reports none and the plug-in runs at 120
  --playing        the transport runs from the start of the file (the gate follows it)
  --block N        samples per processing block, 1 to 65536 (default 512)

Output:
  --tail SECONDS   silence processed after the input, 0 to 600 (default: the plug-in's
                   own tail)
  --format F       f32, s24 or s16 (default f32 for WAV, s24 for AIFF and FLAC);
                   integer formats are not dithered and clip at 0 dBFS (with a warning)
  --spectrogram P  also draw before and after spectrograms into the PNG file P
  --demo           render a built-in phrase of plucked notes (48 kHz stereo) instead
                   of an input file
  -f, --force      replace OUT (and P) if they exist
  -q, --quiet      no progress bar and no summary

  -h, --help       this text
  --version        the plug-in's version

The output appears only once complete. Exit status: 0 done, 1 file or processing
error, 2 command-line error.
)";
}

std::string presetList (const presets::PresetLibrary& library)
{
    std::string text;
    for (const auto& preset : library.getPresets())
    {
        const auto* factory = presets::findFactoryPreset (preset.name.toStdString());
        // A description is shown only when the preset is marked factory and findFactoryPreset
        // knows its name; otherwise the line shows the preset's file path.
        const auto about = preset.isFactory() && factory != nullptr ? juce::String::fromUTF8 (factory->description)
                                                                    : "yours: " + preset.file.getFullPathName();
        const auto& k = preset.values;
        // %3g right-aligns knob values up to three characters wide, so the columns line up for
        // whole percentages.
        text += (juce::String::formatted ("%-22s Space %3g  Shimmer %3g  Grain %3g  Wash %3g   ", preset.name.toRawUTF8(),
                                          (double) k[vellomire::Knob::space], (double) k[vellomire::Knob::shimmer],
                                          (double) k[vellomire::Knob::grain], (double) k[vellomire::Knob::wash])
                 + about + "\n")
                    .toStdString();
    }
    return text;
}

std::string skippedPresetNotes (const presets::PresetLibrary& library)
{
    std::string text;
    for (const auto& skipped : library.getSkipped())
        text += "vellomire-render: skipped " + library.getFolder().getChildFile (skipped.fileName).getFullPathName().toStdString()
                + " (" + skipped.reason.toStdString() + "): not a preset of VELLOMIRE's\n";
    return text;
}

int bitsPerSample (SampleFormat format) noexcept
{
    switch (format)
    {
        case SampleFormat::float32: return 32;
        case SampleFormat::int24: return 24;
        case SampleFormat::int16: return 16;
    }
    // Reached only for a value outside the three enumerators; it gives 32.
    return 32;
}

std::string describe (SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::float32: return "32-bit float";
        case SampleFormat::int24: return "24-bit";
        case SampleFormat::int16: return "16-bit";
    }
    // Reached only for a value outside the three enumerators; it gives an empty string.
    return {};
}
} // namespace tools
