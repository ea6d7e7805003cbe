/*
 * Keeps a snapshot of the preset list, taken in open and again after a deletion, and derives the
 * rest from it on demand: the shown tab's rows come from filteredIndices each time, so selectedTab
 * and scrollOffset are the only list state. Every rectangle is an offset from the component's
 * centre, so hit testing in the mouse handlers and drawing in paint agree at any size. The mouse
 * handlers store hover indices that paint reads. Loading, deleting and revealing the folder all
 * report failures through errorText and errorName, which the detail line shows until the next
 * success or tab change.
 */
#include "editor/presets/PresetBrowser.h"

#include "editor/presets/PresetDrawing.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "presets/PresetCategories.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    // Height of one tab and of one list row; the tab column and the list both step by it from the
    // same top edge.
    constexpr int rowHeight = 28;
    // Height of both the tab column and the list: a little more than visibleRows rows (16 x 28 =
    // 448).
    constexpr int listHeight = 452;
} // namespace

PresetBrowser::PresetBrowser (LumLumAudioProcessor& p)
    : processor (p)
{
    // Without this, grabKeyboardFocus in open could not take the focus, and keyPressed would not
    // get Escape, Tab or the arrows.
    setWantsKeyboardFocus (true);
    // While it is open the keys stay here: nothing behind it may take them.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // The opener reports back after the click, when it exits: by then the browser may be gone.
    revealFolder = [this] (const juce::File& folder)
    {
        // The outer call's result only tells whether a file manager could be started. The callback
        // comes later with whether it showed the folder, and the SafePointer turns null if the
        // browser was deleted meanwhile.
        return showFolderInFileManager (folder, [safe = juce::Component::SafePointer<PresetBrowser> (this), folder] (bool shown)
                                        {
            // A success, or a browser that no longer exists, leaves nothing to report.
            if (shown || safe == nullptr)
                return;
            safe->errorText = "xdg-open could not show " + folder.getFullPathName();
            // The message names a folder path rather than a file, so no part of it is marked to be
            // cut first.
            safe->errorName.clear();
            safe->repaint(); });
    };
}

PresetBrowser::~PresetBrowser() = default;

//==============================================================================
void PresetBrowser::open()
{
    // Refetched on every open, so the rows and their levels reflect the preset files as they are
    // at that moment.
    fetchPresets();
    tabs = presetCategoryOrder();

    // If the current category is not among the tabs, selectedTab keeps the value it had before.
    const auto current = processor.presetManager.getCurrentCategory();
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == current)
            selectedTab = (int) i;

    // Scroll, hover and wheel state belonged to the list shown before; a stale hoverRow could
    // point past the end of the new one.
    scrollOffset = 0;
    hoverTab = hoverRow = hoverButton = -1;
    hoverClose = false;
    wheelRows = 0.0f;
    errorText.clear();

    setVisible (true);
    toFront (true);
    // Focus is taken only while the browser is actually on screen; inside a hidden parent it opens
    // without focus.
    if (isShowing())
        grabKeyboardFocus();
    repaint();
}

void PresetBrowser::close()
{
    setVisible (false);
    // Fires on every close, whether or not a preset was applied while the browser was open.
    if (onPresetChanged)
        onPresetChanged();
}

void PresetBrowser::fetchPresets()
{
    presets = processor.presetManager.buildPresetList();

    // The list names user files only; the level each row shows comes from the file itself,
    // read as loading reads it: a file that does not load shows none.
    filePeaks.assign (presets.size(), std::nullopt);
    // Factory entries keep nullopt here; levelText takes their level from the entry itself.
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].factoryIndex < 0)
            filePeaks[i] = processor.presetManager.readDesignPeak (presets[i].file);
}

std::vector<size_t> PresetBrowser::filteredIndices() const
{
    std::vector<size_t> indices;
    // An out-of-range tab, as with an empty tab list, shows no rows.
    if (selectedTab < 0 || selectedTab >= (int) tabs.size())
        return indices;

    // Indices rather than copies, so callers can reach both the entry and its filePeaks slot by
    // the same position.
    const auto category = tabs[(size_t) selectedTab];
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].category == category)
            indices.push_back (i);

    return indices;
}

