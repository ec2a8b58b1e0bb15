// The preset menu of the BUS on real files: its items and ids, the tick
// after every kind of action, factory rows, loading and deleting the very
// file that was listed, the delete question, failures, and a vanished
// editor.
#include "PresetTestSupport.h"

using namespace rezazu::test;
using rezazu::VizeziPresetIdentity;
using rezazu::VizeziPresetMenu;

namespace
{
/** Every item of a menu, submenus flattened with their titles as paths. */
struct MenuRow
{
    // Titles of the enclosing submenus joined with " / ", then the item's own text. A separator
    // has a row as well, so row indexes in the tests count it.
    juce::String path;
    int id = 0;
    bool ticked = false, enabled = false, separator = false, submenu = false;
};

// Goes depth first: an item that opens a submenu gets its own row, and its children follow
// directly after it, before the next item of the outer menu.
void flatten(const juce::PopupMenu& menu, const juce::String& prefix, std::vector<MenuRow>& rows)
{
    // The iterator stays on one level here. The recursion is done by hand because the children's
    // paths need the title of their parent.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back({prefix + item.text, item.itemID, item.isTicked, item.isEnabled, item.isSeparator,
                        item.subMenu != nullptr});
        if (item.subMenu != nullptr)
            flatten(*item.subMenu, prefix + item.text + " / ", rows);
    }
}

std::vector<MenuRow> rowsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    flatten(menu, {}, rows);
    return rows;
}

// Paths of the ticked rows in menu order. Comparing the whole list catches a second tick as well
// as a wrong one, and an empty list means that nothing is ticked.
juce::StringArray ticked(const juce::PopupMenu& menu)
{
    juce::StringArray out;
    for (const auto& row : rowsOf(menu))
        if (row.ticked)
            out.add(row.path);
    return out;
}

// Ends with the same " / " that flatten puts between titles, so adding a preset name gives the
// full path of a row in the factory submenu.
const juce::String demo{"DEMO - Explore the System / "};
} // namespace

TEST_F(BusPresetMenu, WithoutUserPresetsTheMenuIsFactoryAndSaveOnly)
{
    const auto rows = rowsOf(menu());
    // The first factory row, the submenu title, its 13 children, the separator and the save row:
    // 17 rows in all.
    ASSERT_EQ(rows.size(), 1u + 1u + 13u + 1u + 1u);
    EXPECT_EQ(rows[0].path, "Init BUS");
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_TRUE(rows[0].ticked && rows[0].enabled);
    EXPECT_EQ(rows[1].path, "DEMO - Explore the System");
    EXPECT_TRUE(rows[1].submenu);
    // Factory preset 0 is the top-level row, so the submenu begins with preset 1. The submenu
    // title takes a row of its own, which puts preset i at row i + 1; its id is i + 1 too, as ids
    // count from 1. Preset 13 is thus row 14 with id 14.
    for (int i = 1; i < 14; ++i)
    {
        const auto& row = rows[(size_t) i + 1];
        EXPECT_EQ(row.path, demo + rezazu::bus::factoryPresets[(size_t) i].name);
        EXPECT_EQ(row.id, i + 1);
        EXPECT_TRUE(row.enabled);
        EXPECT_FALSE(row.ticked);
    }
    EXPECT_TRUE(rows[15].separator);
    EXPECT_EQ(rows[16].path, "SAVE CURRENT AS...");
    EXPECT_EQ(rows[16].id, 900);
    EXPECT_TRUE(rows[16].enabled);
    EXPECT_FALSE(rows[16].ticked);
}

TEST_F(BusPresetMenu, UserPresetsAreListedSortedIgnoringCaseWithLoadAndDeleteIds)
{
    for (const char* name : {"beta", "Alpha", "gamma"})
        writePreset(name, 1.0f);
    // An interrupted save's temporary file is no preset.
    ASSERT_TRUE(exactFile(folder, ".preset-save-00000000000000ff.tmp").replaceWithText("<DUZAVUREV/>"));

    const auto rows = rowsOf(menu());
    std::vector<std::pair<juce::String, int>> users;
    for (const auto& row : rows)
        if (row.path.startsWith("LOAD USER /") || row.path.startsWith("DELETE USER /"))
            users.emplace_back(row.path, row.id);
    // Load ids start at 10000 in list order, and delete ids carry on after the last load id. With
    // three presets, beta is entry 1: it loads with 10000 + 1 and is deleted with 10000 + 3 + 1.
    // Delete ids therefore shift whenever the number of presets changes.
    const std::vector<std::pair<juce::String, int>> expected = {
        {"LOAD USER / Alpha", 10000},   {"LOAD USER / beta", 10001},   {"LOAD USER / gamma", 10002},
        {"DELETE USER / Alpha", 10003}, {"DELETE USER / beta", 10004}, {"DELETE USER / gamma", 10005},
    };
    EXPECT_EQ(users, expected);

    // Order of the main menu: first row, demo, separator, LOAD, DELETE, SAVE.
    juce::StringArray top;
    // Kept in a variable because the iterator refers to the menu while the loop runs; a temporary
    // would already be destroyed.
    const auto opened = menu();
    for (juce::PopupMenu::MenuItemIterator it(opened); it.next();)
        top.add(it.getItem().isSeparator ? "-" : it.getItem().text);
    EXPECT_EQ(top, juce::StringArray({"Init BUS", "DEMO - Explore the System", "-", "LOAD USER", "DELETE USER",
                                      "SAVE CURRENT AS..."}));
}

