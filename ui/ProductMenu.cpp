/*
 * Builds a popup menu and turns the chosen item id into an action: opening a page, writing and
 * opening the notices, finding and opening a manual, or copying a support text. show() gives the
 * menu a callback from resultHandler(), which passes the choice on to perform(). Opening,
 * clipboard, alerts and the host and machine queries go through a Services record, so the same
 * actions can run against replacements; the overloads without that parameter fill it from
 * systemServices().
 */
#include "ProductMenu.h"

#include "AlertBox.h"
#include "PrivateFile.h"
#include "ProductMenuTexts.h"
#include "platform/Platform.h"

#include <LegalNotices.h>

namespace rezazu
{
namespace
{
// The menu texts contain UTF-8 bytes for accented letters, which the plain char constructor of
// juce::String would not decode.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// Used for both the notices folder and the manual folders. It repeats the number in versionText,
// so the two have to change together.
const char* const productFolder = "DezezaDodar/VIZEZI/1.0.0";

juce::String plainNumber(double value)
{
    // Whole values print without decimals, so 48000.0 gives "48000", while 44100.5 takes the
    // general conversion. Infinity equals its own floor, hence the isfinite test, and the bound
    // keeps the cast within the range of int64.
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1.0e15)
        return juce::String((juce::int64) value);
    return juce::String(value);
}
} // namespace

VizeziProductMenu::SystemInfo VizeziProductMenu::SystemInfo::current()
{
    SystemInfo info;
    info.operatingSystem = platform::operatingSystemText();
    info.architecture = platform::architectureName();
    info.processor = platform::processorName();
    info.physicalCores = juce::SystemStats::getNumPhysicalCpus();
    info.logicalCores = juce::SystemStats::getNumCpus();
    info.memoryBytes = platform::physicalMemoryBytes();
    return info;
}

VizeziProductMenu::Services VizeziProductMenu::systemServices()
{
    Services services;
    services.openUrl = [](const juce::URL& url) { url.launchInDefaultBrowser(); };
    services.openDocument = [](const juce::File& file) { return platform::openDocument(file); };
    services.copyText = [](const juce::String& text) { platform::copyTextToClipboard(text); };
    services.showAlert = [](const juce::String& title, const juce::String& message)
    { showVizeziMessageBox(juce::MessageBoxIconType::InfoIcon, title, message); };
    // The host, machine and manual folder queries are wrapped in functions, so they run when an
    // item needs them and not each time the menu opens.
    services.hostInfo = [] { return currentHost(); };
    services.systemInfo = [] { return SystemInfo::current(); };
    services.noticesBase = platform::userCacheFolder();
    // Has to lie inside noticesBase, because writePrivateFile refuses any folder outside its base.
    services.noticesFolder = services.noticesBase.getChildFile(productFolder);
    services.manualFolders = []
    { return manualFolders(juce::File::getSpecialLocation(juce::File::currentExecutableFile)); };
    return services;
}

// The menu's format line and the support text both take their wording from here.
juce::String VizeziProductMenu::formatName(juce::AudioProcessor::WrapperType wrapper)
{
    switch (wrapper)
    {
        case juce::AudioProcessor::wrapperType_Undefined:
            return "Development host";
        case juce::AudioProcessor::wrapperType_VST:
            return "VST";
        case juce::AudioProcessor::wrapperType_VST3:
            return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:
            return "AU";
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
            return "AUv3";
        case juce::AudioProcessor::wrapperType_AAX:
            return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone:
            return "Standalone";
        case juce::AudioProcessor::wrapperType_Unity:
            return "Unity";
        case juce::AudioProcessor::wrapperType_LV2:
            return "LV2";
        default:
            return {};
    }
}

