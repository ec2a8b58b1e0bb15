// Gallery pages of the preset menu and the save dialog: the menu's items
// with their ids and ticks (fresh, and with user presets after one was
// loaded), the menu opened under the PRESET switch, and the save dialog over
// the editor at the three interface sizes (and once for the PRE). The menus
// are the kit's own, built for the BUS's factory table; the dialog is the
// real one, a desktop window, so its pages need a display.
#include "EditorStandIn.h"
#include "GalleryStyle.h"
#include "PictureBook.h"

#include <bus/common/VizeziPresetIdentity.h>
#include <bus/processor/FactoryPresets.h>
#include <bus/processor/PresetManager.h>
#include <presets/PresetMenu.h>
#include <presets/SavePresetDialog.h>

namespace rezazu::pictures
{
namespace
{
using ui::TextRole;

const juce::Colour idColour = hardware::cyan.withAlpha(0.8f);

/** The BUS's side of the menu over a stand-in parameter tree, with a preset
    identity and a list of user presets that exist only in the picture. */
struct MenuScene
{
    // The kind and name go into the state as the preset it came from, which decides the tick. The
    // file entries run parallel to the names and are just paths put together here; nothing is read
    // from or written to disk.
    MenuScene(const juce::String& kind, const juce::String& name, const juce::StringArray& userNames)
    {
        VizeziPresetIdentity::set(tree.state.state, kind, name);
        users.names = userNames;
        for (const auto& n : userNames)
            users.files.add(DuzavuRevPresetManager::rules().folder().getChildFile(n + ".duzavurev"));
    }

    VizeziPresetMenu::Target target()
    {
        juce::StringArray names;
        for (const auto& row : bus::factoryPresets)
            names.add(juce::String::fromUTF8(row.name));
        // The factory names keep the order of the table, on which the item ids described on the
        // menu page depend.
        return {tree.processor, tree.state, DuzavuRevPresetManager::rules(), names, nullptr, nullptr};
    }

    juce::PopupMenu menu() { return VizeziPresetMenu::buildMenu(target(), users); }

    /** The submenu with this title. */
    juce::PopupMenu submenu(const juce::String& title)
    {
        // Kept in a variable because the iterator walks this menu and its items point into it. The
        // submenu is returned as a copy that outlives it; a title that does not match gives an
        // empty menu.
        const auto main = menu();
        for (juce::PopupMenu::MenuItemIterator it(main); it.next();)
            if (it.getItem().text == title && it.getItem().subMenu != nullptr)
                return *it.getItem().subMenu;
        return {};
    }