TEST_F(BusPresetMenu, TheTickFollowsApplyLoadSaveAndDelete)
{
    writePreset("Alpha", 33.0f);
    struct Step
    {
        const char* what;
        // Works on the processor and folder as the earlier steps left them, so the order of the
        // table matters: Mix has to be saved before it can be deleted, and Alpha must be current
        // when Mix goes.
        std::function<void()> act;
        juce::StringArray expectedTicks;
    };
    const Step steps[] = {
        {"fresh instance", [] {}, {"Init BUS"}},
        {"apply 08 - Deep Breathe", [&] { pick(9); }, {demo + "08 - Deep Breathe"}},
        {"save Mix", [&] { saveAs("Mix"); }, {"LOAD USER / Mix"}},
        {"load Alpha", [&] { pick(loadId("Alpha")); }, {"LOAD USER / Alpha"}},
        {"delete Mix, another preset",
         [&]
         {
             // The pick only raises the question; the file goes when reply(1) gives the answer of
             // the first button.
             pick(deleteId("Mix"));
             alerts.reply(1);
         },
         {"LOAD USER / Alpha"}},
        {"delete Alpha, the current preset",
         [&]
         {
             pick(deleteId("Alpha"));
             alerts.reply(1);
         },
         {}},
        {"apply Init BUS", [&] { pick(1); }, {"Init BUS"}},
    };
    for (const auto& step : steps)
    {
        step.act();
        // menu() lists the folder and builds the items again, so the tick is read from the state
        // after the step and not from an earlier menu.
        EXPECT_EQ(ticked(menu()), step.expectedTicks) << step.what;
    }
    EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.joinIntoString(" | ");
}

TEST_F(BusPresetMenu, DeletingTheCurrentPresetClearsOnlyItsIdentity)
{
    writePreset("Current", 44.0f);
    pick(loadId("Current"));
    ASSERT_FLOAT_EQ(getParameter(*processor, "drive"), 44.0f);

    // Created after the load, so that its counters hold only what the deletion tells the host.
    HostEar host(*processor);
    pick(deleteId("Current"));
    EXPECT_EQ(alerts.askedTitle, "Delete user preset?");
    EXPECT_EQ(alerts.askedMessage, "Current");
    EXPECT_EQ(alerts.askedButtons, juce::StringArray({"Delete", "Cancel"}));
    EXPECT_EQ(alerts.askedOver, editor.get());
    EXPECT_TRUE(exactFile(folder, "Current.duzavurev").existsAsFile()) << "nothing before the answer";
    alerts.reply(1);

    EXPECT_FALSE(exactFile(folder, "Current.duzavurev").exists());
    // The identity is emptied while drive stays at 44: deleting the file leaves the sound alone.
    // The host hears of one state change and of no parameter change.
    EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "", ""));
    EXPECT_FLOAT_EQ(getParameter(*processor, "drive"), 44.0f);
    EXPECT_EQ(host.stateAnnouncements, 1);
    EXPECT_EQ(host.valueChanges, 0);
}

TEST_F(BusPresetMenu, CancelOrAVanishedEditorDeletesNothing)
{
    writePreset("Keep", 1.0f);
    pick(deleteId("Keep"));
    alerts.reply(0); // Cancel, or the box closed
    EXPECT_TRUE(exactFile(folder, "Keep.duzavurev").existsAsFile());

    pick(deleteId("Keep"));
    // The pending answer is held by the recorded alerts and not by the editor, so it can still
    // arrive afterwards. The handler then has to notice that its owner is gone.
    editor.reset(); // the host closes the editor while the question is open
    alerts.reply(1);
    EXPECT_TRUE(exactFile(folder, "Keep.duzavurev").existsAsFile());
    EXPECT_TRUE(alerts.messages.isEmpty());
}

