#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace rezazu
{
/** The product-information menu of both plug-ins, opened from the invisible
    product button over the emblem: name and version, the format the plug-in
    runs as, the maker's web page and profile, legal notices, the PDF manual
    in the help language, and support information to the clipboard. Texts
    follow the help language (0 EN, 1 DE, 2 FR, 3 ES, clamped). Keeps no
    state. Message thread only. */
class VizeziProductMenu
{
public:
    enum Item
    {
        webPage = 1,
        profilePage = 2,
        legalNotices = 3,
        openManual = 4,
        copySystemInfo = 5,
        formatLine = 100,
    };

    static constexpr const char* versionText = "1.0.0";
    static constexpr const char* webAddress = "https://dezezadodar.invalid";
    static constexpr const char* webLabel = "dezezadodar.invalid";
    static constexpr const char* profileAddress = "https://social.dezezadodar.invalid/@dezezadodar";
    static constexpr const char* profileLabel = "@dezezadodar";
    static constexpr const char* noticesFileName = "Legal Notices.txt";
    static constexpr int minimumWidth = 290;

    /** The host as the support text names it. */
    struct HostInfo
    {
        juce::String name;
        juce::String version; ///< empty when unavailable
    };

    /** The machine as the support text describes it. */
    struct SystemInfo
    {
        juce::String operatingSystem;
        juce::String architecture;
        juce::String processor;
        int physicalCores = 0;
        int logicalCores = 0;
        juce::int64 memoryBytes = 0;

        static SystemInfo current();
    };

    /** What the actions reach outside the plug-in; systemServices() gives the
        real ones, tests replace them. */
    struct Services
    {
        std::function<void(const juce::URL&)> openUrl;
        std::function<bool(const juce::File&)> openDocument;
        std::function<void(const juce::String&)> copyText;
        std::function<void(const juce::String& title, const juce::String& message)> showAlert;
        std::function<HostInfo()> hostInfo;
        std::function<SystemInfo()> systemInfo;
        juce::File noticesBase;   ///< the user's own cache folder
        juce::File noticesFolder; ///< noticesBase / "DezezaDodar/VIZEZI/1.0.0"
        std::function<juce::Array<juce::File>()> manualFolders;
    };

    static Services systemServices();

    /** Builds the menu and opens it asynchronously on the product button,
        inside the editor, with the button's look-and-feel. The chosen item
        runs only while the editor still exists. */
    static void show(juce::Component& editor, juce::Component& productButton, juce::AudioProcessor& processor,
                     int language);

    /** The menu's items for a plug-in name, format and language. */
    static juce::PopupMenu buildMenu(const juce::String& pluginName, juce::AudioProcessor::WrapperType wrapper,
                                     int language);

    /** The callback show() gives the menu: runs perform only when the
        editor still exists and an item was chosen. */
    static std::function<void(int)> resultHandler(juce::Component& editor, juce::AudioProcessor& processor,
                                                  int language, Services services);

    /** Runs items 1 to 5; other ids do nothing. */
    static void perform(int item, juce::AudioProcessor& processor, int language);
    static void perform(int item, juce::AudioProcessor& processor, int language, const Services& services);

    /** The documentation alert: "not installed" when missing, else "could
        not be opened". */
    static void reportFileError(int language, bool missing);
    static void reportFileError(int language, bool missing, const Services& services);

    /** The manual folder under a special location's application-support
        folder: .../DezezaDodar/VIZEZI/1.0.0/Manuals. */
    static juce::File documentationDirectory(juce::File::SpecialLocationType location);

    /** The manual folders in search order: user and common documentation
        folders, the system-wide folder, then "Manuals" beside the plug-in's
        executable and in each of its six ancestor folders, each path once. */
    static juce::Array<juce::File> manualFolders(const juce::File& executable);

    /** "VIZEZI-Manual-" + language code + "-v1.0.0.pdf". */
    static juce::String manualFileName(int language);

    /** The first folder holding the manual of the language as a file, else
        the English one; a null file when neither exists. */
    static juce::File findManual(const juce::Array<juce::File>& folders, int language);

    /** "Development host" (no wrapper), "VST", "VST3", "AU", "AUv3", "AAX",
        "Standalone", "Unity", "LV2"; empty for anything else. */
    static juce::String formatName(juce::AudioProcessor::WrapperType wrapper);

    /** The support text: thirteen lines, each ending with a newline. */
    static juce::String supportText(juce::AudioProcessor& processor, const HostInfo& host, const SystemInfo& system);

    /** The host the plug-in runs in, as the framework knows it. */
    static HostInfo currentHost();
};
} // namespace rezazu
