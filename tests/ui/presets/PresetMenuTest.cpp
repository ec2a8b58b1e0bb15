#include "PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace rezazu::test;
using rezazu::VizeziPresetIdentity;
using rezazu::VizeziPresetMenu;

namespace
{
/** Every item of a menu, submenus flattened with their titles as paths. */
struct MenuRow
{
    juce::String path;
    int id = 0;
    bool ticked = false, enabled = false, separator = false, submenu = false;
};

void flatten(const juce::PopupMenu& menu, const juce::String& prefix, std::vector<MenuRow>& rows)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuRow row{prefix + item.text, item.itemID,      item.isTicked,
                    item.isEnabled,     item.isSeparator, item.subMenu != nullptr};
        rows.push_back(row);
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

juce::StringArray ticked(const juce::PopupMenu& menu)
{
    juce::StringArray out;
    for (const auto& row : rowsOf(menu))
        if (row.ticked)
            out.add(row.path);
    return out;
}
} // namespace

TEST_F(BusPresetMenu, WithoutUserPresetsTheMenuIsFactoryAndSaveOnly)
{
    const auto rows = rowsOf(menu());
    ASSERT_EQ(rows.size(), 1u + 1u + 13u + 1u + 1u);
    EXPECT_EQ(rows[0].path, "Init BUS");
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_TRUE(rows[0].ticked);
    EXPECT_EQ(rows[1].path, "DEMO - Explore the System");
    EXPECT_TRUE(rows[1].submenu);
    for (int i = 1; i < 14; ++i)
    {
        EXPECT_EQ(rows[(size_t) i + 1].path,
                  "DEMO - Explore the System / " + juce::String(rezazu::bus::factoryPresets[(size_t) i].name));
        EXPECT_EQ(rows[(size_t) i + 1].id, i + 1);
        EXPECT_FALSE(rows[(size_t) i + 1].ticked);
    }
    EXPECT_TRUE(rows[15].separator);
    EXPECT_EQ(rows[16].path, "SAVE CURRENT AS...");
    EXPECT_EQ(rows[16].id, 900);
    EXPECT_FALSE(rows[16].ticked);
}

TEST_F(BusPresetMenu, FactoryRowMovesTheTick)
{
    EXPECT_EQ(ticked(menu()), juce::StringArray("Init BUS"));
    auto handler = VizeziPresetMenu::resultHandler(editor, button, target(), {}, nullptr, {});
    handler(9); // row 8
    EXPECT_EQ(ticked(menu()), juce::StringArray("DEMO - Explore the System / 08 - Deep Breathe"));
    EXPECT_FLOAT_EQ(getParameter(*processor, "breathe"), 2.0f);
}