juce::PopupMenu VizeziProductMenu::buildMenu(const juce::String& pluginName, juce::AudioProcessor::WrapperType wrapper,
                                             int language)
{
    const auto& text = productmenu::texts(language);
    juce::PopupMenu menu;
    menu.addSectionHeader(pluginName + "  v" + versionText);
    // Disabled, so it only informs; its id has no case in perform() either.
    menu.addItem(formatLine, utf8(text.formatPrefix) + formatName(wrapper), false);
    menu.addSeparator();
    menu.addItem(webPage, webLabel);
    menu.addItem(profilePage, profileLabel);
    menu.addItem(legalNotices, utf8(text.legalNotices));
    menu.addItem(openManual, utf8(text.openManual));
    menu.addSeparator();
    menu.addItem(copySystemInfo, utf8(text.copySystemInfo));
    return menu;
}

std::function<void(int)> VizeziProductMenu::resultHandler(juce::Component& editor, juce::AudioProcessor& processor,
                                                          int language, Services services)
{
    // The menu answers after show() has returned, so the callback owns its services and follows
    // the editor through a SafePointer that turns null on deletion. The processor is a raw
    // pointer, used only after the editor check, so it must outlive the editor.
    return [guarded = juce::Component::SafePointer<juce::Component>(&editor), processor = &processor, language,
            services = std::move(services)](int result)
    {
        // JUCE reports 0 when the menu is dismissed without a choice.
        if (guarded == nullptr || result == 0)
            return;
        perform(result, *processor, language, services);
    };
}

void VizeziProductMenu::show(juce::Component& editor, juce::Component& productButton, juce::AudioProcessor& processor,
                             int language)
{
    auto menu = buildMenu(processor.getName(), processor.wrapperType, language);
    menu.setLookAndFeel(&productButton.getLookAndFeel());
    // Returns at once; the handler runs later on the message thread.
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(&productButton)
                           .withParentComponent(&editor)
                           .withMinimumWidth(minimumWidth),
                       resultHandler(editor, processor, language, systemServices()));
}

void VizeziProductMenu::perform(int item, juce::AudioProcessor& processor, int language)
{
    perform(item, processor, language, systemServices());
}

void VizeziProductMenu::perform(int item, juce::AudioProcessor& processor, int language, const Services& services)
{
    switch (item)
    {
        case webPage:
            services.openUrl(juce::URL(webAddress));
            return;
        case profilePage:
            services.openUrl(juce::URL(profileAddress));
            return;
        case legalNotices:
        {
            juce::File notices;
            // The file is written again on every choice, so a deleted or altered copy is replaced
            // before it is opened.
            const auto written = writePrivateFile(services.noticesBase, services.noticesFolder, noticesFileName,
                                                  resources::legalNotices(), notices);
            // Evaluated left to right: the document is opened only after the write succeeded and
            // the file exists. A failure at any step ends in the same "could not be opened" alert.
            if (written.failed() || !notices.existsAsFile() || !services.openDocument(notices))
                reportFileError(language, false, services);
            return;
        }
        case openManual:
        {
            // The search runs anew for each choice, so a manual installed while the plug-in is
            // running is found.
            const auto manual = findManual(services.manualFolders(), language);
            // A null file means no folder held a manual, which gives the "not installed" text. A
            // file that was found but has since vanished or will not open gives the other one.
            if (manual == juce::File())
                reportFileError(language, true, services);
            else if (!manual.existsAsFile() || !services.openDocument(manual))
                reportFileError(language, false, services);
            return;
        }
        case copySystemInfo:
            services.copyText(supportText(processor, services.hostInfo(), services.systemInfo()));
            return;
        default:
            return;
    }
}

void VizeziProductMenu::reportFileError(int language, bool missing)
{
    reportFileError(language, missing, systemServices());
}

void VizeziProductMenu::reportFileError(int language, bool missing, const Services& services)
{
    const auto& text = productmenu::texts(language);
    services.showAlert(utf8(text.alertTitle), utf8(missing ? text.manualMissing : text.openFailed));
}

juce::File VizeziProductMenu::documentationDirectory(juce::File::SpecialLocationType location)
{
    return platform::applicationSupportFolder(location).getChildFile(productFolder).getChildFile("Manuals");
}