TEST_F(BusPresetMenu, ThePickedItemDoesNothingOnceTheEditorOrButtonIsGone)
{
    writePreset("Alpha", 77.0f);
    const auto before = processor->parameters.state.toXmlString();
    auto handler = VizeziPresetMenu::resultHandler(*editor, button, target(), users(), nullptr, alerts.alerts());
    // Each handler stands for one opening of the menu. Both are made while the editor lives, since
    // they take it by reference, and are called after it is gone.
    auto deleteHandler = VizeziPresetMenu::resultHandler(*editor, button, target(), users(), nullptr, alerts.alerts());
    editor.reset();
    handler(9);
    handler(VizeziPresetMenu::firstUserId);
    // Alpha is the one user preset, so firstUserId loads it and firstUserId + 1 is its delete id.
    deleteHandler(VizeziPresetMenu::firstUserId + 1);
    EXPECT_EQ(processor->parameters.state.toXmlString(), before);
    EXPECT_TRUE(alerts.askedTitle.isEmpty());
    EXPECT_TRUE(exactFile(folder, "Alpha.duzavurev").existsAsFile());
}

TEST_F(BusPresetMenu, ButtonIsOffAfterEveryResultAndOtherIdsDoNothing)
{
    writePreset("Alpha", 1.0f);
    int saveRequests = 0;
    const auto before = processor->parameters.state.toXmlString();
    // Values beside the ones in use: factory ids end at 14, saving is 900, and the single user
    // preset has 10000 for load and 10001 for delete. 0 is what a JUCE menu returns when it is
    // dismissed.
    for (const int id : {0, -1, 15, 899, 901, 9999, 10002, 20000})
    {
        pick(id, [&] { ++saveRequests; });
        // pick() switches the button on before it calls the handler, so finding it off shows that
        // the handler reset it, even for an id that means nothing.
        EXPECT_FALSE(button.getToggleState()) << id;
    }
    EXPECT_EQ(saveRequests, 0);
    EXPECT_EQ(processor->parameters.state.toXmlString(), before);
    EXPECT_TRUE(alerts.askedTitle.isEmpty());

    pick(VizeziPresetMenu::saveCurrentId, [&] { ++saveRequests; });
    EXPECT_EQ(saveRequests, 1);
    EXPECT_FALSE(button.getToggleState());
    pick(VizeziPresetMenu::saveCurrentId); // no callback set: nothing
}

TEST_F(BusPresetMenu, FactoryRowsSetTheirParametersInHostGesturesAndNothingElse)
{
    // These four are no part of a factory row. They get known values first, so that the loop can
    // show that every row leaves them as they were.
    setParameter(*processor, "mixlink", 0.0f);
    setParameter(*processor, "meterview", 1.0f);
    setParameter(*processor, "realtimeQuality", 0.0f);
    setParameter(*processor, "bounceQuality", 1.0f);
    const char* untouched[] = {"mixlink", "meterview", "realtimeQuality", "bounceQuality"};
    std::map<juce::String, float> kept;
    for (const auto* id : untouched)
        kept[id] = getParameter(*processor, id);

    for (size_t r = 0; r < rezazu::bus::factoryPresets.size(); ++r)
    {
        const auto& row = rezazu::bus::factoryPresets[r];
        // Switched on again for each row; otherwise the rows after the first would find it at 0
        // already and prove nothing. The ear is created after it, so this change is not counted.
        setParameter(*processor, "gainmatch", 1.0f); // a measurement running
        HostEar host(*processor);
        pick((int) r + 1);

        const std::pair<const char*, float> values[] = {
            {"drive", row.drive},
            {"load", row.load},
            {"iron", row.iron},
            {"glue", row.glue},
            {"output", row.output},
            {"character", row.character},
            {"sweetamount", row.sweetamount},
            {"breathe", (float) row.breathe},
            {"alive", row.alive},
            {"sweet", row.sweet},
            {"gainmatch", 0.0f},
            {"predrive", row.predrive},
            {"aliveamount", row.aliveamount},
            {"busaliveamount", row.busaliveamount},
        };
        for (const auto& [id, value] : values)
            EXPECT_FLOAT_EQ(getParameter(*processor, id), value) << row.name << " " << id;
        for (const auto* id : untouched)
            EXPECT_FLOAT_EQ(getParameter(*processor, id), kept[id]) << row.name << " " << id;
        // One begin and one end for each of the 14 entries in the table above, whichever row is
        // applied.
        EXPECT_EQ(host.gestureBegins, 14) << row.name;
        EXPECT_EQ(host.gestureEnds, 14) << row.name;
        EXPECT_GE(host.stateAnnouncements, 1) << row.name;
        EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "factory", row.name));
    }
}

