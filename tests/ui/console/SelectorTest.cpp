// The console selector against a real console: BUS worker processes announce
// consoles in the directory of a private region folder, and the selector of
// an instance in this process lists them.

#include "ui/console/Selector.h"
#include "ConsoleUiSupport.h"
#include "console/Directory.h"

#include <gtest/gtest.h>

namespace
{
using namespace rezazu::test;
using rezazu::console::Selector;

// Lists consoles in a selector fed by worker processes and by connections of this process, which
// share one private region folder. A test changes who is in the directory, calls sync() and
// compares the list as "id:text" strings, so that order, item ids and labels are checked together.
// A pick runs the callback given to makeSelector(), which notes the console id and selects it on
// the connection; the tests then read consoleId and the selected item. A killed worker has to be
// reaped before the sync that should miss it.
struct SelectorFixture : ::testing::Test
{
    // Built before the test body and destroyed after its locals, so the folder exists when the
    // first worker gets its path and is still there when the last connection goes.
    TempRegionFolder folder{TempRegionFolder::folderMadeNow};
    GuardReset guards;
    // Console ids in the order the callback received them; empty means that no pick has been
    // handled yet.
    std::vector<unsigned long long> reported;

    std::unique_ptr<Selector> makeSelector(rezazu::console::Connection& connection, bool allowNew)
    {
        // The callback keeps a reference to the connection, so the connection must outlive the
        // selector: declare it first in a test.
        return std::make_unique<Selector>(connection, allowNew,
                                          [this, &connection](unsigned long long id)
                                          {
                                              reported.push_back(id);
                                              connection.select(id);
                                          });
    }

    /** The items as "id:text" in list order. */
    static std::vector<std::string> items(const Selector& selector)
    {
        std::vector<std::string> out;
        // Position and item id are separate: "10:Drums / Console 30" may stand third in the list
        // and still have id 10.
        for (int i = 0; i < selector.getNumItems(); ++i)
            out.push_back(std::to_string(selector.getItemId(i)) + ":" + selector.getItemText(i).toStdString());
        return out;
    }