    BusParameterTree tree;
    VizeziPresetMenu::UserPresets users;
};

// Four names, already in order. "Mix Bus" is also the preset the scenes below mark as loaded, so
// renaming it here alone would leave the loaded name without an entry.
const juce::StringArray sampleUsers{"Alpha Master", "Drum Bus", "Mix Bus", "Vocal:Bus"};

/** A menu in a well, each item's id engraved at its right end. */
void paintMenuWell(juce::Graphics& g, EditorMenuLook& look, juce::Rectangle<float> area, const juce::String& caption,
                   const juce::PopupMenu& menu, int highlightedId)
{
    const auto well = paintWell(g, area, caption);
    // A menu taller than its well is cut off at the well's lower edge. The origin then moves to
    // the inner corner of the well, so the row rectangles from drawMenu can be used unchanged for
    // the ids.
    const int height = std::min((int) well.getHeight(), menuHeight(look, menu, (int) well.getWidth()));
    juce::Graphics::ScopedSaveState saved(g);
    g.setOrigin(well.getTopLeft().toInt());
    g.reduceClipRegion(0, 0, (int) well.getWidth(), height);
    const auto rows = drawMenu(g, look, menu, {0, 0, (int) well.getWidth(), height}, highlightedId);

    g.setFont(ui::font(TextRole::numeric, 11.0f, false));
    g.setColour(idColour);
    // Counts every item, those without an id too, to stay in step with the rows. Moving the
    // increment inside the condition would print ids on the wrong rows.
    size_t i = 0;
    // An id of 0 is not printed, since it cannot be chosen as a result: a dismissed menu returns
    // 0.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next(); ++i)
        if (it.getItem().itemID != 0 && i < rows.size())
            g.drawText(juce::String(it.getItem().itemID), rows[i].withTrimmedRight(8),
                       juce::Justification::centredRight, false);
}

void paintPresetMenus(juce::Graphics& g, juce::Rectangle<int> bounds)
{
    paintSheet(g, bounds, "PRESET MENU  \xc2\xb7  rezazu::VizeziPresetMenu  (BUS)");
    EditorMenuLook look;

    // Two states side by side: a factory preset with no user presets, and a user preset loaded
    // from the sample list. The submenus further on all come from the second.
    MenuScene fresh("factory", "Init BUS", {});
    MenuScene loaded("user", "Mix Bus", sampleUsers);

    // Each well as tall as its menu: caption 22, menu, inner margins 16.
    auto wellFor = [&](float x, float y, float w, const juce::PopupMenu& m)
    { return juce::Rectangle<float>(x, y, w, 38.0f + (float) menuHeight(look, m, (int) w)); };
    const float top = 60.0f, gap = 16.0f, w = 236.0f;
    float x = 22.0f;
    const auto freshMenu = fresh.menu(), loadedMenu = loaded.menu();
    // The wells stack by their real heights: the second starts 24 pixels below the bottom of the
    // first, so extra menu items push it down. checkMenus looks at fixed places and has to follow
    // such a change.
    const auto freshWell = wellFor(x, top, w, freshMenu);
    paintMenuWell(g, look, freshWell, "FRESH INSTANCE, NO USER PRESETS", freshMenu, 0);
    paintMenuWell(g, look, wellFor(x, freshWell.getBottom() + 24.0f, w, loadedMenu), "WITH USER PRESETS", loadedMenu,
                  0);
    x += w + gap;
    const auto demo = loaded.submenu(VizeziPresetMenu::demoTitle);
    const auto demoWell = wellFor(x, top, w + 30.0f, demo);
    // Id 9 is the highlighted row. Factory rows count from id 1 and DEMO from id 2, so 9 is DEMO
    // row 8.
    paintMenuWell(g, look, demoWell, "DEMO - Explore the System", demo, 9);
    x += w + 30.0f + gap;
    const auto load = loaded.submenu(VizeziPresetMenu::loadTitle);
    const auto loadWell = wellFor(x, top, w, load);
    paintMenuWell(g, look, loadWell, "LOAD USER  (\"Mix Bus\" loaded)", load, 0);
    const auto remove = loaded.submenu(VizeziPresetMenu::deleteTitle);
    // With four user presets, LOAD takes 10001 to 10004 and DELETE takes 10005 to 10008, so the
    // highlighted 10006 is the second name, "Drum Bus".
    paintMenuWell(g, look, wellFor(x, loadWell.getBottom() + 24.0f, w, remove), "DELETE USER  (asks first)", remove,
                  10006);

    // What the ids mean.
    const float notesX = x + w + gap;
    // The notes take the width that is left up to the right margin. The three columns end at 808
    // with their gap, so a page 1056 wide leaves 226 pixels.
    auto notes =
        paintWell(g, {notesX, top, (float) bounds.getRight() - 22.0f - notesX, demoWell.getHeight()}, "ITEM IDS");
    // Entries come in pairs, id then meaning, and the loop below steps by two and reads i + 1. An
    // odd number of entries would read past the end.
    const char* lines[] = {"1",
                           "first factory row",
                           "2 .. 14",
                           "DEMO rows 1 .. 13",
                           "10000 + k",
                           "LOAD user k",
                           "10000 + n + k",
                           "DELETE user k",
                           "900",
                           "SAVE CURRENT AS...",
                           "0",
                           "dismissed"};
    float y = notes.getY();
    for (size_t i = 0; i < std::size(lines); i += 2)
    {
        g.setFont(ui::font(TextRole::numeric, 13.0f, true));
        g.setColour(idColour);
        g.drawText(lines[i], juce::Rectangle<float>(notes.getX(), y, notes.getWidth(), 18.0f).toNearestInt(),
                   juce::Justification::centredLeft, false);
        g.setFont(ui::font(TextRole::body, 13.0f, false));
        g.setColour(hardware::ivory.withAlpha(0.85f));
        g.drawText(
            lines[i + 1],
            juce::Rectangle<float>(notes.getX() + 8.0f, y + 18.0f, notes.getWidth() - 8.0f, 18.0f).toNearestInt(),
            juce::Justification::centredLeft, true);
        y += 40.0f;
    }
    g.setFont(ui::font(TextRole::body, 12.5f, false));
    g.setColour(hardware::ivory.withAlpha(0.7f));
    g.drawFittedText("n user presets, sorted ignoring case; the tick marks the preset the live state came from.",
                     juce::Rectangle<float>(notes.getX(), y, notes.getWidth(), notes.getBottom() - y).toNearestInt(),
                     juce::Justification::topLeft, 4, 1.0f);
}

/** The menu as it drops from the PRESET switch of the compact BUS editor,
    with LOAD USER open beside it. */
class OpenMenuPage : public EditorStandIn
{
public:
    OpenMenuPage()
        : EditorStandIn(false, 0, "surface")
    {
        litHeaderSwitch = 1; // PRESET
    }

