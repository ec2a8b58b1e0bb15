// What the constructor builds: children in their order, names and bindings,
// the tour stops the help layer finds, the help topic of every control, the
// preset migration on every opening.
#include "EditorTestSupport.h"
#include "HelpTopicTable.h"

#include <gtest/gtest.h>

namespace
{
using rezazu::test::EditorRig;

// Compares addresses, so a child that is added, dropped or moved fails here even when its name is
// right. JUCE keeps children from back to front, so this order also decides which sibling is
// painted over another and which gets the mouse first where they overlap.
TEST(BusEditorConstruction, ChildrenInTheirOrder)
{
    EditorRig rig;
    auto& e = *rig.editor;
    std::vector<juce::Component*> expected{&e.getFlyingHelp(), &e.getCompareStrip(), &e.getOptions()};
    for (auto& knob : e.getKnobs())
        expected.push_back(&knob);
    for (auto& button : e.getCharacterButtons())
        expected.push_back(&button);
    // The braced list compiles only while these getters return the same button type, because its
    // element type is deduced from the entries.
    for (auto* button : {&e.getSweetButton(), &e.getPresetButton(), &e.getAliveButton(), &e.getMixLinkButton(),
                         &e.getOptionsButton(), &e.getHelpButton(), &e.getMeterViewButton(),
                         &e.getScoreboardResetButton(), &e.getLevelMatchButton(), &e.getProductMenuButton()})
        expected.push_back(button);
    std::vector<juce::Component*> children(e.getChildren().begin(), e.getChildren().end());
    EXPECT_EQ(children, expected);

    // A hidden child stays in the child list, so the help layer and the options page count in the
    // order above. isVisible reads the component's own flag and needs no window, unlike isShowing.
    EXPECT_FALSE(e.getFlyingHelp().isVisible());
    EXPECT_FALSE(e.getOptions().isVisible());
    EXPECT_TRUE(e.getCompareStrip().isVisible());
    EXPECT_TRUE(e.isTimerRunning());
    EXPECT_TRUE(e.isOpaque());
    EXPECT_FALSE(e.isResizable());
}

TEST(BusEditorConstruction, NamesTextsAndBindings)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const std::array<const char*, 5> knobNames{"BUS DRIVE", "CONSOLE LOAD", "IRON", "GLUE", "OUTPUT"};
    const std::array<const char*, 5> parameters{"drive", "load", "iron", "glue", "output"};
    for (size_t i = 0; i < 5; ++i)
    {
        // The index ties the two arrays to the editor's knob order: knob 3 must be named GLUE and
        // drive "glue". Reordering the knobs means reordering both arrays.
        auto& knob = e.getKnobs()[i];
        EXPECT_EQ(knob.getName(), knobNames[i]);
        EXPECT_EQ(knob.getTitle(), knobNames[i]);
        EXPECT_EQ(knob.getTooltip(),
                  juce::String(knobNames[i]) + " - drag vertically; double-click returns to the factory value.");
        // Bound: a value set on the knob reaches its parameter.
        knob.setValue(knob.getMinimum(), juce::sendNotificationSync);
        // The synchronous notification has run the knob's listeners before setValue returns, so
        // the parameter can be read at once. The tolerance absorbs the rounding between the
        // slider's double and the parameter's float.
        EXPECT_NEAR(rig.parameter(parameters[i]), (float) knob.getMinimum(), 1e-3f) << parameters[i];
    }
    const std::array<const char*, 3> characters{"OPEN", "IRON", "PUNCH"};
    for (size_t i = 0; i < 3; ++i)
    {
        auto& b = e.getCharacterButtons()[i];
        EXPECT_EQ(b.getName(), "CHARACTER");
        EXPECT_EQ(b.getButtonText(), characters[i]);
        EXPECT_EQ(b.getTitle(), juce::String(characters[i]) + " character");
        // The shared group id makes JUCE switch the other two off when one is switched on. The
        // three also share one name, so only text and title tell them apart.
        EXPECT_EQ(b.getRadioGroupId(), 2804);
    }
    // The rows hold references to the base class, so one table can take buttons of different
    // classes. It must not outlive the rig that owns the buttons.
    const struct
    {
        juce::Button& button;
        const char* name;
        const char* text;
    } buttons[] = {{e.getSweetButton(), "SWEET", "SWEET"},
                   {e.getPresetButton(), "HEADER PRESET", "PRESET"},
                   {e.getAliveButton(), "HEADER ALIVE", "ALIVE"},
                   {e.getMixLinkButton(), "HEADER MIX LINK", "MIX LINK"},
                   {e.getOptionsButton(), "HEADER OPTIONS", "OPTIONS"},
                   {e.getHelpButton(), "HEADER HELP", "HELP"},
                   {e.getMeterViewButton(), "METER VIEW", "METER VIEW"},
                   {e.getScoreboardResetButton(), "SCOREBOARD RESET", ""},
                   {e.getLevelMatchButton(), "LEVEL MATCH", "LEVEL MATCH"},
                   {e.getProductMenuButton(), "Product information", "Product information"}};
    for (const auto& b : buttons)
    {
        EXPECT_EQ(b.button.getName(), b.name);
        EXPECT_EQ(b.button.getButtonText(), b.text) << b.name;
        EXPECT_TRUE(b.button.getTooltip().isNotEmpty()) << b.name;
    }
    // HELP must not latch when clicked, while OPTIONS keeps its state.
    EXPECT_FALSE(e.getHelpButton().getClickingTogglesState());
    EXPECT_TRUE(e.getOptionsButton().getClickingTogglesState());
    // This button has an empty text, so its title is the wording that says what it does.
    EXPECT_EQ(e.getScoreboardResetButton().getTitle(), "Reset metering");

