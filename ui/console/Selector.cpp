/*
 * Keeps a combo box in step with the connection's consoles and turns the user's pick into a
 * console id for a callback. sync() copies the directory under the connection's mutex,
 * fingerprints what the list would show and refills the items only when that fingerprint changes.
 * pickChanged() reports the pick and then forces a refill, so the box ends up on the console the
 * connection really holds, whether or not the pick was acted on.
 */
#include "Selector.h"

#include "console/OwnerToken.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <algorithm>

namespace rezazu::console
{
namespace
{
struct Listed
{
    std::uint64_t console = 0;
    bool duplicate = false;
};
} // namespace

Selector::Look::Look()
{
    ui::useKitTypefaces(*this);
}

void Selector::Look::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto w = (float) width, h = (float) height;
    g.setColour(hardware::powderMiddle);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
    g.setColour(hardware::copper);
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);

    // The arrow is pinned to the right edge and centred vertically: a 200 by 36 box gets its
    // corners at x 181 and 191, y 15, and its tip at 186, 21.
    juce::Path arrow;
    arrow.addTriangle(w - 19.0f, h / 2.0f - 3.0f, w - 9.0f, h / 2.0f - 3.0f, w - 14.0f, h / 2.0f + 3.0f);
    g.setColour(hardware::amber);
    g.fillPath(arrow);
}

juce::Font Selector::Look::getComboBoxFont(juce::ComboBox& box)
{
    // Text grows with the box: 14 units at a height of 36, 28 at 72.
    return ui::font(ui::TextRole::body, (float) box.getHeight() * 14.0f / 36.0f, false);
}

Selector::Selector(Connection& c, bool allowNew, std::function<void(unsigned long long)> select)
    : juce::ComboBox(juce::String())
    , connection(c)
    , allowNewConsole(allowNew)
    , onSelect(std::move(select))
{
    setName("Console group");
    setTitle("Console group");
    setTooltip("Choose a console, or connect several PREs together from CONNECT in BUS. Audio routing stays in your "
               "DAW.");
    setLookAndFeel(&look);
    setColour(juce::ComboBox::textColourId, hardware::amber);
    onChange = [this] { pickChanged(); };
    sync();
}

Selector::~Selector()
{
    // The look is a member and is destroyed before the ComboBox base, which must not keep a
    // pointer to it.
    setLookAndFeel(nullptr);
}

void Selector::sync()
{
    // JUCE reports a pick asynchronously, so a sync can run between the pick and pickChanged();
    // refilling then would overwrite the choice.
    if (getSelectedId() != lastSyncedId)
        return; // the user's pick waits for its change handler

    std::vector<Listed> listed;
    {
        // Only ids and duplicate marks are copied here; the labels are fetched after the mutex is
        // released because they take a lock of their own.
        std::lock_guard<std::mutex> lock(connection.mutex);
        if (auto* context = connection.current.load())
            for (const auto& choice : context->directory.choices())
                listed.push_back({choice.console, choice.duplicate});
    }

    const auto current = connection.consoleId.load();
    const bool currentListed =
        std::any_of(listed.begin(), listed.end(), [current](const Listed& l) { return l.console == current; });
    // An id of 0 means not connected and gets no row; item 1 stands for it.
    if (current != 0 && !currentListed)
        listed.push_back({current, false});
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.console < b.console; });

    juce::StringArray labels;
    // The current console leads the fingerprint, so moving between two listed consoles also
    // refreshes the selection.
    juce::String fingerprint = juce::String::toHexString(static_cast<juce::int64>(current));
    for (const auto& entry : listed)
    {
        const auto label = connection.friendlyLabel(entry.console) + (entry.duplicate ? " !" : "");
        labels.add(label);
        // Length-prefixed, so that no name can make two different lists read alike.
        fingerprint << " " << juce::String::toHexString(static_cast<juce::int64>(entry.console)) << " "
                    << label.length() << ":" << label;
    }
    if (fingerprint == signature)
        return;

    signature = fingerprint;
    ++rebuilds;
    clear(juce::dontSendNotification);
    addItem("Not connected - select console", 1);
    if (allowNewConsole)
        addItem("New separate console", 2);

    int selected = 1;
    for (std::size_t i = 0; i < listed.size(); ++i)
    {
        // Ids follow first appearance, not the sorted position. If 7 and 9 come first they get 10
        // and 11; a later 3 is shown above them but gets 12.
        auto known = std::find(knownConsoles.begin(), knownConsoles.end(), listed[i].console);
        if (known == knownConsoles.end())
            known = knownConsoles.insert(knownConsoles.end(), listed[i].console);
        const int id = 10 + (int) std::distance(knownConsoles.begin(), known);
        addItem(labels[(int) i], id);
        if (listed[i].console == current)
            selected = id;
    }
    setSelectedId(selected, juce::dontSendNotification);
    lastSyncedId = selected;
}

void Selector::pickChanged()
{
    const int id = getSelectedId();
    if (id == 1)
    {
        if (onSelect)
            onSelect(0);
    }
    else if (id == 2)
    {
        if (allowNewConsole && onSelect)
            onSelect(newConsoleId(token::random64()));
    }
    else if (id >= 10 && (std::size_t)(id - 10) < knownConsoles.size())
    {
        if (onSelect)
            onSelect(knownConsoles[(std::size_t)(id - 10)]);
    }

    // Both resets are needed: the first lets sync() past its pending-pick check, the second makes
    // it refill even if the directory and the current console are unchanged.
    lastSyncedId = getSelectedId();
    signature.clear();
    sync();
}
} // namespace rezazu::console
