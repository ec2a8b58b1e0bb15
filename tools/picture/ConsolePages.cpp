// Pages of the console panels, each on a small real console of its own (see
// ConsoleScene): the console selector, the console A/B compare strip in each
// of its states over the BUS surface, and the connect panel in its call-out
// box, at the three interface sizes.
#include "ConsoleScene.h"
#include "GalleryStyle.h"
#include "PictureBook.h"

#include <console/BusRequests.h>
#include <ui/Fonts.h>
#include <ui/Palette.h>
#include <ui/console/CompareStrip.h>
#include <ui/console/ConnectPanel.h>
#include <ui/console/Selector.h>
#include <ui/help/FlyingHelp.h>

namespace rezazu::pictures
{
namespace
{
using ui::TextRole;

struct Size
{
    const char* name; // as the surface artwork names its sizes
    int width, height;
};
const Size sizes[] = {{"compact", 1056, 510}, {"studio", 1408, 680}, {"large", 1760, 850}};

// Console ids of the scenes: what the labels show are their last four digits.
constexpr std::uint64_t mixConsole = 0x7A3C41D2E9F04B17ull;
constexpr std::uint64_t drumConsole = 0x15E07C3A88D29C2Eull;
constexpr std::uint64_t vocalConsole = 0x6B91F0E2C447D105ull;

/** The editors' default look for what the kit leaves to the framework
    (tick boxes, call-out box), with the kit's text face. */
struct PageLook : juce::LookAndFeel_V4
{
    PageLook() { ui::useKitTypefaces(*this); }
};

/** A page drawn in the 1056 x 510 reference space and shown at a scale. */
class ScaledPage : public juce::Component
{
public:
    ScaledPage(std::unique_ptr<juce::Component> content, float scale)
        : inner(std::move(content))
        , factor(scale)
    {
        addAndMakeVisible(*inner);
        inner->setTransform(juce::AffineTransform::scale(scale));
        setSize(juce::roundToInt((float) inner->getWidth() * scale),
                juce::roundToInt((float) inner->getHeight() * scale));
        setOpaque(true);
    }
    void paint(juce::Graphics& g) override { g.fillAll(hardware::powderBottom); }

    juce::Component* content() const noexcept { return inner.get(); }
    float scale() const noexcept { return factor; }

private:
    std::unique_ptr<juce::Component> inner;
    float factor;
};

//==============================================================================
/** The console selector of both options pages: the BUS's (with "New separate
    console"), a PRE's that belongs to no console and a PRE's whose console
    two BUSes announce, with the item list of the BUS's. */
class SelectorSheet : public juce::Component
{
public:
    SelectorSheet()
    {
        setSize(1056, 510);
        setOpaque(true);
        setLookAndFeel(&look);
        auto& mix = scene.bus("Mix Bus", mixConsole);
        scene.bus("Drum Bus", drumConsole);
        scene.bus("Vocal Bus", vocalConsole);
        scene.bus("Vocal Bus 2", vocalConsole);
        auto& lonely = scene.pre("Guitar", 0, 2);
        auto& vocal = scene.pre("Lead Vox", vocalConsole, 6);

        const auto add = [this](console::Connection& connection, bool isBus, juce::Rectangle<int> bounds)
        {
            auto& s = *selectors.emplace_back(
                std::make_unique<console::Selector>(connection, isBus, [](unsigned long long) {}));
            addAndMakeVisible(s);
            s.setBounds(bounds);
        };
        add(mix, true, {62, 108, 246, 36});     // the BUS options layout
        add(lonely, false, {62, 226, 361, 36}); // the PRE options layout
        add(vocal, false, {62, 344, 361, 36});
    }
    ~SelectorSheet() override
    {
        selectors.clear();
        setLookAndFeel(nullptr);
    }

