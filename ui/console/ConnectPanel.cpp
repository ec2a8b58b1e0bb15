/*
 * Fills the connect panel with a row per discovered PRE and turns the user's ticks into requests.
 * rebuild() takes a snapshot of the candidates and makes three widgets for each, so candidates,
 * memberToggles, modelLabels and protectToggles share one index that apply(), resized() and the
 * timer rely on. SELECT ALL and APPLY first pass selectionIsCurrent(), which compares the
 * snapshot's console with the connection's present one. apply() then sends the differences between
 * ticks and snapshot, rebuilds, and closes the call-out if anything was sent. Between rebuilds the
 * timer touches just the model labels, so pending ticks survive.
 */
#include "ConnectPanel.h"

#include "ConsoleTexts.h"
#include "console/BusRequests.h"
#include "console/ConsoleStatus.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/help/FlyingHelp.h"

#include <algorithm>
#include <tuple>

namespace rezazu::console
{
namespace
{
const juce::Colour panelText{0xffeee4ceu};

juce::Font bodyFont(float height)
{
    return ui::font(ui::TextRole::body, height, false);
}

void styleLabel(juce::Label& label, float height, juce::Colour colour)
{
    label.setFont(bodyFont(height));
    label.setColour(juce::Label::textColourId, colour);
}

void styleToggle(juce::ToggleButton& toggle, juce::Colour tick)
{
    toggle.setColour(juce::ToggleButton::textColourId, panelText);
    toggle.setColour(juce::ToggleButton::tickColourId, tick);
}
} // namespace

ConnectPanel::ConnectPanel(Connection& c, const juce::Image& buttonImage, std::function<void()> connected,
                           std::function<bool()> ownerAlive, std::function<void()> modelLinkChanged)
    : connection(c)
    , onConnected(std::move(connected))
    , isOwnerAlive(std::move(ownerAlive))
    , onModelLinkChanged(std::move(modelLinkChanged))
{
    setName("Connect PREs");

    titleLabel.setText("Connect PREs", juce::dontSendNotification);
    styleLabel(titleLabel, 22.0f, panelText);
    instructionsLabel.setText("Tick to connect, untick to disconnect, then APPLY. Other consoles stay unchanged.\n"
                              "MIX LINK shares load. MODEL LINK optionally shares model choices. Audio routing "
                              "stays in your DAW.",
                              juce::dontSendNotification);
    styleLabel(instructionsLabel, 15.0f, panelText);
    styleLabel(resultLabel, 15.0f, panelText);

    modelLinkToggle.setName("Console MODEL LINK");
    modelLinkToggle.setButtonText("MODEL LINK");
    modelLinkToggle.setTooltip("OFF: each PRE keeps its own model. ON: the next model-key click changes unprotected "
                               "PREs in this console. Switching ON changes no sound. A/B includes protected PREs "
                               "too.");
    styleToggle(modelLinkToggle, hardware::cyan);

    const std::pair<juce::Label*, const char*> headings[] = {
        {&memberHeading, "PRE / CONNECTION"}, {&modelHeading, "MODEL"}, {&protectHeading, "PROTECT MODEL"}};
    for (const auto& [label, text] : headings)
    {
        label->setText(text, juce::dontSendNotification);
        styleLabel(*label, 13.0f, hardware::amber);
    }

    viewport.setViewedComponent(&rows, false);

    const std::tuple<VizeziServiceButton*, const char*, const char*> buttons[] = {
        {&closeConnectionsButton, "CLOSE", "Close connections"},
        {&applyButton, "APPLY", "Apply PRE connections"},
        {&selectAllButton, "SELECT ALL", "Select all PREs"},
        {&refreshButton, "REFRESH", "Refresh available PREs"}};
    for (const auto& [button, text, name] : buttons)
    {
        button->switchImage = buttonImage;
        button->setButtonText(text);
        button->setName(name);
    }
    selectAllButton.setTooltip("Select all available PREs for this BUS, then APPLY. PREs in other consoles stay "
                               "unchanged. CLOSE cancels the selection.");
    applyButton.onClick = [this] { apply(); };
    selectAllButton.onClick = [this] { selectAll(); };
    refreshButton.onClick = [this] { rebuild(true); };
    closeConnectionsButton.onClick = [this] { dismissCallOut(); };
    // Its name holds CONNECT, whose help (what CONNECT does) comes first.
    closeConnectionsButton.getProperties().set(FlyingHelp::helpKeyProperty, "CLOSE");

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &titleLabel, &instructionsLabel, &resultLabel, &modelLinkToggle, &memberHeading, &modelHeading,
             &protectHeading, &viewport, &closeConnectionsButton, &applyButton, &selectAllButton, &refreshButton})
        addAndMakeVisible(child);

    setSize(780, 470);
    rebuild(true);
    startTimer(200);
}

ConnectPanel::~ConnectPanel()
{
    stopTimer();
}