std::vector<PresetListEntry> PresetBrowser::filteredPresets() const
{
    std::vector<PresetListEntry> shown;
    for (const auto i : filteredIndices())
        shown.push_back (presets[i]);
    return shown;
}

int PresetBrowser::countInCategory (int category) const
{
    int n = 0;
    for (const auto& entry : presets)
        if (entry.category == category)
            ++n;
    return n;
}

int PresetBrowser::maxScrollOffset() const
{
    // Example: 20 presets in the tab give 20 - 16 = 4, so the top row can be the 1st to the 5th;
    // 10 presets give 0, and the wheel then does nothing.
    return std::max (0, (int) filteredIndices().size() - visibleRows);
}

bool PresetBrowser::tabCounts (int tab) const
{
    // A tab counts while its bottom edge (cy - 218 + 28 tab) stays inside the column (cy + 206).
    return tab >= 0 && tab < (int) tabs.size() && -218 + rowHeight * tab <= 206;
}

//==============================================================================
juce::Rectangle<int> PresetBrowser::panelBounds() const
{
    const auto c = getLocalBounds().getCentre();
    // An 840 x 600 panel centred in the component; a click outside it closes the browser.
    return { c.x - 420, c.y - 300, 840, 600 };
}

juce::Rectangle<int> PresetBrowser::closeBounds() const
{
    const auto c = getLocalBounds().getCentre();
    // A 26-pixel square, 10 px below the panel's top and 20 px in from its right edge.
    return { c.x + 374, c.y - 290, 26, 26 };
}

juce::Rectangle<int> PresetBrowser::tabColumnBounds() const
{
    const auto c = getLocalBounds().getCentre();
    // Starts 54 px below the panel's top, under the 46-pixel title band that drawPanel draws.
    return { c.x - 420, c.y - 246, 206, listHeight };
}

juce::Rectangle<int> PresetBrowser::tabBounds (int tab) const
{
    const auto c = getLocalBounds().getCentre();
    // Tab n is row n of the column, 14 px in from its left edge; tabs never scroll.
    return { c.x - 406, c.y - 246 + rowHeight * tab, 178, rowHeight };
}

juce::Rectangle<int> PresetBrowser::listBounds() const
{
    const auto c = getLocalBounds().getCentre();
    // The list begins where the tab column ends, 206 px right of the panel's left edge; paint
    // draws a one-pixel rule along that edge.
    return { c.x - 214, c.y - 246, 634, listHeight };
}

juce::Rectangle<int> PresetBrowser::rowBounds (int row) const
{
    const auto c = getLocalBounds().getCentre();
    // Row numbers are visible positions 0..15, not list indices; callers add scrollOffset to reach
    // an entry.
    return { c.x - 200, c.y - 246 + rowHeight * row, 606, rowHeight };
}

juce::Rectangle<int> PresetBrowser::buttonBounds (int button) const
{
    const auto c = getLocalBounds().getCentre();
    // The buttons run right to left: SAVE AS at c.x + 296, DELETE at c.x + 184 and FOLDER at c.x +
    // 72, all in the strip under the detail line.
    return { c.x + 296 - 112 * button, c.y + 252, 104, 28 };
}

//==============================================================================
bool PresetBrowser::isCurrent (const PresetListEntry& entry) const
{
    const auto& manager = processor.presetManager;

    // Names would mislead for user files: the list names a file by its file name, the current
    // preset by the name stored inside it, and a copied file holds its original's name.
    if (entry.factoryIndex < 0)
    {
        const auto currentFile = manager.getCurrentPresetFile();
        // A default File means no user file is current, and then no entry may match.
        return currentFile != juce::File() && entry.file == currentFile;
    }

    // While a user file is current, a factory row with the same name is not highlighted.
    return manager.getCurrentCategory() != userCategory && entry.name == manager.getCurrentPresetName();
}