    void paint(juce::Graphics& g) override
    {
        paintSheet(g, getLocalBounds(), "CONSOLE SELECTOR  \xc2\xb7  rezazu::console::Selector");
        const char* captions[] = {"BUS OPTIONS: ITS OWN CONSOLE", "PRE OPTIONS: NOT CONNECTED",
                                  "PRE OPTIONS: TWO BUSES ANNOUNCE ITS CONSOLE"};
        for (std::size_t i = 0; i < selectors.size(); ++i)
        {
            const auto b = selectors[i]->getBounds().toFloat();
            paintWell(g, {b.getX() - 12.0f, b.getY() - 30.0f, 420.0f, b.getHeight() + 42.0f}, captions[i]);
        }

        // The list the BUS's box drops down: the current console ticked, the
        // pointer resting on the new console item.
        auto& bus = *selectors.front();
        juce::PopupMenu menu;
        for (int i = 0; i < bus.getNumItems(); ++i)
            menu.addItem(bus.getItemId(i), bus.getItemText(i), true, bus.getItemId(i) == bus.getSelectedId());
        auto& itemLook = bus.getLookAndFeel();
        int height = 8;
        for (int i = 0; i < bus.getNumItems(); ++i)
        {
            int w = 400, h = 0;
            itemLook.getIdealPopupMenuItemSize(bus.getItemText(i), false, -1, w, h);
            height += h;
        }
        const auto list =
            paintWell(g, {520.0f, 86.0f, 420.0f, (float) height + 16.0f + 22.0f}, "ITEMS OF THE BUS'S SELECTOR");
        juce::Graphics::ScopedSaveState saved(g);
        g.setOrigin(list.getTopLeft().toInt());
        const juce::Rectangle<int> area(0, 0, (int) list.getWidth(), height);
        g.reduceClipRegion(area);
        drawMenu(g, itemLook, menu, area, 2);
    }

private:
    ConsoleScene scene;
    PageLook look;
    std::vector<std::unique_ptr<console::Selector>> selectors;
};

//==============================================================================
enum class StripState
{
    processed,
    original,
    duplicate,
    unavailable,
    notConnected,
    folderRefused,
    folderRefusedWithoutPrivate
};

ConsoleScene::Folder folderOf(StripState state)
{
    if (state == StripState::folderRefused)
        return ConsoleScene::Folder::refused;
    if (state == StripState::folderRefusedWithoutPrivate)
        return ConsoleScene::Folder::refusedWithoutPrivate;
    return ConsoleScene::Folder::shared;
}

/** The compare strip over the BUS surface of one size. */
class StripPage : public juce::Component
{
public:
    StripPage(const Size& size, StripState state)
        : scene(folderOf(state))
        , surface(artwork((juce::String("surface") + size.name + "_png").toRawUTF8()))
    {
        setSize(size.width, size.height);
        setOpaque(true);

        if (state == StripState::unavailable) // every tone slot taken by other BUSes
            for (int i = 0; i < 32; ++i)
                scene.bus("Other Bus", 0);
        auto& bus = scene.bus("Mix Bus", state == StripState::notConnected ? 0 : mixConsole);
        std::vector<console::Connection*> pres;
        if (state != StripState::notConnected && state != StripState::unavailable &&
            folderOf(state) == ConsoleScene::Folder::shared)
            for (const char* name : {"Kick In", "Snare Top", "Lead Vox", "Bass DI"})
                pres.push_back(&scene.pre(name, mixConsole, 0));
        if (state == StripState::duplicate)
            scene.bus("Second Bus", mixConsole);

        strip = std::make_unique<console::CompareStrip>(
            bus, artwork("serviceSwitch_png"), [] {}, [] {});
        addAndMakeVisible(*strip);
        strip->setBounds(getLocalBounds());
        if (state == StripState::original)
        {
            if (auto* ab = findChild(*strip, "Console A/B"))
                ab->onClick();
            for (std::size_t i = 0; i < pres.size(); ++i)
                ConsoleScene::echo(*pres[i], i == 3 ? 1 : 2); // one PRE still to confirm
        }
        strip->sync();
    }

    void paint(juce::Graphics& g) override
    {
        if (surface.isValid())
            g.drawImage(surface, getLocalBounds().toFloat());
        else
            paintSheet(g, getLocalBounds(), "");
    }

private:
    static juce::Button* findChild(juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::Button*>(child);
        return nullptr;
    }

    ConsoleScene scene;
    juce::Image surface;
    std::unique_ptr<console::CompareStrip> strip;
};

//==============================================================================
/** The connect panel in its call-out box under the strip's CONNECT switch,
    on a console with a few PREs: connected, protected, of another console,
    free, an older PRE without rows, two of the same name. With a help
    target, the panel's help is on and its bubble shows at the control of
    that name (help pages add a PRE whose track name holds a word of another
    topic, "Alive Pad"). */
class ConnectPage : public juce::Component
{
public:
    explicit ConnectPage(juce::String helpTarget = {}, juce::String helpText = {})
        : expectedHelp(std::move(helpText))
    {
        setSize(900, 620);
        setOpaque(true);
        setLookAndFeel(&look);

        auto& bus = scene.bus("Mix Bus", mixConsole);
        scene.bus("Drum Bus", drumConsole);
        if (helpTarget.isNotEmpty())
            scene.pre("Alive Pad", mixConsole, 2);
        scene.pre("Kick In", mixConsole, 0);
        scene.pre("Snare Top", mixConsole, 4, true);
        scene.pre("Lead Vox", mixConsole, 6);
        scene.pre("Lead Vox", 0, 7);
        scene.pre("Bass DI", drumConsole, 3);
        ConsoleScene::withoutRows(scene.pre("Old Strings", mixConsole, 5));
        console::sendModelLink(bus.discovery, true);

        connect.setButtonText("CONNECT");
        connect.switchImage = artwork("serviceSwitch_png");
        addAndMakeVisible(connect);
        connect.setBounds(700, 8, 99, 51);

        panel = std::make_unique<console::ConnectPanel>(
            bus, artwork("serviceSwitch_png"), [] {}, [] { return true; }, [] {});
        box = std::make_unique<juce::CallOutBox>(*panel, connect.getBounds(), this);

        if (helpTarget.isNotEmpty())
        {
            help = std::make_unique<FlyingHelp>(*panel, false);
            panel->addChildComponent(*help);
            help->setActive(true, false);
            std::vector<juce::Component*> controls;
            help->collect(*panel, controls);
            for (auto* control : controls)
                if (control->getName() == helpTarget)
                    help->show(control);
        }
    }
    ~ConnectPage() override
    {
        help.reset();
        box.reset();
        panel.reset();
        setLookAndFeel(nullptr);
    }