void ConnectPanel::setHelp(std::unique_ptr<juce::Component> helpLayer)
{
    if (help != nullptr)
        removeChildComponent(help.get());
    help = std::move(helpLayer);
    if (help != nullptr)
        addChildComponent(help.get());
}

int ConnectPanel::liveBusCount() const
{
    return consoleBusState(connection).count;
}

// Discards the old rows and builds new ones from the discovery table, so ticks not yet applied are
// lost. Pass false to keep the result line, as apply() does for its outcome message.
void ConnectPanel::rebuild(bool resetResult)
{
    // connection is held by reference, so the owner check has to come before the first use of it.
    // An empty isOwnerAlive counts as a dead owner.
    if (!isOwnerAlive || !isOwnerAlive())
        return;

    lastConsole = connection.consoleId.load();
    candidates = connection.discovery.candidates();

    memberToggles.clear();
    modelLabels.clear();
    protectToggles.clear();

    // The BUS may act only with a console chosen and exactly one live BUS on it; with zero or two,
    // MODEL LINK and SELECT ALL stay disabled.
    const bool busMayAct = lastConsole != 0 && liveBusCount() == 1;
    modelLinkToggle.setToggleState(connection.discovery.modelLinkEnabled.load() != 0, juce::dontSendNotification);
    modelLinkToggle.setEnabled(busMayAct);

    const auto consoleLabel = [this](std::uint64_t console) { return connection.friendlyLabel(console); };
    bool anyMovable = false;
    for (const auto& pre : candidates)
    {
        // The count includes the PRE itself, so 2 means that another PRE has the same name and
        // both rows need an id tag to tell them apart.
        const bool tagged =
            std::count_if(candidates.begin(), candidates.end(),
                          [&pre](const Discovery::Candidate& other) { return other.name == pre.name; }) >= 2;
        const auto member = texts::memberRow(pre, lastConsole, tagged, consoleLabel);

        auto& toggle = *memberToggles.emplace_back(std::make_unique<juce::ToggleButton>(member.text));
        toggle.setName("PRE membership");
        toggle.setTooltip(member.tooltip);
        styleToggle(toggle, hardware::cyan);
        toggle.setToggleState(member.ticked, juce::dontSendNotification);
        toggle.setEnabled(member.enabled);
        anyMovable = anyMovable || member.enabled;

        auto& model = *modelLabels.emplace_back(
            std::make_unique<juce::Label>(pre.name + " current model", texts::modelLabel(pre.model)));
        styleLabel(model, 16.0f, hardware::cyan);

        auto& protect = *protectToggles.emplace_back(std::make_unique<juce::ToggleButton>("PROTECT"));
        protect.setName(pre.name + " model protection");
        // The track name is the user's and may hold words of other topics.
        protect.getProperties().set(FlyingHelp::helpKeyProperty, "MODEL PROTECTION");
        styleToggle(protect, hardware::amber);
        protect.setToggleState(pre.protect, juce::dontSendNotification);
        protect.setEnabled(texts::protectEnabled(pre, lastConsole));
        protect.setTooltip(texts::protectTooltip(pre));

        for (juce::Component* part : std::initializer_list<juce::Component*>{&toggle, &model, &protect})
            rows.addAndMakeVisible(part);
    }

    selectAllButton.setEnabled(busMayAct && anyMovable);
    if (resetResult)
        resultLabel.setText(candidates.empty() ? texts::noPresFound : texts::changesTakeEffect,
                            juce::dontSendNotification);
    // The panel's size has not changed, so JUCE would not call this by itself; without it the new
    // rows would have empty bounds.
    resized();
}

bool ConnectPanel::selectionIsCurrent()
{
    if (!isOwnerAlive || !isOwnerAlive())
        return false;
    if (connection.consoleId.load() == lastConsole)
    {
        // Same console, but the number of live BUSes can have changed since the rebuild, so it is
        // taken afresh. On failure the rows are kept, and with them the user's ticks.
        if (lastConsole != 0 && liveBusCount() == 1)
            return true;
        resultLabel.setText(texts::resolveDuplicate, juce::dontSendNotification);
        return false;
    }
    // The message is set after rebuild(true), which would otherwise overwrite it with the standard
    // guidance. Returning false lets the user look at the new rows before pressing APPLY again.
    rebuild(true);
    resultLabel.setText(texts::consoleChanged, juce::dontSendNotification);
    return false;
}

void ConnectPanel::selectAll()
{
    if (!selectionIsCurrent())
        return;
    // Disabled rows are skipped: they belong to another console or cannot be disconnected from
    // here. Only ticks change; nothing is sent until apply().
    for (auto& toggle : memberToggles)
        if (toggle->isEnabled())
            toggle->setToggleState(true, juce::dontSendNotification);
}