TEST_F(BusPresetMenu, LoadAndDeleteActOnTheFileThatWasListed)
{
    // A file whose name is not in sanitised form, beside the file its
    // sanitised name gives.
    writePreset("Vocal:Bus", 21.0f);
    writePreset("Vocal-Bus", 42.0f);
    // Both names are listed as they stand on disk, with "-" sorting before ":".
    ASSERT_EQ(users().names, juce::StringArray({"Vocal-Bus", "Vocal:Bus"}));

    pick(loadId("Vocal:Bus"));
    EXPECT_FLOAT_EQ(getParameter(*processor, "drive"), 21.0f);
    EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "user", "Vocal:Bus"));

    // The menu opens; then the listed file goes (another instance deleted it).
    auto handler = VizeziPresetMenu::resultHandler(*editor, button, target(), users(), nullptr, alerts.alerts());
    auto secondOpening = VizeziPresetMenu::resultHandler(*editor, button, target(), users(), nullptr, alerts.alerts());
    // Read before the file is deleted, because loadId and deleteId list the folder anew and would
    // return 0 for a missing name. As entry 1 of 2, the preset has load id 10001 and delete id
    // 10003.
    const int listedLoad = loadId("Vocal:Bus"), listedDelete = deleteId("Vocal:Bus");
    ASSERT_TRUE(exactFile(folder, "Vocal:Bus.duzavurev").deleteFile());

    handler(listedLoad);
    // 21 is the value from the earlier load; 42 would mean that the file with the sanitised name
    // had been opened instead.
    EXPECT_FLOAT_EQ(getParameter(*processor, "drive"), 21.0f) << "the other preset must not load";
    secondOpening(listedDelete);
    alerts.reply(1);
    EXPECT_TRUE(exactFile(folder, "Vocal-Bus.duzavurev").existsAsFile()) << "the other preset must stay";
    EXPECT_EQ(alerts.titles, juce::StringArray({"Preset action failed", "Preset action failed"}));
    EXPECT_EQ(alerts.messages, juce::StringArray({"The selected preset is missing or damaged.",
                                                  "The selected preset could not be deleted."}));
}

TEST_F(BusPresetMenu, FailedLoadsKeepTheStateAndSayWhy)
{
    writePreset("Gone", 1.0f);
    folder.createDirectory();
    ASSERT_TRUE(exactFile(folder, "Text.duzavurev").replaceWithText("not xml at all"));
    ASSERT_TRUE(exactFile(folder, "Pre.duzavurev")
                    .replaceWithText("<ROZURAZUR><PARAM id=\"drive\" value=\"99\"/></ROZURAZUR>"));
    // Root tags are compared with their case, so the lower-case form of the right tag is refused
    // just like a foreign one.
    ASSERT_TRUE(exactFile(folder, "Lower.duzavurev")
                    .replaceWithText("<duzavurev><PARAM id=\"drive\" value=\"99\"/></duzavurev>"));
    // Taken while Gone still exists, so its entry outlives the file and can be picked below.
    const auto listed = users();
    exactFile(folder, "Gone.duzavurev").deleteFile();

    const std::pair<const char*, const char*> cases[] = {
        {"Gone", "The selected preset is missing or damaged."},
        {"Text", "The selected preset is missing or damaged."},
        {"Pre", "The selected file is not a RARUVE VED preset."},
        {"Lower", "The selected file is not a RARUVE VED preset."},
    };
    const auto before = processor->parameters.state.toXmlString();
    for (const auto& [name, message] : cases)
    {
        alerts.messages.clear();
        // The id comes from the kept list and not from loadId, which would no longer find Gone.
        // Sorted, the list is Gone, Lower, Pre, Text, so Pre is picked with firstUserId + 2.
        VizeziPresetMenu::resultHandler(*editor, button, target(), listed, nullptr,
                                        alerts.alerts())(VizeziPresetMenu::firstUserId + listed.names.indexOf(name));
        EXPECT_EQ(alerts.messages, juce::StringArray(message)) << name;
        EXPECT_EQ(processor->parameters.state.toXmlString(), before) << name;
    }
    // Titles are not cleared between the cases, so entry 0 belongs to the first one, Gone.
    EXPECT_EQ(alerts.titles[0], "Preset action failed");
}
