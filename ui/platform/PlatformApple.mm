// The kit's platform layer on macOS: AppKit first responder, pasteboard and
// bundle info, CoreFoundation preferences looked up at run time, sysctl.
#include "Platform.h"

#if JUCE_MAC

#import <AppKit/AppKit.h>
#include <dlfcn.h>
#include <sys/sysctl.h>

namespace rezazu::platform
{
bool systemPrefersReducedMotion()
{
    using CopyAppValue = CFPropertyListRef (*)(CFStringRef, CFStringRef);
    using GetTypeID = CFTypeID (*)(CFTypeRef);
    using BooleanGetTypeID = CFTypeID (*)();
    using BooleanGetValue = Boolean (*)(CFBooleanRef);
    using Release = void (*)(CFTypeRef);
    using StringCreate = CFStringRef (*)(CFAllocatorRef, const char*, CFStringEncoding);

    auto copyAppValue = (CopyAppValue) dlsym(RTLD_DEFAULT, "CFPreferencesCopyAppValue");
    auto getTypeID = (GetTypeID) dlsym(RTLD_DEFAULT, "CFGetTypeID");
    auto booleanGetTypeID = (BooleanGetTypeID) dlsym(RTLD_DEFAULT, "CFBooleanGetTypeID");
    auto booleanGetValue = (BooleanGetValue) dlsym(RTLD_DEFAULT, "CFBooleanGetValue");
    auto release = (Release) dlsym(RTLD_DEFAULT, "CFRelease");
    auto stringCreate = (StringCreate) dlsym(RTLD_DEFAULT, "CFStringCreateWithCString");
    if (!copyAppValue || !getTypeID || !booleanGetTypeID || !booleanGetValue || !release || !stringCreate)
        return false;

    CFStringRef key = stringCreate(nullptr, "reduceMotion", kCFStringEncodingUTF8);
    CFStringRef domain = stringCreate(nullptr, "com.apple.universalaccess", kCFStringEncodingUTF8);
    bool reduce = false;
    if (key != nullptr && domain != nullptr)
    {
        if (CFPropertyListRef value = copyAppValue(key, domain))
        {
            if (getTypeID(value) == booleanGetTypeID())
                reduce = booleanGetValue((CFBooleanRef) value);
            release(value);
        }
    }
    if (key != nullptr)
        release(key);
    if (domain != nullptr)
        release(domain);
    return reduce;
}

void handKeyboardToHostView(juce::ComponentPeer& peer)
{
    auto* view = (NSView*) peer.getNativeHandle();
    NSWindow* window = [view window];
    if (view == nil || window == nil || [window firstResponder] != view || [view superview] == nil)
        return;
    if (![window makeFirstResponder:[view superview]])
        [window makeFirstResponder:nil];
}

bool windowHasKeyboard(juce::ComponentPeer& peer)
{
    return peer.isFocused();
}

void guardWindowTreeQuestions()
{
    // AppKit reports nothing to a process-wide handler.
}

void deliverWindowEventsAlreadyRead()
{
    // AppKit's run loop hands out every event it has taken.
}

void rereadWindowPlace(juce::Component&)
{
    // AppKit tells a window where it is.
}

void copyTextToClipboard(const juce::String& text)
{
    NSPasteboard* board = [NSPasteboard generalPasteboard];
    [board declareTypes:[NSArray arrayWithObject:NSPasteboardTypeString] owner:nil];
    [board setString:juce::juceStringToNS(text) forType:NSPasteboardTypeString];
}

juce::String hostApplicationVersion(const juce::File& hostApplication)
{
    auto bundle = hostApplication;
    while (!bundle.hasFileExtension("app") && bundle.getParentDirectory() != bundle)
        bundle = bundle.getParentDirectory();
    if (!bundle.hasFileExtension("app"))
        return {};

    @autoreleasepool
    {
        NSBundle* b = [NSBundle bundleWithPath:juce::juceStringToNS(bundle.getFullPathName())];
        id version = [[b infoDictionary] objectForKey:@"CFBundleShortVersionString"];
        if ([version isKindOfClass:[NSString class]])
            return juce::nsStringToJuce((NSString*) version);
    }
    return {};
}

juce::String processorName()
{
    char brand[256] = {};
    size_t size = sizeof(brand);
    if (sysctlbyname("machdep.cpu.brand_string", brand, &size, nullptr, 0) != 0)
        return {};
    return juce::String::fromUTF8(brand);
}

juce::int64 physicalMemoryBytes()
{
    int names[2] = {CTL_HW, HW_MEMSIZE};
    int64_t bytes = 0;
    size_t size = sizeof(bytes);
    return sysctl(names, 2, &bytes, &size, nullptr, 0) == 0 ? (juce::int64) bytes : 0;
}

juce::String operatingSystemText()
{
    return "Mac OSX " + juce::SystemStats::getOperatingSystemName().fromFirstOccurrenceOf("Mac OSX ", false, false);
}

juce::String architectureName()
{
#if defined(__aarch64__)
    return "arm64";
#else
    return "x86_64";
#endif
}

juce::File userCacheFolder()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Library").getChildFile("Caches");
}

juce::File applicationSupportFolder(juce::File::SpecialLocationType location)
{
    return juce::File::getSpecialLocation(location).getChildFile("Application Support");
}

bool openDocument(const juce::File& document)
{
    // JUCE opens files on macOS through NSWorkspace, without a shell.
    return juce::Process::openDocument(document.getFullPathName(), {});
}

juce::Array<juce::File> systemManualFolders()
{
    return {juce::File("/Library/Application Support/DEZEZA DODAR/REZAZU VIZEZI/Manuals")};
}
} // namespace rezazu::platform

#endif