bool PresetBrowser::canDelete() const
{
    const auto currentFile = processor.presetManager.getCurrentPresetFile();
    // With no current user file there is nothing to delete.
    if (currentFile == juce::File())
        return false;

    // Only the shown tab is searched, so DELETE stays disabled while the current user file sits in
    // another tab.
    for (const auto i : filteredIndices())
        if (presets[i].factoryIndex < 0 && presets[i].file == currentFile)
            return true;

    return false;
}

juce::String PresetBrowser::levelText (const PresetListEntry& entry) const
{
    if (entry.factoryIndex >= 0)
        return formatValue (entry.designPeak, 1) + " dBFS";

    // A user entry is found by its file in a linear scan, which reaches the peak stored for it in
    // fetchPresets; an entry not in the list gives an empty text.
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].factoryIndex < 0 && presets[i].file == entry.file)
            return filePeaks[i].has_value() ? formatValue (*filePeaks[i], 1) + " dBFS" : juce::String();

    return {};
}

juce::String PresetBrowser::detailText() const
{
    const auto shown = filteredIndices();
    if (shown.empty())
        return "Nothing saved here yet.";

    size_t k = 0;
    // A hovered row wins over the current preset; with neither, k stays 0 and the first row's
    // description is shown.
    if (hoverRow >= 0)
    {
        // Example: scrolled by 4 and hovering visible row 2, this gives shown index 6.
        k = (size_t) (scrollOffset + hoverRow);
    }
    else
    {
        for (size_t i = 0; i < shown.size(); ++i)
        {
            if (isCurrent (presets[shown[i]]))
            {
                k = i;
                break;
            }
        }
    }

    // The clamp keeps k inside the shown list whatever hoverRow holds.
    return presets[shown[std::min (k, shown.size() - 1)]].description;
}

//==============================================================================
void PresetBrowser::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const auto shownCount = (int) filteredIndices().size();

    int tab = -1;
    for (int i = 0; i < (int) tabs.size(); ++i)
        if (tabCounts (i) && tabBounds (i).contains (p))
            tab = i;

    int row = -1;
    // Only rows that hold an entry can be hovered: with 3 presets and no scroll, positions 3 to 15
    // never are.
    for (int j = 0; j < std::min (visibleRows, shownCount - scrollOffset); ++j)
        if (rowBounds (j).contains (p))
            row = j;

    int button = -1;
    for (int b = 0; b < 3; ++b)
        if (buttonBounds (b).contains (p))
            button = b;

    const bool close = closeBounds().contains (p);

    // A repaint happens only when some hover state changed, so movement within one zone draws
    // nothing.
    if (tab == hoverTab && row == hoverRow && button == hoverButton && close == hoverClose)
        return;

    hoverTab = tab;
    hoverRow = row;
    hoverButton = button;
    hoverClose = close;
    repaint();
}