    /** Frees the directory slots of killed workers now, as any instance's
        maintenance thread would within 200 ms. */
    static void reapDeadWorkers() { rezazu::console::Directory(false, 0).reapDeadProcesses(); }
};

TEST_F(SelectorFixture, ConsolesAreListedByIdWhileTheirItemIdsKeepTheirFirstAppearance)
{
    // Console 0 stands for "not connected", so this PRE adds no console of its own to the list.
    auto pre = makePre("Vocal", 0, 0);
    auto selector = makeSelector(*pre, false);
    EXPECT_EQ(items(*selector), (std::vector<std::string>{"1:Not connected - select console"}));
    EXPECT_EQ(selector->getSelectedId(), 1);

    // Slot order 0x30, 0xF0..10, 0x10; the top bit makes the second the
    // largest only as an unsigned number.
    auto third = startBus(folder, "Drums", 0x30);
    // Gives 0x30 the first console item id, 10, while it is alone. The other two arrive together
    // before the next sync, which numbers them by ascending console: 0x10 gets 11 and
    // 0xF000000000000010 gets 12, although the latter started first.
    selector->sync();
    auto high = startBus(folder, "Strings", 0xF000000000000010ull);
    auto first = startBus(folder, "Mix Bus", 0x10);
    selector->sync();
    // A label carries at most the last four hex digits of the console: 0xF000000000000010 ends in
    // 0010, while 0x10 is written as 10.
    EXPECT_EQ(items(*selector), (std::vector<std::string>{"1:Not connected - select console", "11:Mix Bus / Console 10",
                                                          "10:Drums / Console 30", "12:Strings / Console 0010"}));
    EXPECT_EQ(selector->getSelectedId(), 1) << "not connected";

    // A console that drops out and returns keeps its item id.
    third.process->kill();
    // A killed worker cannot leave the directory itself, so its slot is freed here before the
    // sync.
    reapDeadWorkers();
    selector->sync();
    EXPECT_EQ(items(*selector), (std::vector<std::string>{"1:Not connected - select console", "11:Mix Bus / Console 10",
                                                          "12:Strings / Console 0010"}));
    // Another process and another BUS name, but the same console: 0x30 gets item id 10 back, so
    // the id belongs to the console.
    auto again = startBus(folder, "Drums again", 0x30);
    selector->sync();
    EXPECT_EQ(items(*selector), (std::vector<std::string>{"1:Not connected - select console", "11:Mix Bus / Console 10",
                                                          "10:Drums again / Console 30", "12:Strings / Console 0010"}));

    // Picking a console reports its id; the rebuild selects it.
    selector->setSelectedId(10, juce::sendNotificationSync);
    // The synchronous notification has already run the callback. Item id 10 is translated to
    // console 0x30 on the way, not passed on as it is.
    EXPECT_EQ(reported, (std::vector<unsigned long long>{0x30}));
    EXPECT_EQ(pre->consoleId.load(), 0x30u);
    EXPECT_EQ(selector->getSelectedId(), 10);

    // Item 1 reports console 0.
    selector->setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(reported.back(), 0u);
    EXPECT_EQ(pre->consoleId.load(), 0u);
    EXPECT_EQ(selector->getSelectedId(), 1);
}

TEST_F(SelectorFixture, TwoLiveBusesOfOneConsoleGiveOneMarkedItem)
{
    auto a = startBus(folder, "Mix Bus", 0xBEEF01);
    // Joins second, so the shared item carries the name of the first BUS, and the "!" tells that
    // there is another.
    auto b = startBus(folder, "Second Bus", 0xBEEF01);
    auto pre = makePre("Vocal", 0, 0);
    auto selector = makeSelector(*pre, false);
    EXPECT_EQ(items(*selector),
              (std::vector<std::string>{"1:Not connected - select console", "10:Mix Bus / Console EF01 !"}));

    b.process->kill();
    reapDeadWorkers();
    selector->sync();
    EXPECT_EQ(items(*selector),
              (std::vector<std::string>{"1:Not connected - select console", "10:Mix Bus / Console EF01"}));
}

TEST_F(SelectorFixture, TheOwnConsoleIsListedAndSelectedWithoutAnyBus)
{
    auto pre = makePre("Vocal", 0x1234ABCD5678EF90ull, 0);
    auto selector = makeSelector(*pre, false);
    // No BUS announces this console. The entry comes from the PRE's own connection, and without a
    // BUS name the label is just the last four digits, EF90.
    EXPECT_EQ(items(*selector), (std::vector<std::string>{"1:Not connected - select console", "10:Console EF90"}));
    EXPECT_EQ(selector->getSelectedId(), 10);
}

TEST_F(SelectorFixture, OnlyTheBusOffersANewSeparateConsole)
{
    auto pre = makePre("Vocal", 0, 0);
    auto preSelector = makeSelector(*pre, false);
    // With allowNew false, item id 2 must be absent from the list.
    for (int i = 0; i < preSelector->getNumItems(); ++i)
        EXPECT_NE(preSelector->getItemId(i), 2);

    auto bus = makeBus("Mix Bus", 0x55);
    auto busSelector = makeSelector(*bus, true);
    EXPECT_EQ(items(*busSelector), (std::vector<std::string>{"1:Not connected - select console",
                                                             "2:New separate console", "10:Mix Bus / Console 55"}));

    busSelector->setSelectedId(2, juce::sendNotificationSync);
    // Picking item 2 again counts as a change only because the first pick moved the selection on
    // to the new console's item; a combo box sends nothing when its selection stays the same.
    busSelector->setSelectedId(2, juce::sendNotificationSync);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_NE(reported[0], reported[1]);
    EXPECT_NE(reported[0], 0u);
    EXPECT_NE(reported[1], 0u);
    EXPECT_EQ(bus->consoleId.load(), reported[1]);
    EXPECT_EQ(busSelector->getItemText(busSelector->indexOfItemId(busSelector->getSelectedId())),
              "Mix Bus / " + rezazu::console::Connection::label(reported[1]))
        << "the rebuild selects the console the connection holds";
    // 0 is replaced by 1 because console 0 means "not connected"; the largest 64-bit value passes
    // through unchanged.
    EXPECT_EQ(Selector::newConsoleId(0), 1u);
    EXPECT_EQ(Selector::newConsoleId(0xFFFFFFFFFFFFFFFFull), 0xFFFFFFFFFFFFFFFFull);
}

TEST_F(SelectorFixture, TheItemsAreRebuiltOnlyWhenTheFingerprintChanges)
{
    auto bus = makeBus("Mix Bus", 0x77);
    auto pre = makePre("Vocal", 0, 0);
    auto selector = makeSelector(*pre, false);
    // The constructor has already filled the list, so the count is compared with this value and
    // not with zero.
    const int built = selector->getRebuildCount();
    for (int i = 0; i < 5; ++i)
        selector->sync();
    EXPECT_EQ(selector->getRebuildCount(), built) << "nothing changed";

    struct Change
    {
        const char* what;
        std::function<void()> make;
        const char* expected;
    };
    // Lives outside the table because the second row creates this BUS and the third destroys it.
    // The rows build on each other and must stay in this order.
    std::unique_ptr<rezazu::console::Connection> second;
    const Change changes[] = {
        {"the BUS's name",
         [&]
         {
             bus->setName("Main Bus");
             bus->maintenance();
         },
         "10:Main Bus / Console 77"},
        {"a duplicate BUS", [&] { second = makeBus("Other", 0x77); }, "10:Main Bus / Console 77 !"},
        {"the duplicate gone", [&] { second.reset(); }, "10:Main Bus / Console 77"},
        {"the own console", [&] { pre->select(0x77); }, "10:Main Bus / Console 77"},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        const int before = selector->getRebuildCount();
        change.make();
        selector->sync();
        EXPECT_EQ(selector->getRebuildCount(), before + 1);
        EXPECT_EQ(items(*selector).back(), change.expected);
        // A sync with nothing new shows that the rebuild also stored the new fingerprint;
        // otherwise every further sync would rebuild.
        selector->sync();
        EXPECT_EQ(selector->getRebuildCount(), before + 1);
    }
    // The last change leaves the item's text as it was and moves only the selection, from 1 to 10,
    // yet it needs a rebuild too.
    EXPECT_EQ(selector->getSelectedId(), 10);
}

TEST_F(SelectorFixture, ASyncBetweenThePickAndItsHandlerLeavesThePickInPlace)
{
    auto bus = makeBus("Mix Bus", 0x99);
    auto pre = makePre("Vocal", 0, 0);
    auto selector = makeSelector(*pre, false);
    ASSERT_EQ(selector->getSelectedId(), 1);

    selector->setSelectedId(10, juce::sendNotificationAsync); // the user's pick
    auto other = makeBus("Other", 0x11);                      // the directory moves meanwhile
    // The callback has not run, so the connection still holds console 0. A sync that took the
    // selection from it would go back to item 1 and lose the pick.
    selector->sync();
    EXPECT_EQ(selector->getSelectedId(), 10);
    EXPECT_TRUE(reported.empty());

    drainMessages(); // the change handler
    EXPECT_EQ(reported, (std::vector<unsigned long long>{0x99}));
    EXPECT_EQ(selector->getSelectedId(), 10);
    // 0x11 now sorts in front of 0x99, but item id 10 still means 0x99.
    EXPECT_EQ(selector->getItemText(selector->indexOfItemId(selector->getSelectedId())), "Mix Bus / Console 99");
}

TEST_F(SelectorFixture, NamesAndLookFollowTheKit)
{
    auto pre = makePre("Vocal", 0, 0);
    auto selector = makeSelector(*pre, false);
    EXPECT_EQ(selector->getName(), "Console group");
    EXPECT_EQ(selector->getTitle(), "Console group");
    EXPECT_TRUE(selector->getTooltip().startsWith("Choose a console, or connect several PREs"));
    EXPECT_EQ(selector->findColour(juce::ComboBox::textColourId), juce::Colour(0xffeeb770));

    selector->setSize(246, 36);
    const auto image = selector->createComponentSnapshot(selector->getLocalBounds(), true, 1.0f);
    // Alpha is forced to opaque, so only the colour components are compared.
    EXPECT_EQ(image.getPixelAt(120, 4).withAlpha((juce::uint8) 255), juce::Colour(0xff07131d)) << "box";
    EXPECT_EQ(image.getPixelAt(0, 18).getRed(), juce::Colour(0xffb87746).getRed()) << "copper outline";
    EXPECT_EQ(image.getPixelAt(246 - 14, 17), juce::Colour(0xffeeb770)) << "arrow";
    // Counts pixels with red above 0x40. The box itself has red 0x07 and does not count, and the
    // area ends at x = 188, well before the arrow at 232.
    int text = 0;
    for (int y = 6; y < 30; ++y)
        for (int x = 8; x < 188; ++x)
            text += image.getPixelAt(x, y).getRed() > 0x40 ? 1 : 0;
    EXPECT_GT(text, 50) << "the item text is drawn";
    EXPECT_FLOAT_EQ(selector->getLookAndFeel().getComboBoxFont(*selector).getHeight(), 14.0f);
}
} // namespace
