// The "editor" host check: the plug-in's editors opened in real windows on
// an X display, as a DAW shows them, while audio runs through the instances.
// The user's clicks are real pointer clicks (XTest): OPTIONS, then the window
// sizes S, X and XL, each followed until the host window has the new size.
// A screenshot of the first window is written and checked, every editor is
// closed and opened again a few times (the host process must not grow), and
// the instances are closed last. Needs a display (xvfb-run).
#include "EditorCheck.h"
#include "HostedPlugin.h"
#include "tools/common/WindowManagerAtoms.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

namespace juce
{
// JUCE's dispatcher of one pending message (not in its public headers).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace rezazu::host
{
namespace
{
// Under AddressSanitizer freed memory waits in a quarantine, so resident
// memory says nothing about leaks there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool heapIsSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool heapIsSanitized = true;
#else
constexpr bool heapIsSanitized = false;
#endif
#else
constexpr bool heapIsSanitized = false;
#endif

/** A window as a DAW gives a plug-in: it follows the size of the editor. */
class HostWindow : public juce::Component
{
public:
    HostWindow(juce::AudioPluginInstance& instance, juce::Point<int> position)
    {
        editor.reset(instance.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        addAndMakeVisible(*editor);
        setSize(editor->getWidth(), editor->getHeight());
        setTopLeftPosition(position);
        addToDesktop(0);
        setVisible(true);
    }
    ~HostWindow() override
    {
        if (editor != nullptr)
            removeChildComponent(editor.get());
        editor = nullptr;
        removeFromDesktop();
    }
    void childBoundsChanged(juce::Component* child) override
    {
        if (child != nullptr && child == editor.get())
            setSize(child->getWidth(), child->getHeight());
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** The X display the check clicks on and photographs; its connection creates
    the window-manager atoms JUCE needs on a bare X server before JUCE opens
    its own (WindowManagerAtoms.h). */
struct Display
{
    ::Display* x = XOpenDisplay(nullptr);
    Display()
    {
        rezazu::display::createWindowManagerAtoms(x);
        if (x != nullptr)
            XSync(x, False);
    }
    ~Display()
    {
        if (x != nullptr)
            XCloseDisplay(x);
    }

    void moveTo(juce::Point<int> screen) const
    {
        XTestFakeMotionEvent(x, DefaultScreen(x), screen.x, screen.y, 0);
        XFlush(x);
    }

    void press(bool down) const
    {
        XTestFakeButtonEvent(x, 1, down ? True : False, 0);
        XFlush(x);
    }

    juce::Image grab(juce::Rectangle<int> area) const
    {
        auto* image = XGetImage(x, DefaultRootWindow(x), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        juce::Image out(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int py = 0; py < area.getHeight(); ++py)
            for (int px = 0; px < area.getWidth(); ++px)
            {
                const auto p = XGetPixel(image, px, py);
                out.setPixelAt(px, py,
                               juce::Colour((juce::uint8)((p >> 16) & 0xff), (juce::uint8)((p >> 8) & 0xff),
                                            (juce::uint8)(p & 0xff)));
            }
        XDestroyImage(image);
        return out;
    }
};

/** Runs the message loop for a while, processing an audio block through
    every instance now and then, as a host's audio thread would. */
struct Session
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances;
    int block;
    double phase = 0.0;

    void audio()
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        for (auto& instance : instances)
        {
            for (int i = 0; i < block; ++i)
            {
                const float s = (float) (0.3 * std::sin(phase + 0.031 * i) + 0.1 * std::sin(0.37 * (phase + i)));
                buffer.setSample(0, i, s);
                buffer.setSample(1, i, 0.8f * s);
            }
            instance->processBlock(buffer, midi);
        }
        phase += 0.031 * block;
    }

    /** A user's click: the pointer arrives, rests a moment, presses and
        releases, with the message loop running in between. */
    void click(const Display& display, juce::Point<int> screen)
    {
        display.moveTo(screen + juce::Point<int>(-3, -2));
        pumpUntil(nullptr, 80.0);
        display.moveTo(screen);
        pumpUntil(nullptr, 80.0);
        display.press(true);
        pumpUntil(nullptr, 60.0);
        display.press(false);
        pumpUntil(nullptr, 60.0);
    }

    /** Pumps until `done` holds or the time is up; false on timeout. */
    bool pumpUntil(const std::function<bool()>& done, double ms)
    {
        const double end = juce::Time::getMillisecondCounterHiRes() + ms;
        double nextAudio = 0.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            const double now = juce::Time::getMillisecondCounterHiRes();
            if (now >= nextAudio)
            {
                audio();
                nextAudio = now + 10.0;
            }
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
            if (done && done())
                return true;
        }
        return done == nullptr;
    }
};

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

/** Where OPTIONS and the three size switches are, in an editor of a width
    (the header rail and the options page's reference layout, 1056 x 510). */
juce::Point<int> optionsSwitch(int width)
{
    if (width >= 1584)
        return {1161 + 82, 37 + 42};
    if (width >= 1232)
        return {929 + 66, 30 + 34};
    return {697 + 49, 22 + 25};
}

juce::Point<int> sizeSwitch(int width, int size, bool pre)
{
    // The options page places the size switches differently for the two
    // plug-ins (the PRE's sit in a row under its quality switches).
    const float s = (float) width / 1056.0f;
    if (pre)
        return {juce::roundToInt((float) (402 + 126 * size) * s), juce::roundToInt(436.0f * s)};
    return {juce::roundToInt((float) (696 + 118 * size) * s), juce::roundToInt(433.0f * s)};
}

/** Whether a screenshot shows an editor: many colours, little black, and
    light text in its header. */
bool looksLikeAnEditor(const juce::Image& image, juce::String& why)
{
    if (!image.isValid())
    {
        why = "no screenshot";
        return false;
    }
    std::set<juce::uint32> colours;
    int dark = 0, samples = 0, light = 0;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
        {
            const auto c = image.getPixelAt(x, y);
            ++samples;
            dark += c.getBrightness() < 0.02f ? 1 : 0;
            if (y < image.getHeight() / 6 && c.getBrightness() > 0.8f)
                ++light;
            if (colours.size() < 5000)
                colours.insert(c.getARGB() & 0xfff0f0f0u);
        }
    if (colours.size() < 64)
        why << "only " << (int) colours.size() << " colours; ";
    if (dark > samples / 2)
        why << "mostly black; ";
    if (light < 30)
        why << "no header text; ";
    return why.isEmpty();
}
} // namespace

bool runScreenCheck(const CheckOptions& options)
{
    Display display;
    if (display.x == nullptr)
    {
        std::cout << "FAIL: no X display" << std::endl;
        return false;
    }
    const int width = DisplayWidth(display.x, DefaultScreen(display.x));
    const int height = DisplayHeight(display.x, DefaultScreen(display.x));
    const auto screen = display.grab({0, 0, width, height});

    // The area that is not the bare black screen: the application's window.
    juce::Rectangle<int> window;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            if (screen.getPixelAt(x, y).getBrightness() > 0.03f)
                window = window.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                          : window.getUnion(juce::Rectangle<int>(x, y, 1, 1));
    const auto shot = screen.getClippedImage(window.isEmpty() ? screen.getBounds() : window);
    if (options.screenshot.isNotEmpty())
    {
        juce::File file(options.screenshot);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream(file);
        if (stream.openedOk())
            juce::PNGImageFormat().writeImageToStream(shot, stream);
    }
    juce::String why;
    const bool big = window.getWidth() >= 1000 && window.getHeight() >= 480;
    const bool drawn = looksLikeAnEditor(shot, why);
    std::cout << (big && drawn ? "ok: " : "FAIL: ") << "a window of " << window.getWidth() << " x "
              << window.getHeight() << " on the screen" << (why.isEmpty() ? "" : ": " + why) << std::endl;
    return big && drawn;
}

bool runEditorCheck(const CheckOptions& options)
{
    Display display;
    if (display.x == nullptr)
    {
        std::cout << "FAIL: no X display (run under xvfb-run)" << std::endl;
        return false;
    }

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < std::max(1, options.instances); ++i)
    {
        auto instance = load(formats, options.plugin, options.rate, options.block);
        useStereo(*instance);
        instance->setPlayConfigDetails(2, 2, options.rate, options.block);
        instance->prepareToPlay(options.rate, options.block);
        instances.push_back(std::move(instance));
    }
    Session session{instances, options.block};
    const bool pre = instances.front()->getName().startsWith("PRE");
    bool ok = true;
    auto expect = [&ok](bool condition, const juce::String& what)
    {
        std::cout << (condition ? "ok: " : "FAIL: ") << what << std::endl;
        ok = ok && condition;
    };

    auto openAll = [&]
    {
        // The first window gets the top of the screen to itself (it grows to
        // the largest size there); the others open below it, partly off the
        // screen, as windows a user pushed aside.
        std::vector<std::unique_ptr<HostWindow>> windows;
        for (size_t i = 0; i < instances.size(); ++i)
            windows.push_back(std::make_unique<HostWindow>(
                *instances[i], i == 0 ? juce::Point<int>(20, 20) : juce::Point<int>(20 + 300 * (int) i, 900)));
        return windows;
    };

    // JUCE 7.0.5's X11 embedding (the LV2 host side) answers a resize of the
    // plug-in's window with an asynchronous call that holds the embedding
    // component without a guard. So the queue is run dry before the windows
    // go, and they are deleted by a message queued behind anything still
    // pending, which then finds them alive.
    auto closeAll = [&session](std::vector<std::unique_ptr<HostWindow>>& windows)
    {
        session.pumpUntil(nullptr, 100.0);
        auto closing = std::make_shared<std::vector<std::unique_ptr<HostWindow>>>(std::move(windows));
        windows.clear();
        juce::MessageManager::callAsync([closing] { closing->clear(); });
    };

    auto windows = openAll();
    for (size_t i = 0; i < windows.size(); ++i)
        expect(windows[i]->editor != nullptr, "editor " + juce::String((int) i + 1) + " opened");
    if (!ok)
        return false;
    session.pumpUntil(nullptr, 1500.0);
    for (size_t i = 0; i < windows.size(); ++i)
        expect(windows[i]->getWidth() == 1408 && windows[i]->getHeight() == 680,
               "editor " + juce::String((int) i + 1) + " at its stored size, " + juce::String(windows[i]->getWidth()) +
                   " x " + juce::String(windows[i]->getHeight()));

    // The user opens the options page of the first editor and picks each size.
    auto& first = *windows.front();
    session.click(display, first.getScreenPosition() + optionsSwitch(first.getWidth()));
    session.pumpUntil(nullptr, 500.0);
    const int widths[] = {1056, 1408, 1760, 1056, 1408};
    const int sizes[] = {0, 1, 2, 0, 1};
    for (int k = 0; k < 5; ++k)
    {
        session.click(display, first.getScreenPosition() + sizeSwitch(first.getWidth(), sizes[k], pre));
        const bool resized = session.pumpUntil([&] { return first.getWidth() == widths[k]; }, 4000.0);
        expect(resized, "size " + juce::String(sizes[k]) + ": window " + juce::String(first.getWidth()) + " x " +
                            juce::String(first.getHeight()));
        session.pumpUntil(nullptr, 300.0);
        if (k == 2 && options.screenshot.isNotEmpty())
        {
            const auto shot = display.grab(first.getScreenBounds());
            juce::File file(options.screenshot);
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream stream(file);
            const bool written = stream.openedOk() && juce::PNGImageFormat().writeImageToStream(shot, stream);
            juce::String why;
            if (!written)
                why = "not written";
            const bool good = written && looksLikeAnEditor(shot, why);
            expect(good,
                   "screenshot of the largest size " + file.getFullPathName() + (why.isEmpty() ? "" : ": " + why));
        }
    }

    // Back to the main page; the chosen size was stored for the next editor.
    session.click(display, first.getScreenPosition() + optionsSwitch(first.getWidth()));
    session.pumpUntil(nullptr, 800.0);
    const auto settings =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory)
            .getChildFile(juce::String(".config/DEZEZADODAR/") + (pre ? "DADIRO ZIR" : "RARUVE VED") + ".settings");
    expect(settings.loadFileAsString().contains("name=\"interfaceSize\" val=\"1\""),
           "the chosen size is in " + settings.getFullPathName());

    // Close every editor, open them again (at the stored size), close again.
    closeAll(windows);
    session.pumpUntil(nullptr, 300.0);
    const long before = residentKilobytes();
    for (int cycle = 0; cycle < 4; ++cycle)
    {
        windows = openAll();
        session.pumpUntil(nullptr, 400.0);
        for (auto& w : windows)
            expect(w->editor != nullptr && w->getWidth() == 1408, "reopened at " + juce::String(w->getWidth()));
        closeAll(windows);
        session.pumpUntil(nullptr, 200.0);
    }
    const long after = residentKilobytes();
    std::cout << "resident memory after the first close " << before / 1024 << " MB, after 4 more open/close cycles "
              << after / 1024 << " MB" << std::endl;
    if (heapIsSanitized)
        std::cout
            << "skipped: growth check (the sanitizer's quarantine keeps freed memory; its leak check runs at exit)"
            << std::endl;
    else
        expect(after - before < 24 * 1024, "editors opened and closed do not make the host grow");

    for (auto& instance : instances)
        instance->releaseResources();
    instances.clear();
    session.pumpUntil(nullptr, 100.0);
    std::cout << (ok ? "editor check passed" : "FAIL: editor check") << std::endl;
    return ok;
}
} // namespace rezazu::host