void PresetBrowser::mouseExit (const juce::MouseEvent&)
{
    hoverTab = hoverRow = hoverButton = -1;
    hoverClose = false;
    repaint();
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    // A click on the scrim, outside the panel, closes the browser just as the close box does.
    if (! panelBounds().contains (p) || closeBounds().contains (p))
    {
        close();
        return;
    }

    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        if (tabCounts (i) && tabBounds (i).contains (p))
        {
            // A new tab starts its list at the top and drops the hover and the last error, which
            // belonged to the other tab.
            selectedTab = i;
            scrollOffset = 0;
            wheelRows = 0.0f;
            hoverRow = -1;
            errorText.clear();
            repaint();
            return;
        }
    }

    const auto shown = filteredIndices();
    for (int j = 0; j < std::min (visibleRows, (int) shown.size() - scrollOffset); ++j)
    {
        if (rowBounds (j).contains (p))
        {
            // A file that does not load changes nothing: the line says so, and why.
            const auto& entry = presets[shown[(size_t) (scrollOffset + j)]];
            juce::String error;
            if (processor.presetManager.applyPreset (entry, error))
                errorText.clear();
            else
                errorText = error;
            // errorName lets paint cut the file name first when the error line is too long.
            errorName = entry.file.getFileName();
            repaint();
            return;
        }
    }

    if (buttonBounds (0).contains (p))
    {
        // The browser closes first, so onPresetChanged fires before onSaveAs runs.
        close();
        if (onSaveAs)
            onSaveAs();
        return;
    }

    if (buttonBounds (1).contains (p))
    {
        // A click on the disabled DELETE does nothing and leaves any shown error in place.
        if (! canDelete())
            return;

        juce::String error;
        if (processor.presetManager.deleteCurrentUserPreset (error))
            errorText.clear();
        else
            errorText = error;
        errorName.clear();

        // The deleted file is gone from disk, so the list is refetched, then the offset is
        // clamped: 20 rows scrolled by 4 become 19 rows with a maximum offset of 3.
        fetchPresets();
        scrollOffset = std::min (scrollOffset, maxScrollOffset());
        // A hover position past the new end is dropped, so detailText never describes a row that
        // is no longer drawn.
        if (scrollOffset + hoverRow >= (int) filteredIndices().size())
            hoverRow = -1;
        repaint();
        return;
    }

    if (buttonBounds (2).contains (p))
    {
        const auto folder = PresetManager::getPresetFolder();
        // A folder that cannot be made is not there to show: the user learns what is in its
        // way. Without a file manager the user still learns where the presets are.
        juce::String error;
        if (! PresetManager::createPresetFolder (error))
            errorText = error;
        else if (revealFolder == nullptr || revealFolder (folder))
            errorText.clear();
        else
            errorText = "Could not start xdg-open to show " + folder.getFullPathName();
        errorName.clear();
        repaint();
    }
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto maxOffset = maxScrollOffset();
    // There is nothing to scroll when the tab fits, and a non-finite delta would spoil the
    // accumulated travel.
    if (maxOffset == 0 || ! std::isfinite (wheel.deltaY))
        return;

    // Touchpads send many small steps: they add up until they make a row. A turn the other way
    // starts afresh.
    const auto travel = wheel.deltaY * 3.0f;
    // Example: a deltaY of 0.1 adds 0.3 rows. After two such steps, 0.6 rounds to 1, the list
    // moves one row toward the top, and the remainder is dropped.
    if (travel * wheelRows < 0.0f)
        wheelRows = 0.0f;
    wheelRows += travel;

    const int rows = juce::roundToInt (wheelRows);
    if (rows == 0)
        return;

    wheelRows = 0.0f;
    // A positive delta lowers the offset toward the first row; the result is held within
    // 0..maxOffset.
    const auto offset = juce::jlimit (0, maxOffset, scrollOffset - rows);
    if (offset == scrollOffset)
        return;

    scrollOffset = offset;
    repaint();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    // Escape closes as the close box does, and so it also fires onPresetChanged.
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        close();
        return true;
    }

    // The browser has no controls of its own to move to. Passed on, Tab would hand the keys
    // to a control behind the browser, and the next Return or arrow would change the sound.
    if (key.isKeyCode (juce::KeyPress::tabKey))
        return true;

    const bool up = key == juce::KeyPress (juce::KeyPress::upKey);
    if (up || key == juce::KeyPress (juce::KeyPress::downKey))
    {
        // selectedTab is left as it is, even when the new preset belongs to another category.
        processor.presetManager.stepPreset (up ? -1 : 1);
        errorText.clear();
        repaint();
        return true;
    }

    // Any other key goes on to the parent.
    return false;
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto c = getLocalBounds().getCentre();

    // The scrim covers the whole component, dimming the bench behind the panel.
    drawScrim (g, getLocalBounds());
    drawPanel (g, panelBounds(), "PRESETS");

    if (hoverClose)
    {
        g.setColour (pal.surfaceLow);
        g.fillRect (closeBounds());
    }
    drawLabel (g,
               juce::CharPointer_UTF8 ("\xc3\x97"),
               closeBounds(),
               hoverClose ? pal.ink : pal.inkSoft,
               monoFont (13.0f, 0.0f, true),
               juce::Justification::centred);

    const auto tabFont = monoFont (9.5f, 0.14f, true);
    const auto countFont = monoFont (8.5f, 0.1f, true);
    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        if (! tabCounts (i))
            continue;

        const auto tab = tabBounds (i);
        const bool selected = i == selectedTab;
        if (selected || i == hoverTab)
        {
            // The selected tab is filled with ink and written in the surface colour; a hovered one
            // only gets a faint fill.
            g.setColour (selected ? pal.ink : pal.ruleFaint);
            g.fillRect (tab);
        }

        // The count covers the whole list, so an empty category shows 0 and its name in the soft
        // ink.
        const auto n = countInCategory (tabs[(size_t) i]);
        const juce::Rectangle<int> text { tab.getX() + 10, tab.getY(), 158, rowHeight };
        drawLabel (g,
                   presetCategoryName (tabs[(size_t) i]).toUpperCase(),
                   text,
                   selected ? pal.surface : (n > 0 ? pal.ink : pal.inkSoft),
                   tabFont,
                   juce::Justification::centredLeft);
        drawLabel (g,
                   juce::String (n),
                   text,
                   selected ? pal.surface.withAlpha (0.7f) : pal.inkSoft,
                   countFont,
                   juce::Justification::centredRight);
    }

    g.setColour (pal.rule);
    // The rule between the tab column and the list.
    g.fillRect (c.x - 214, c.y - 246, 1, listHeight);

    const auto shown = filteredIndices();
    const auto n = (int) shown.size();
    const auto nameFont = sansFont (12.0f, true);
    const auto levelFont = monoFont (8.5f, 0.1f, true);
    for (int j = 0; j < visibleRows && scrollOffset + j < n; ++j)
    {
        const auto& entry = presets[shown[(size_t) (scrollOffset + j)]];
        const auto r = rowBounds (j);
        const bool current = isCurrent (entry);

        if (current || j == hoverRow)
        {
            g.setColour (current ? pal.ink : pal.ruleFaint);
            g.fillRect (r);
        }

        // Names are cut to 496 px so they stop short of the level, which is right-aligned in the
        // wider 582-pixel box of the same row.
        drawLabel (g,
                   fitWithEllipsis (entry.name, nameFont, 496),
                   { r.getX() + 12, r.getY(), 496, rowHeight },
                   current ? pal.surface : pal.ink,
                   nameFont,
                   juce::Justification::centredLeft);
        drawLabel (g,
                   levelText (entry),
                   { r.getX() + 12, r.getY(), 582, rowHeight },
                   current ? pal.surface.withAlpha (0.7f) : pal.inkSoft,
                   levelFont,
                   juce::Justification::centredRight);
    }

    if (n > visibleRows)
    {
        g.setColour (pal.rule);
        // The thumb's top and height are fractions of the list: with 32 presets scrolled by 8, it
        // starts 8 / 32 x 452 = 113 px down and is 16 / 32 x 452 = 226 px tall, never less than
        // 18.
        g.fillRect (juce::Rectangle<float> ((float) (c.x + 416),
                                            (float) (c.y - 246) + (float) scrollOffset / (float) n * (float) listHeight,
                                            2.0f,
                                            std::max (18.0f, (float) visibleRows / (float) n * (float) listHeight)));
    }

    g.setColour (pal.rule);
    // The rule above the detail line.
    g.fillRect (c.x - 400, c.y + 214, 800, 1);

    const juce::Rectangle<int> detail { c.x - 400, c.y + 222, 800, 22 };
    const auto detailFont = monoFont (9.0f, 0.06f, false);
    drawLabel (g,
               errorText.isNotEmpty() ? fitWithEllipsisInName (errorText, errorName, detailFont, detail.getWidth()) : detailText(),
               detail,
               errorText.isNotEmpty() ? signalColour : pal.inkSoft,
               detailFont,
               juce::Justification::centredLeft);

    drawButton (g, buttonBounds (0), "SAVE AS", true, hoverButton == 0, false);
    // DELETE is drawn disabled exactly when a click on it would do nothing.
    drawButton (g, buttonBounds (1), "DELETE", canDelete(), hoverButton == 1, false);
    drawButton (g, buttonBounds (2), "FOLDER", true, hoverButton == 2, false);
}

} // namespace ox::bench