    // Painted after the children so the menus cover the editor's controls, as an open menu would.
    // Both menus are drawn by hand from the menu objects; no popup window is opened.
    void paintOverChildren(juce::Graphics& g) override
    {
        const auto main = scene.menu();
        const auto load = scene.submenu(VizeziPresetMenu::loadTitle);
        const auto preset = headerSwitch(1);
        const int width = 250;
        const juce::Rectangle<int> mainArea(preset.getX(), preset.getBottom() + 2, width,
                                            menuHeight(look, main, width));
        int loadTop = mainArea.getY();
        {
            // The scope ends before the submenu is drawn, which restores the origin and the clip.
            // The submenu area is in page coordinates and would otherwise be shifted and cut by
            // the main menu.
            juce::Graphics::ScopedSaveState saved(g);
            g.setOrigin(mainArea.getTopLeft());
            g.reduceClipRegion(mainArea.withZeroOrigin());
            const auto rows = drawMenu(g, look, main, mainArea.withZeroOrigin(), -1);
            // Highlight LOAD USER, whose submenu is open.
            size_t i = 0;
            for (juce::PopupMenu::MenuItemIterator it(main); it.next(); ++i)
                if (it.getItem().text == VizeziPresetMenu::loadTitle && i < rows.size())
                {
                    // drawMenu was given -1 and left every row plain, so this row is painted again
                    // as active, highlighted and with a submenu arrow. It is found by its text.
                    look.drawPopupMenuItem(g, rows[i], false, true, true, false, true, it.getItem().text, {}, nullptr,
                                           nullptr);
                    // Row positions are relative to the main menu, so they are added to its top. A
                    // row at 60 puts the submenu 56 pixels below the top of the main menu.
                    loadTop += rows[i].getY() - 4;
                }
        }
        // The submenu overlaps the main menu by 2 pixels, so no gap shows between them.
        const juce::Rectangle<int> loadArea(mainArea.getRight() - 2, loadTop, 200, menuHeight(look, load, 200));
        juce::Graphics::ScopedSaveState saved(g);
        g.setOrigin(loadArea.getTopLeft());
        g.reduceClipRegion(loadArea.withZeroOrigin());
        drawMenu(g, look, load, loadArea.withZeroOrigin(), 10001);
    }

private:
    MenuScene scene{"user", "Mix Bus", sampleUsers};
    EditorMenuLook look;
};

/** The save dialog over an editor of one size, as it opens: the default
    name selected, the PRESET switch lit. The dialog is scaled as the real
    one is on the desktop (owner width / 1056). */
class SaveDialogPage : public EditorStandIn
{
public:
    SaveDialogPage(bool isPre, int sizeIndex)
        : EditorStandIn(isPre, sizeIndex, isPre ? "surfacemain" : "surface")
    {
        litHeaderSwitch = 1; // PRESET
        // The page passes itself as the owner, so the base class must already have its size for
        // the chosen editor.
        dialog = std::make_unique<VizeziSavePresetDialog>(*this, isPre ? "PRE" : "BUS", nullptr);
        addAndMakeVisible(*dialog); // off the desktop, into the picture
        const float s = dialog->interfaceScale();
        dialog->setTransform(juce::AffineTransform::scale(s));
        // The position is set before the transform applies, so the page size is divided by the
        // scale first. On a page 1408 wide with scale 4/3 the free width is 1056: a dialog 400
        // wide goes to x = 328 and is drawn from about 437.
        dialog->setTopLeftPosition(juce::roundToInt(((float) getWidth() / s - (float) dialog->getWidth()) * 0.5f),
                                   juce::roundToInt(((float) getHeight() / s - (float) dialog->getHeight()) * 0.5f));
        dialog->nameField().selectAll();
    }

    // The dialog goes first, while the page it was given as owner is still complete.
    ~SaveDialogPage() override { dialog.reset(); }

