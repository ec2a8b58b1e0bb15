// The "editor" host check: the plug-in's editors opened in real windows on
// an X display, as a DAW shows them, while audio runs through the instances.
// The user's clicks are real pointer clicks (XTest): OPTIONS, then the window
// sizes S, X and XL, each followed until the host window has the new size.
// A screenshot of the first window is written and checked, every editor is
// closed and opened again a few times (the host process must not grow), and
// the instances are closed last. Needs a display (xvfb-run), with or without
// a window manager.
//
// Every step waits for what it needs, never for a set time: a window is
// clicked once it is shown where it stays (a window manager frames and
// places it in its own time), at the place the X server has it; a page is
// taken as open or closed once the window's picture changed over most of
// it; a size once the host window has it.
// The framework's X11 declarations too: its own display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorCheck.h"
#include "HostedPlugin.h"
#include "tools/common/WindowManagerAtoms.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cmath>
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

    /** Whether a window manager runs (it names its check window on the
        root window). */
    bool managed() const { return hasProperty(DefaultRootWindow(x), "_NET_SUPPORTING_WM_CHECK"); }

    /** Where the X server has a window of the host's on the screen, in
        pixels (the framework's own idea lags while a window manager places
        it); empty while it is not shown. */
    juce::Rectangle<int> placeOf(juce::Component& window) const
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return {};
        const auto w = (::Window)(juce::pointer_sized_uint) peer->getNativeHandle();
        XWindowAttributes a{};
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        if (XGetWindowAttributes(x, w, &a) == 0 || a.map_state != IsViewable ||
            !XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &rootX, &rootY, &child))
            return {};
        return {rootX, rootY, a.width, a.height};
    }

    /** JUCE 7.0.5's LV2 hosting puts two X embeddings between the host's
        window and the plug-in's: an outer one whose client is the window of
        an inner one, a component on the desktop whose own embedding window
        holds the plug-in's. The outer one resizes the inner one's window,
        but it takes the resize event for itself, so the inner component
        never learns its window's size; when the plug-in's view grows on a
        busy machine, the inner component can end at the old size and its
        embedding window, sized after it, cuts the plug-in's window off at
        the old size for good (3 of 40 LV2 runs of this check with every core
        busy on a bare display; the plug-in's own window had the new size).
        A host built on it passes the resize on: every embedding on the
        desktop whose size differs from its own window's, as the X server has
        it after every request of the framework (asked on the framework's own
        connection), takes its window's size, as the framework does for any
        other window, and resizes its embedding window with it. */
    void mendEmbeddings()
    {
        auto* framework = juce::XWindowSystem::getInstance()->getDisplay();
        if (framework == nullptr)
            return;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* embedding = dynamic_cast<juce::XEmbedComponent*>(desktop.getComponent(i));
            auto* peer = embedding == nullptr ? nullptr : embedding->getPeer();
            XWindowAttributes a{};
            if (peer == nullptr)
                continue;
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                if (XGetWindowAttributes(framework, (::Window)(juce::pointer_sized_uint) peer->getNativeHandle(), &a) ==
                    0)
                    continue;
            }
            const auto scale = peer->getPlatformScaleFactor();
            const juce::Point<int> size{juce::roundToInt(a.width / scale), juce::roundToInt(a.height / scale)};
            if (size != juce::Point<int>(embedding->getWidth(), embedding->getHeight()))
            {
                embedding->setSize(size.x, size.y);
                ++mended;
            }
        }
    }

    /** Whether a window of the host's is shown where it stays: viewable
        and, on a desktop, managed by the window manager (WM_STATE). */
    bool shown(juce::Component& window) const
    {
        auto* peer = window.getPeer();
        return !placeOf(window).isEmpty() &&
               (!managed() || hasProperty((::Window)(juce::pointer_sized_uint) peer->getNativeHandle(), "WM_STATE"));
    }

    /** Asks the window manager for an answer it gives only once it has
        handled every event before (the frame extents of a window it does not
        manage); windowManagerAnswered() tells when it came. No window
        manager: answered at once. */
    void askWindowManager()
    {
        asked = managed();
        if (!asked)
            return;
        if (asking == 0)
            asking = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        const auto extents = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
        XDeleteProperty(x, asking, extents);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = asking;
        event.xclient.message_type = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
        event.xclient.format = 32;
        XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(x, False);
    }

    bool windowManagerAnswered() const { return !asked || hasProperty(asking, "_NET_FRAME_EXTENTS"); }

    /** A picture of an area of the screen (empty for none, clipped to the
        screen). */
    juce::Image grab(juce::Rectangle<int> area) const
    {
        area = area.getIntersection({0, 0, DisplayWidth(x, DefaultScreen(x)), DisplayHeight(x, DefaultScreen(x))});
        if (area.isEmpty())
            return {};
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

private:
    bool hasProperty(::Window w, const char* name) const
    {
        const auto property = XInternAtom(x, name, True);
        if (property == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(x, w, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
        if (data != nullptr)
            XFree(data);
        return type != None;
    }

    ::Window asking = 0;
    bool asked = false;

public:
    /** How many resizes mendEmbeddings() passed on. */
    int mended = 0;
};

/** How much of a picture differs from another of the same area (0 to 1),
    every third pixel compared: a page opened or closed changes most of it,
    the meters moving with the audio little. */
double changedShare(const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds())
        return 1.0;
    int changed = 0, samples = 0;
    for (int y = 0; y < a.getHeight(); y += 3)
        for (int px = 0; px < a.getWidth(); px += 3, ++samples)
        {
            const auto p = a.getPixelAt(px, y), q = b.getPixelAt(px, y);
            const int difference = std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                                   std::abs(p.getBlue() - q.getBlue());
            changed += difference > 24 ? 1 : 0;
        }
    return samples == 0 ? 0.0 : (double) changed / samples;
}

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
        releases, with the message loop running in between (the pace of a
        hand, not a wait for anything). */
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

    /** Runs every message already waiting, with audio now and then. */
    void drain()
    {
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
        {
        }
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

/** The longest any step waits for what it needs (a busy machine with a
    window manager can take seconds to show a window); a step that gets it
    goes on at once. */
constexpr double waitLimit = 30000.0;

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

/** Whether a picture of a window is drawn out to its right and bottom
    edges: right after the window grew, the plug-in has not drawn the new
    part yet, and it is black. */
bool drawnToItsEdges(const juce::Image& image)
{
    if (!image.isValid() || image.getWidth() < 16 || image.getHeight() < 16)
        return false;
    int black = 0, samples = 0;
    auto look = [&](int x, int y)
    {
        ++samples;
        black += image.getPixelAt(x, y).getBrightness() < 0.02f ? 1 : 0;
    };
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = image.getWidth() - 8; x < image.getWidth(); x += 2)
            look(x, y);
    for (int y = image.getHeight() - 8; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            look(x, y);
    return black < samples / 4;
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
    // pending, which then finds them alive; the close is done once that
    // message ran.
    auto closeAll = [&session](std::vector<std::unique_ptr<HostWindow>>& windows)
    {
        session.drain();
        auto closing = std::make_shared<std::vector<std::unique_ptr<HostWindow>>>(std::move(windows));
        windows.clear();
        juce::MessageManager::callAsync([closing] { closing->clear(); });
        return session.pumpUntil([closing] { return closing->empty(); }, waitLimit);
    };

    // A window is clicked once it is shown where it stays and the window
    // manager (if any) has done everything it does on mapping.
    auto settled = [&](juce::Component& window)
    {
        if (!session.pumpUntil([&] { return display.shown(window); }, waitLimit))
            return false;
        display.askWindowManager();
        return session.pumpUntil([&] { return display.windowManagerAnswered(); }, waitLimit);
    };
    // A point of the editor (its own coordinates) on the screen, from where
    // the X server has the host's window.
    auto onScreen = [&](juce::Component& window, juce::Point<int> point)
    {
        const auto place = display.placeOf(window);
        if (place.isEmpty() || window.getWidth() <= 0 || window.getHeight() <= 0)
            return juce::Point<int>();
        return place.getTopLeft() + juce::Point<int>(point.x * place.getWidth() / window.getWidth(),
                                                     point.y * place.getHeight() / window.getHeight());
    };
    // A click that opens or closes a page: its picture changes over most of
    // the window once the plug-in has drawn it.
    auto clickForPage = [&](juce::Component& window, juce::Point<int> point)
    {
        const auto before = display.grab(display.placeOf(window));
        session.click(display, onScreen(window, point));
        return session.pumpUntil([&] { return changedShare(before, display.grab(display.placeOf(window))) > 0.3; },
                                 waitLimit);
    };

    auto windows = openAll();
    for (size_t i = 0; i < windows.size(); ++i)
        expect(windows[i]->editor != nullptr, "editor " + juce::String((int) i + 1) + " opened");
    if (!ok)
        return false;
    for (size_t i = 0; i < windows.size(); ++i)
    {
        auto& w = *windows[i];
        const bool stored = session.pumpUntil([&] { return w.getWidth() == 1408 && w.getHeight() == 680; }, waitLimit);
        expect(stored && settled(w), "editor " + juce::String((int) i + 1) + " shown at its stored size, " +
                                         juce::String(w.getWidth()) + " x " + juce::String(w.getHeight()));
    }
    if (!ok)
        return false;

    // The user opens the options page of the first editor and picks each size.
    auto& first = *windows.front();
    expect(clickForPage(first, optionsSwitch(first.getWidth())), "a click on OPTIONS opens the page");
    const int widths[] = {1056, 1408, 1760, 1056, 1408};
    const int sizes[] = {0, 1, 2, 0, 1};
    for (int k = 0; k < 5 && ok; ++k)
    {
        session.click(display, onScreen(first, sizeSwitch(first.getWidth(), sizes[k], pre)));
        const bool resized = session.pumpUntil(
            [&] { return first.getWidth() == widths[k] && display.placeOf(first).getWidth() == widths[k]; }, waitLimit);
        expect(resized, "size " + juce::String(sizes[k]) + ": window " + juce::String(first.getWidth()) + " x " +
                            juce::String(first.getHeight()));
        // The user sees the new size drawn before the next click.
        juce::Image shot;
        juce::String why;
        const bool drawn = session.pumpUntil(
            [&]
            {
                why = {};
                shot = display.grab(display.placeOf(first));
                if (!drawnToItsEdges(shot))
                {
                    why = "not drawn to its edges";
                    display.mendEmbeddings();
                    return false;
                }
                return looksLikeAnEditor(shot, why);
            },
            waitLimit);
        expect(drawn, "size " + juce::String(sizes[k]) + " drawn" + (why.isEmpty() ? "" : ": " + why));
        if (k == 2 && options.screenshot.isNotEmpty())
        {
            juce::File file(options.screenshot);
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream stream(file);
            const bool written = stream.openedOk() && juce::PNGImageFormat().writeImageToStream(shot, stream);
            if (!written)
                why = "not written";
            expect(written && why.isEmpty(),
                   "screenshot of the largest size " + file.getFullPathName() + (why.isEmpty() ? "" : ": " + why));
        }
    }
    if (!ok)
        return false;

    // Back to the main page; the chosen size was stored for the next editor.
    expect(clickForPage(first, optionsSwitch(first.getWidth())), "a click on OPTIONS closes the page");
    const auto settings =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory)
            .getChildFile(juce::String(".config/DEZEZADODAR/") + (pre ? "DADIRO ZIR" : "RARUVE VED") + ".settings");
    expect(session.pumpUntil([&] { return settings.loadFileAsString().contains("name=\"interfaceSize\" val=\"1\""); },
                             waitLimit),
           "the chosen size is in " + settings.getFullPathName());

    // Close every editor, open them again (at the stored size), close again.
    expect(closeAll(windows), "every editor closed");
    const long before = residentKilobytes();
    for (int cycle = 0; cycle < 4; ++cycle)
    {
        windows = openAll();
        for (auto& w : windows)
            expect(w->editor != nullptr && w->getWidth() == 1408 &&
                       session.pumpUntil([&] { return display.shown(*w); }, waitLimit),
                   "reopened and shown at " + juce::String(w->getWidth()));
        expect(closeAll(windows), "every editor closed");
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
    session.drain();
    if (display.mended > 0)
        std::cout << "note: the host passed " << display.mended
                  << " window resizes on to the framework's inner LV2 embeddings" << std::endl;
    std::cout << (ok ? "editor check passed" : "FAIL: editor check") << std::endl;
    return ok;
}
} // namespace rezazu::host
