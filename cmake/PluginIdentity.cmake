# The plug-in's identity, seen by the JUCE modules, our code and the format wrappers alike
# (what juce_add_plugin would write into JucePluginDefines.h).

# The version as hosts compare it: 0xMMmmpp from VERSION.
math(EXPR VELLOMIRE_VERSION_CODE "(${PROJECT_VERSION_MAJOR} << 16) + (${PROJECT_VERSION_MINOR} << 8) + ${PROJECT_VERSION_PATCH}"
     OUTPUT_FORMAT HEXADECIMAL)

add_library(vellomire_plugin_definitions INTERFACE)
target_compile_definitions(vellomire_plugin_definitions INTERFACE
    JucePlugin_Build_VST3=1 JucePlugin_Build_Standalone=1
    JucePlugin_Build_VST=0 JucePlugin_Build_AU=0 JucePlugin_Build_AUv3=0 JucePlugin_Build_AAX=0
    JucePlugin_Build_LV2=0 JucePlugin_Build_Unity=0 JucePlugin_Enable_ARA=0
    JUCE_SHARED_CODE=1 JUCE_STANDALONE_APPLICATION=0 JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_ALSA=1 JUCE_JACK=1
    JucePlugin_Name="VELLOMIRE" JucePlugin_Desc="VELLOMIRE"
    JucePlugin_Manufacturer="Kubro" JucePlugin_ManufacturerWebsite="" JucePlugin_ManufacturerEmail=""
    JucePlugin_ManufacturerCode=0x4b756272 JucePlugin_PluginCode=0x566c6d72
    JucePlugin_VSTUniqueID=JucePlugin_PluginCode
    JucePlugin_IsSynth=0 JucePlugin_WantsMidiInput=0 JucePlugin_ProducesMidiOutput=0
    JucePlugin_IsMidiEffect=0 JucePlugin_EditorRequiresKeyboardFocus=0
    JucePlugin_Version=${VELLOMIRE_VERSION} JucePlugin_VersionString="${VELLOMIRE_VERSION}"
    JucePlugin_VersionCode=${VELLOMIRE_VERSION_CODE}
    JucePlugin_Vst3Category="Fx"
    JucePlugin_CFBundleIdentifier=com.kubro.vellomire)

# Hosts store the LV2 URI in every saved session, and the IDs of the parameters under it: it names
# this plug-in forever, whatever the version or the maker's web address becomes.
set(VELLOMIRE_LV2_URI "https://kubro.audio/plugins/vellomire")
# Hosts store the CLAP ID in every saved project: it never changes.
set(VELLOMIRE_CLAP_ID "audio.kubro.vellomire")