    /** The dialog's area on the page. */
    juce::Rectangle<int> dialogArea() const { return getLocalArea(dialog.get(), dialog->getLocalBounds()); }
    juce::Rectangle<int> fieldArea() const
    {
        // getLocalArea follows the dialog's scale, so the result is in page pixels and not in the
        // field's own units.
        auto& field = dialog->nameField();
        return getLocalArea(&field, field.getLocalBounds());
    }

protected:
    void paintOverSurface(juce::Graphics& g) override
    {
        // The shadow a desktop window casts on the editor below it.
        const auto area = dialogArea().toFloat();
        // Six layers from the widest, 18 pixels out, down to 3, each adding 9 percent black. Where
        // all of them overlap the shadow reaches about 43 percent, and it fades outwards as fewer
        // layers cover the edge. It is shifted down by 6 pixels.
        for (int i = 6; i > 0; --i)
        {
            g.setColour(juce::Colours::black.withAlpha(0.09f));
            g.fillRoundedRectangle(area.expanded((float) i * 3.0f).translated(0.0f, 6.0f), 8.0f + (float) i * 3.0f);
        }
    }

private:
    std::unique_ptr<VizeziSavePresetDialog> dialog;
};

// Returns an empty string when the picture passes, otherwise the first reason it fails. It must be
// paired with a SaveDialogPage, since the cast throws for another component.
juce::String checkDialog(juce::Component& component, const juce::Image& image, float scale)
{
    auto& page = dynamic_cast<SaveDialogPage&>(component);
    // The image may be larger than the page by `scale`, so areas are converted before pixels are
    // looked at. The test that the dialog fits stays in page coordinates.
    auto inImage = [scale](juce::Rectangle<int> r) { return (r.toFloat() * scale).toNearestInt(); };
    const auto dialog = inImage(page.dialogArea());
    const auto field = inImage(page.fieldArea());
    if (!page.getLocalBounds().contains(page.dialogArea()))
        return "the dialog does not fit on the editor";
    // Title and message are looked for in the top third and the button legends in the bottom
    // quarter. In a dialog 300 pixels high these are the first 100 and the last 75.
    if (!showsText(image, dialog.withHeight(dialog.getHeight() / 3), hardware::ivory, 40))
        return "no title or message drawn in the dialog";
    if (!showsText(image, field, hardware::ivory, 20))
        return "no name in the name field";
    if (!showsText(image, dialog.withTrimmedTop(dialog.getHeight() * 3 / 4), hardware::ivory, 20))
        return "no button legends drawn";
    return {};
}

juce::String checkMenus(juce::Component&, const juce::Image& image, float scale)
{
    const auto area = [scale](int x, int y, int w, int h)
    { return (juce::Rectangle<int>(x, y, w, h).toFloat() * scale).toNearestInt(); };
    // Fixed areas that repeat the layout of paintPresetMenus: its columns start at 22, 274 and 556
    // and its wells at 60, and these lie a little inside. A change of column width, gap or top
    // there has to be repeated here.
    const struct
    {
        juce::Rectangle<int> where;
        const char* what;
    } wells[] = {
        {area(30, 88, 220, 100), "the fresh menu"}, {area(30, 248, 220, 150), "the menu with user presets"},
        {area(282, 88, 250, 340), "the demo rows"}, {area(562, 88, 220, 100), "LOAD USER"},
        {area(562, 248, 220, 100), "DELETE USER"},
    };
    for (const auto& well : wells)
        if (!showsText(image, well.where, hardware::ivory, 30))
            return juce::String("no text in ") + well.what;
    return {};
}

// The order is the size index handed to SaveDialogPage, and the names become part of the picture
// names.
const char* const sizeNames[] = {"compact", "studio", "large"};
} // namespace

void addPresetPages(PictureBook& book)
{
    // The page width of 1056 is also what gives the id notes their column, and the check relies on
    // the same layout.
    book.add({"kit-preset-menu", "the preset menu's items, ids and ticks: fresh, and with user presets",
              [] { return std::make_unique<PaintedPage>(1056, 400, paintPresetMenus); }, checkMenus});
    book.add({"kit-preset-menu-open", "the preset menu opened under PRESET, LOAD USER open",
              [] { return std::make_unique<OpenMenuPage>(); },
              [](juce::Component&, const juce::Image& image, float scale)
              {
                  const auto menu = (juce::Rectangle<float>(401.0f, 75.0f, 440.0f, 180.0f) * scale).toNearestInt();
                  return showsText(image, menu, hardware::ivory, 60) ? juce::String() : "no menu text under PRESET";
              }});
    // The last argument is true only for the pages that hold the dialog, a desktop window. The
    // size is captured by value because the factory may run after the loop.
    for (int size = 0; size < 3; ++size)
        book.add({juce::String("kit-save-dialog-") + sizeNames[size],
                  juce::String("the save dialog over the ") + sizeNames[size] + " BUS editor",
                  [size] { return std::make_unique<SaveDialogPage>(false, size); }, checkDialog, true});
    book.add({"kit-save-dialog-pre", "the save dialog over the compact PRE editor",
              [] { return std::make_unique<SaveDialogPage>(true, 0); }, checkDialog, true});
}
} // namespace rezazu::pictures
