#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace ox::bench
{

/** A row of equal text cells, at most one of them selected and drawn inverted. The strip knows
    nothing of parameters: it reports clicks through onSelect (see linkChoice). */
class CellStrip : public juce::Component
{
public:
    struct Item
    {
        juce::String text; // drawn as given
    };

    CellStrip();
    ~CellStrip() override;

    /** Called with the index of a clicked cell, also when that cell was already selected. */
    std::function<void (int)> onSelect;

    /** Replaces the cells and keeps the selection within them (none selected becomes the
        first). Does not call onSelect. */
    void setItems (std::vector<Item> newItems);

    /** Selects a cell; negative selects none, past the end selects the last. Does not call
        onSelect. */
    void setSelected (int index);

    /** Paper tones, for a strip on the dark well. */
    void setOnDark (bool shouldBeOnDark);

    /** Cell rectangles share the width exactly: the first (width mod count) cells are one unit wider. */
    juce::Rectangle<int> cellBounds (int index) const;

    int getSelected() const noexcept { return selected; }
    int getNumItems() const noexcept { return (int) items.size(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    std::vector<Item> items;
    bool onDark = false;
    int selected = 0; // -1 for none

public:
    /** The cell text font; callers may replace it, then repaint. */
    juce::Font font;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CellStrip)
};

/** Binds a strip to a choice parameter both ways, cell index = choice index: the strip shows
    the parameter's choice at once and follows changes made elsewhere; a click sets the choice
    as one complete gesture (none when it is already chosen). Returns null, leaving the strip
    untouched, when the tree does not hold the id. The caller owns the attachment and keeps it
    no longer than the strip; destroying it unhooks the strip's onSelect. */
std::unique_ptr<juce::ParameterAttachment> linkChoice (juce::AudioProcessorValueTreeState& apvts,
                                                       const juce::String& parameterId,
                                                       CellStrip& strip);

} // namespace ox::bench