    /** That the bubble shows the expected text, and that its text was drawn. */
    juce::String verify(const juce::Image& image, float scale)
    {
        if (help == nullptr || !help->isVisible())
            return "no bubble";
        if (help->bubbleBody() != expectedHelp)
            return "the bubble says \"" + help->bubbleBody() + "\"";
        const auto bubble = getLocalArea(help.get(), help->getLocalBounds()).toFloat() * scale;
        if (!showsText(image, bubble.toNearestInt(), hardware::ivory))
            return "no bubble text";
        return {};
    }

    void paint(juce::Graphics& g) override
    {
        paintSheet(g, getLocalBounds(), "CONNECT PANEL  \xc2\xb7  rezazu::console::ConnectPanel");
    }

private:
    ConsoleScene scene;
    PageLook look;
    VizeziServiceButton connect;
    std::unique_ptr<console::ConnectPanel> panel;
    std::unique_ptr<juce::CallOutBox> box;
    std::unique_ptr<FlyingHelp> help;
    juce::String expectedHelp;
};

/** A ConnectPage check, through the page's scaling wrapper. */
juce::String verifyConnectHelp(juce::Component& page, const juce::Image& image, float scale)
{
    auto& scaled = static_cast<ScaledPage&>(page);
    auto* connect = dynamic_cast<ConnectPage*>(scaled.content());
    if (connect == nullptr)
        return "not a connect page";
    return connect->verify(image, scale * scaled.scale());
}
} // namespace

void addConsolePages(PictureBook& book)
{
    const std::pair<StripState, const char*> states[] = {{StripState::processed, "processed"},
                                                         {StripState::original, "original"},
                                                         {StripState::duplicate, "duplicate-bus"},
                                                         {StripState::unavailable, "unavailable"},
                                                         {StripState::notConnected, "not-connected"},
                                                         {StripState::folderRefused, "folder-refused"},
                                                         {StripState::folderRefusedWithoutPrivate, "folder-none"}};
    for (const auto& size : sizes)
    {
        const float scale = (float) size.width / 1056.0f;
        book.add({juce::String("kit-console-selector-") + size.name,
                  "console selector on both options pages, with its items (" + juce::String(size.name) + ")",
                  [scale] { return std::make_unique<ScaledPage>(std::make_unique<SelectorSheet>(), scale); }});
        for (const auto& [state, stateName] : states)
            book.add({juce::String("kit-console-strip-") + stateName + "-" + size.name,
                      "console A/B compare strip, " + juce::String(stateName) + " (" + size.name + ")",
                      [&size, strip = state] { return std::make_unique<StripPage>(size, strip); }});
        book.add({juce::String("kit-console-connect-") + size.name,
                  "connect panel with a few PREs in its call-out box (" + juce::String(size.name) + ")",
                  [scale] { return std::make_unique<ScaledPage>(std::make_unique<ConnectPage>(), scale); }});
        book.add({juce::String("kit-console-connect-help-close-") + size.name,
                  "connect panel with help on at CLOSE (" + juce::String(size.name) + ")",
                  [scale]
                  {
                      return std::make_unique<ScaledPage>(
                          std::make_unique<ConnectPage>("Close connections", "Return to the plugin."), scale);
                  },
                  verifyConnectHelp});
    }
    book.add({"kit-console-connect-help-protect",
              "connect panel with help on at the PROTECT box of a track named Alive Pad (compact)",
              []
              {
                  return std::make_unique<ScaledPage>(
                      std::make_unique<ConnectPage>("Alive Pad model protection",
                                                    "Keep this PRE model independent of MODEL LINK. MIX LINK and A/B "
                                                    "still include it. APPLY saves."),
                      1.0f);
              },
              verifyConnectHelp});
}
} // namespace rezazu::pictures