    // The switches are bound to their parameters.
    for (const auto& [button, id] : std::initializer_list<std::pair<juce::Button*, const char*>>{
             {&e.getSweetButton(), "sweet"}, {&e.getAliveButton(), "alive"}, {&e.getMixLinkButton(), "mixlink"}})
    {
        // Both directions are driven, since a parameter that merely started at 1 or at 0 would
        // pass one of the two checks without any binding.
        button->setToggleState(true, juce::sendNotificationSync);
        EXPECT_EQ(rig.parameter(id), 1.0f) << id;
        button->setToggleState(false, juce::sendNotificationSync);
        EXPECT_EQ(rig.parameter(id), 0.0f) << id;
    }
}

// Walks four stops in order: the BUS DRIVE knob, "Connect PREs", the GLUE knob and "Console A/B".
// Two of them are known by address, the other two by component name, so renaming those controls or
// reordering the knobs breaks the test.
TEST(BusEditorConstruction, TheTourFindsItsStops)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& help = e.getFlyingHelp();
    help.startTour();
    ASSERT_TRUE(help.isTourRunning());
    EXPECT_EQ(help.getShown(), &e.getKnobs()[0]);
    help.advanceTour(1);
    // An assertion rather than an expectation, because the next line dereferences the pointer and
    // a stop that was not found would crash the whole test program.
    ASSERT_NE(help.getShown(), nullptr);
    EXPECT_EQ(help.getShown()->getName(), "Connect PREs");
    // isParentOf also accepts deeper descendants, so the button may move into a nested component
    // of the strip.
    EXPECT_TRUE(e.getCompareStrip().isParentOf(help.getShown()));
    help.advanceTour(1);
    EXPECT_EQ(help.getShown(), &e.getKnobs()[3]);
    help.advanceTour(1);
    ASSERT_NE(help.getShown(), nullptr);
    EXPECT_EQ(help.getShown()->getName(), "Console A/B");
    help.endTour();
}