juce::Array<juce::File> VizeziProductMenu::manualFolders(const juce::File& executable)
{
    juce::Array<juce::File> folders;
    // The order is the search priority, and addIfNotAlreadyThere keeps a repeated path at its
    // first, higher place.
    folders.addIfNotAlreadyThere(documentationDirectory(juce::File::userApplicationDataDirectory));
    folders.addIfNotAlreadyThere(documentationDirectory(juce::File::commonApplicationDataDirectory));
    for (const auto& folder : platform::systemManualFolders())
        folders.addIfNotAlreadyThere(folder);

    auto folder = executable.getParentDirectory();
    // For /A/B/C/plugin, level 0 adds /A/B/C/Manuals and level 1 adds /A/B/Manuals. The parent of
    // the root is the root itself, so a shallow path only yields repeats, which are dropped.
    for (int level = 0; level <= 6; ++level)
    {
        folders.addIfNotAlreadyThere(folder.getChildFile("Manuals"));
        folder = folder.getParentDirectory();
    }
    return folders;
}

juce::String VizeziProductMenu::manualFileName(int language)
{
    // Language 1 gives "VIZEZI-Manual-DE-v1.0.0.pdf"; an out-of-range 9 is clamped to 3 and gives
    // the ES name.
    return juce::String("VIZEZI-Manual-") + productmenu::texts(language).languageCode + "-v" + versionText + ".pdf";
}

juce::File VizeziProductMenu::findManual(const juce::Array<juce::File>& folders, int language)
{
    // The name is the outer loop, so a manual in the wanted language in the last folder wins over
    // an English one in the first. For language 0 both names are equal, and the second round
    // merely repeats the search.
    for (const auto& name : {manualFileName(language), manualFileName(0)})
        for (const auto& folder : folders)
            if (const auto candidate = folder.getChildFile(name); candidate.existsAsFile())
                return candidate;
    return {};
}

juce::String VizeziProductMenu::supportText(juce::AudioProcessor& processor, const HostInfo& host,
                                            const SystemInfo& system)
{
    juce::String text;
    text << "DezezaDodar support information\n";
    text << "Plugin: " << processor.getName() << "\n";
    text << "Version: " << versionText << "\n";
    text << "Format: " << formatName(processor.wrapperType) << "\n";
    text << "Host: " << host.name
         << (host.version.isEmpty() ? juce::String(" (version unavailable)") : " " + host.version) << "\n";
    text << "OS: " << system.operatingSystem << "\n";
    text << "Architecture: " << system.architecture << "\n";
    text << "CPU: " << system.processor << "\n";
    text << "CPU cores (physical/logical): " << system.physicalCores << "/" << system.logicalCores << "\n";
    // Integer division drops any remainder: 17179869184 bytes give 16384 MB.
    text << "RAM: " << (system.memoryBytes / (1024 * 1024)) << " MB\n";
    // The rate and block size are whatever the processor holds at the moment of copying.
    text << "Sample rate: " << plainNumber(processor.getSampleRate()) << " Hz\n";
    text << "Block size: " << processor.getBlockSize() << " samples\n";
    text << "Channels (input/output): " << processor.getTotalNumInputChannels() << "/"
         << processor.getTotalNumOutputChannels() << "\n";
    return text;
}

VizeziProductMenu::HostInfo VizeziProductMenu::currentHost()
{
    const auto hostPath = juce::File::getSpecialLocation(juce::File::hostApplicationPath);
    HostInfo info;
    // JUCE answers "Unknown" for a host it does not recognise; the application's file name without
    // its extension then stands in.
    info.name = juce::PluginHostType().getHostDescription();
    if (info.name == "Unknown")
        info.name = hostPath.getFileNameWithoutExtension();
    info.version = platform::hostApplicationVersion(hostPath);
    return info;
}
} // namespace rezazu
