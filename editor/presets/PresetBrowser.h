#pragma once

#include "editor/presets/FolderReveal.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace ox::bench
{

/** The overlay in which the user picks a preset: a dimmed backdrop over the whole bench and a
    centred panel with a column of category tabs, the chosen category's presets, a detail line,
    a close box and SAVE AS, DELETE and FOLDER. A row click applies that preset and leaves the
    browser open; the arrow keys step through all presets. It lays nothing out: every rectangle
    follows from its current bounds. */
class PresetBrowser : public juce::Component
{
public:
    /** Called by SAVE AS after the browser has closed, when set. */
    std::function<void()> onSaveAs;
    /** Called whenever the browser closes, when set. */
    std::function<void()> onPresetChanged;
    /** Shows the preset folder to the user (FOLDER); a file manager by default, whose failure
        after it started is shown once it has exited. False when nothing could be started to
        show it. */
    std::function<bool (const juce::File&)> revealFolder;

    explicit PresetBrowser (LumLumAudioProcessor& processor);
    ~PresetBrowser() override;

    /** Fetches the list, opens on the current preset's category, shows the browser on top
        and takes the keyboard focus. */
    void open();
    /** Hides the browser, then calls onPresetChanged. */
    void close();

    /** The presets of the shown tab, in list order. */
    std::vector<PresetListEntry> filteredPresets() const;

    static constexpr int visibleRows = 16;

    juce::Rectangle<int> panelBounds() const;
    juce::Rectangle<int> closeBounds() const;
    juce::Rectangle<int> tabColumnBounds() const;
    juce::Rectangle<int> tabBounds (int tab) const;
    juce::Rectangle<int> listBounds() const;
    juce::Rectangle<int> rowBounds (int row) const;
    /** 0 SAVE AS, 1 DELETE, 2 FOLDER. */
    juce::Rectangle<int> buttonBounds (int button) const;

    /** DELETE acts only on the current preset, and only while it is a user file that the
        shown tab lists. */
    bool canDelete() const;
    /** True when the entry is the current preset: a user file by its file, a factory preset
        by its name while the current preset is no user file. */
    bool isCurrent (const PresetListEntry& entry) const;
    /** The text of a row's level: a factory preset's design peak, a user file's own as read
        when the list was fetched (none when the file holds none or does not load). */
    juce::String levelText (const PresetListEntry& entry) const;
    /** What the detail line shows. */
    juce::String detailText() const;

    const std::vector<int>& getTabs() const noexcept { return tabs; }
    int getSelectedTab() const noexcept { return selectedTab; }
    int getScrollOffset() const noexcept { return scrollOffset; }
    int getHoverRow() const noexcept { return hoverRow; }
    const juce::String& getErrorText() const noexcept { return errorText; }
    /** The number of presets (all of them, not only the shown tab's) in a category. */
    int countInCategory (int category) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void fetchPresets();
    std::vector<size_t> filteredIndices() const;
    bool tabCounts (int tab) const;
    int maxScrollOffset() const;

    LumLumAudioProcessor& processor;
    std::vector<PresetListEntry> presets;
    std::vector<std::optional<float>> filePeaks; // a user file's own design peak, by list index
    std::vector<int> tabs;
    int selectedTab = 0;
    int scrollOffset = 0;
    int hoverTab = -1;
    int hoverRow = -1;
    int hoverButton = -1;
    bool hoverClose = false;
    float wheelRows = 0.0f; // wheel travel in rows not yet scrolled
    juce::String errorText; // the last failed load, deletion or folder reveal, shown in the detail line
    juce::String errorName; // the file that errorText names, cut first where the line is too short

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace ox::bench