// The help layer finds a control's topic by words in its name and title; a
// name holding a word of another control's topic would show that one's help.
TEST(BusEditorConstruction, EveryControlShowsTheHelpOfItsOwnTopic)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // A key is name, title and button text joined by " | ", with empty parts kept: a CHARACTER
    // button gives "CHARACTER | IRON character | IRON", and a knob, having no button text, ends in
    // " | ". The IRON knob and that button both contain IRON yet must lead to different topics.
    // The map would silently drop a second entry with an equal key, so controls sharing a name or
    // text, such as "Realtime ECO" and "Bounce ECO", need distinct titles.
    const std::map<juce::String, juce::String> topics{
        {"HEADER PRESET |  | PRESET", "PRESET"},
        {"HEADER ALIVE |  | ALIVE", "ALIVE"},
        {"HEADER MIX LINK |  | MIX LINK", "MIX LINK"},
        {"HEADER OPTIONS |  | OPTIONS", "OPTIONS"},
        {"HEADER HELP |  | HELP", "HELP"},
        {"Product information | Product information | Product information", "PRODUCT INFORMATION"},
        {"Connect PREs |  | CONNECT", "CONNECT"},
        {"Console A/B | Console A/B: PROCESSED | A/B", "CONSOLE A/B"},
        {"BUS DRIVE | BUS DRIVE | ", "DRIVE"},
        {"CONSOLE LOAD | CONSOLE LOAD | ", "CONSOLE LOAD"},
        {"IRON | IRON | ", "IRON"},
        {"GLUE | GLUE | ", "GLUE"},
        {"OUTPUT | OUTPUT | ", "OUTPUT"},
        {"CHARACTER | OPEN character | OPEN", "CHARACTER"},
        {"CHARACTER | IRON character | IRON", "CHARACTER"},
        {"CHARACTER | PUNCH character | PUNCH", "CHARACTER"},
        {"SWEET |  | SWEET", "SWEET"},
        {"METER VIEW |  | METER VIEW", "METER"},
        {"SCOREBOARD RESET | Reset metering | ", "RESET"},
        {"LEVEL MATCH |  | LEVEL MATCH", "MATCH"},
        // The options page.
        {"PRE ALIVE | PRE ALIVE | ", "PRE ALIVE"},
        {"PRE DRIVE | PRE DRIVE | ", "PRE DRIVE"},
        {"Console group | Console group | ", "CONNECT"},
        {"BUS ALIVE | BUS ALIVE | ", "BUS ALIVE"},
        {"SWEET AMOUNT | SWEET AMOUNT | ", "SWEET"},
        {" | Breathe OFF | OFF", "BREATHE"},
        {" | Breathe SOFT | SOFT", "BREATHE"},
        {" | Breathe DEEP | DEEP", "BREATHE"},
        {" | Reset peak and loudness meters | RESET", "RESET"},
        {" | Realtime ECO | ECO", "REALTIME"},
        {" | Realtime NORMAL | NORMAL", "REALTIME"},
        {" | Realtime HIGH | HIGH", "REALTIME"},
        {" | Bounce ECO | ECO", "REALTIME"},
        {" | Bounce NORMAL | NORMAL", "REALTIME"},
        {" | Bounce HIGH | HIGH", "REALTIME"},
        {" | Window size S: 1056 x 510 | S", "SIZE"},
        {" | Window size X: 1408 x 680 | X", "SIZE"},
        {" | Window size XL: 1760 x 850 | XL", "SIZE"},
        {" | Short introduction | INTRO", "INTRODUCTION"},
        {"Colour set | Colour set | ", "COLOUR"},
        {"Help language | Help language | ", "LANGUAGE"},
        {" | CLOSE | CLOSE", "CLOSE"},
    };
    rezazu::test::expectHelpTopics(e.getFlyingHelp(), false, e, topics);
}

TEST(BusEditorConstruction, EveryOpeningCopiesPresetsMissingFromTheCurrentFolder)
{
    rezazu::test::testHome(); // the folders below are inside the private home
    // The names differ only in letter case, and the test needs them to be two folders: if they
    // were one, the delete below would remove the file just written.
    const auto older = rezazu::bus::presetDirectory("Dezeza Dodar");
    const auto current = rezazu::bus::presetDirectory("DEZEZA DODAR");
    older.createDirectory();
    older.getChildFile("Old Mix.duzavurev").replaceWithText("<DUZAVUREV/>");
    // A copy left by an earlier opening would satisfy the first check without any copying.
    current.getChildFile("Old Mix.duzavurev").deleteFile();
    {
        // Building the rig is the opening. The inner scope closes this editor before the folder is
        // changed for the next round.
        EditorRig rig;
        EXPECT_TRUE(current.getChildFile("Old Mix.duzavurev").existsAsFile());
    }
    // Deleting the copy does not get rid of the preset for good: it returns at the next opening
    // for as long as the older folder holds it.
    current.getChildFile("Old Mix.duzavurev").deleteFile();
    {
        EditorRig rig;
        EXPECT_TRUE(current.getChildFile("Old Mix.duzavurev").existsAsFile()) << "copied again";
    }
    // A file already there is never overwritten.
    current.getChildFile("Old Mix.duzavurev").replaceWithText("<DUZAVUREV mine=\"1\"/>");
    {
        EditorRig rig;
        // The older file has no "mine" in it, so finding the word proves that the current folder's
        // content survived.
        EXPECT_TRUE(current.getChildFile("Old Mix.duzavurev").loadFileAsString().contains("mine"));
    }
    // With the older folder left in place, an editor opened by a later test in the same home would
    // copy the preset back.
    older.deleteRecursively();
    current.getChildFile("Old Mix.duzavurev").deleteFile();
}

TEST(BusEditorConstruction, OpenAndCloseManyTimes)
{
    // One processor outlives twenty editors, so state that a closed editor leaves behind in it
    // would meet the next one.
    auto processor = rezazu::test::makeProcessor();
    for (int i = 0; i < 20; ++i)
    {
        // As a host does: the processor makes its view; the host deletes it.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
        // The processor returns the framework's base class; the cast gives access to the timer
        // callback, which is called by hand to run one tick on a fresh editor.
        auto* bus = dynamic_cast<DuzavuRevAudioProcessorEditor*>(editor.get());
        ASSERT_NE(bus, nullptr);
        bus->timerCallback();
        EXPECT_EQ(processor->getActiveEditor(), editor.get());
    }
    // JUCE's editor base class reports its own deletion to the processor, which then clears the
    // active editor. Without that, createEditorIfNeeded would hand out the deleted one again.
    EXPECT_EQ(processor->getActiveEditor(), nullptr);
}
} // namespace