void ConnectPanel::apply()
{
    if (!selectionIsCurrent())
        return;

    std::vector<std::uint64_t> join, leave;
    std::vector<ProtectChange> protect;
    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
        const auto& pre = candidates[i];
        const bool ticked = memberToggles[i]->getToggleState();
        // With lastConsole 7, a ticked PRE on console 0 joins, an unticked PRE on 7 leaves, and a
        // ticked PRE on 7 needs nothing. Locked rows are left out, so a PRE on console 9, shown
        // unticked, is not asked to leave.
        if (memberToggles[i]->isEnabled())
        {
            if (ticked && pre.consoleId == 0)
                join.push_back(pre.instanceId);
            else if (!ticked && pre.consoleId == lastConsole)
                leave.push_back(pre.instanceId);
        }
        // Protection is for PREs that stay: the box is enabled just for members of this console,
        // and requiring the membership tick drops the change for a PRE leaving in the same APPLY.
        // A PRE that is only now joining has its box disabled until a later rebuild.
        const bool protectWanted = protectToggles[i]->getToggleState();
        if (protectToggles[i]->isEnabled() && ticked && protectWanted != pre.protect)
            protect.push_back({pre.instanceId, protectWanted});
    }

    auto& discovery = connection.discovery;
    const int joins = sendJoinRequests(discovery, lastConsole, join);
    const int leaves = sendDisconnectRequests(discovery, lastConsole, leave);
    int modelLinkChanges = 0;
    if (sendModelLink(discovery, modelLinkToggle.getToggleState()))
    {
        modelLinkChanges = 1;
        if (onModelLinkChanged)
            onModelLinkChanged();
    }
    const int protects = sendProtectCommands(discovery, lastConsole, protect);

    if (joins >= 1 && onConnected)
        onConnected();

    const int total = leaves + joins + modelLinkChanges + protects;
    resultLabel.setText(texts::applyResult(total), juce::dontSendNotification);
    rebuild(false);
    if (total >= 1)
        dismissCallOut();
}

void ConnectPanel::dismissCallOut()
{
    // Without a call-out box among its parents the panel stays as it is. dismiss() only posts a
    // message, so the panel still exists when control returns to the button handler.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void ConnectPanel::timerCallback()
{
    if (!isOwnerAlive || !isOwnerAlive())
    {
        stopTimer();
        return;
    }
    const auto fresh = connection.discovery.candidates();
    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
        const auto id = candidates[i].instanceId;
        // Rows are matched by instance id because the fresh list may differ in order and length
        // from the snapshot. A PRE that has gone gets -1, which modelLabel() shows as a dash; its
        // row stays until the next rebuild.
        const auto found = std::find_if(fresh.begin(), fresh.end(),
                                        [id](const Discovery::Candidate& c) { return c.instanceId == id; });
        modelLabels[i]->setText(texts::modelLabel(found != fresh.end() ? found->model : -1),
                                juce::dontSendNotification);
    }
}

void ConnectPanel::paint(juce::Graphics& g)
{
    g.fillAll(hardware::powderMiddle);
    g.setColour(hardware::copper);
    g.drawRect(getLocalBounds(), 1);
}

void ConnectPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    titleLabel.setBounds(18, 12, w - 162, 30);
    closeConnectionsButton.setBounds(w - 126, 4, 108, 48);
    instructionsLabel.setBounds(18, 54, w - 36, 48);
    modelLinkToggle.setBounds(18, 104, 180, 30);
    viewport.setBounds(18, 168, w - 36, h - 264);

    // 18 px are kept free at the right for the scroll bar. At the constructor's width of 780 the
    // viewport is 744 wide and cw is 726.
    const int cw = viewport.getWidth() - 18;
    const int count = (int) candidates.size();
    // At a height of 470 the viewport has 206 px: six rows (192) fit, and a seventh (224) makes it
    // scroll.
    rows.setSize(cw, std::max(viewport.getHeight(), 32 * count));
    // Headings are placed in panel coordinates, the row parts inside the viewport, which starts at
    // x = 18; hence cw - 212 for the model heading against cw - 230 for its labels.
    memberHeading.setBounds(18, 140, cw - 240, 24);
    modelHeading.setBounds(cw - 212, 140, 70, 24);
    protectHeading.setBounds(cw - 132, 140, 150, 24);
    for (int i = 0; i < count; ++i)
    {
        memberToggles[(std::size_t) i]->setBounds(0, 32 * i, cw - 240, 32);
        modelLabels[(std::size_t) i]->setBounds(cw - 230, 32 * i, 70, 32);
        protectToggles[(std::size_t) i]->setBounds(cw - 150, 32 * i, 150, 32);
    }

    refreshButton.setBounds(18, h - 88, 108, 48);
    selectAllButton.setBounds(142, h - 88, 126, 48);
    applyButton.setBounds(w - 134, h - 88, 116, 48);
    resultLabel.setBounds(18, h - 36, w - 36, 28);
}
} // namespace rezazu::console
