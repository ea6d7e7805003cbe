/*
 * Draws a row of equal cells with at most one selected, and turns clicks into onSelect calls;
 * linkChoice ties that row to a choice parameter. Parameter changes come in through the
 * attachment's callback and reach setSelected. Clicks go out through onSelect to
 * setValueAsCompleteGesture, after which the strip reads the parameter back. The strip and the
 * attachment may be destroyed in either order: the callback holds a SafePointer, and the
 * attachment's destructor clears onSelect.
 */
#include "editor/controls/CellStrip.h"

#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include <cmath>

namespace ox::bench
{

CellStrip::CellStrip()
    : font (monoFont (9.0f, 0.15f, true))
{
}

CellStrip::~CellStrip() = default;

void CellStrip::setItems (std::vector<Item> newItems)
{
    items = std::move (newItems);
    // A selection of none (-1) becomes the first cell, and a selection past the new end moves to
    // the last: selected 5 with 3 new items gives 2. With no items at all it becomes 0, and paint
    // then draws no cells.
    selected = selected < 0 ? 0 : juce::jmin (selected, juce::jmax (getNumItems() - 1, 0));
    repaint();
}

void CellStrip::setSelected (int index)
{
    // Index 9 with 4 items clamps to 3. A value equal to the current selection returns early, so
    // there is no repaint.
    const auto clamped = index < 0 ? -1 : juce::jmin (index, juce::jmax (getNumItems() - 1, 0));
    if (clamped == selected)
        return;

    selected = clamped;
    repaint();
}

void CellStrip::setOnDark (bool shouldBeOnDark)
{
    if (shouldBeOnDark == onDark)
        return;

    onDark = shouldBeOnDark;
    repaint();
}

juce::Rectangle<int> CellStrip::cellBounds (int index) const
{
    // The count is at least 1, so an empty strip never divides by zero. Example with width 100 and
    // 3 items: q = 33 and r = 1, so the cells are x 0 width 34, x 34 width 33, and x 67 width 33,
    // ending exactly at 100.
    const auto m = juce::jmax (getNumItems(), 1);
    const auto q = getWidth() / m, r = getWidth() % m;
    return { index * q + juce::jmin (index, r), 0, q + (index < r ? 1 : 0), getHeight() };
}

void CellStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();

    for (int i = 0; i < getNumItems(); ++i)
    {
        if (! cellBounds (i).contains (pos))
            continue;

        // Here i is always below the count, so index equals i. It is clamped the same way
        // setSelected clamps its input.
        const auto index = juce::jmin (i, juce::jmax (getNumItems() - 1, 0));
        if (index != selected)
        {
            selected = index;
            repaint();
        }

        // The selection is updated before onSelect runs, so a handler sees the clicked cell as
        // selected. The handler may then reselect another cell, as linkChoice's handler does.
        if (onSelect != nullptr)
            onSelect (i);
        return;
    }
}

void CellStrip::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    // A selected cell is inverted: its fill is the colour that unselected text uses.
    const auto selectedFill = onDark ? pal.paper : pal.ink;
    const auto selectedText = onDark ? pal.well : pal.surface;
    const auto separator = onDark ? pal.paper.withAlpha (0.3f) : pal.rule;

    for (int i = 0; i < getNumItems(); ++i)
    {
        const auto cell = cellBounds (i);

        if (i == selected)
        {
            g.setColour (selectedFill);
            g.fillRect (cell);
        }

        drawLabel (g, items[(size_t) i].text, cell, i == selected ? selectedText : selectedFill, font, juce::Justification::centred);

        // Every cell except the first gets a one-unit separator on its left edge. The outer frame
        // is drawn after the loop, so it covers the strip's outer edges.
        if (i > 0)
        {
            g.setColour (separator);
            g.fillRect (cell.getX(), 0, 1, getHeight());
        }
    }

    frameBox (g, getLocalBounds(), separator);
}

namespace
{
    /** A choice attachment that unhooks its strip's click handler when it goes, and stops
        selecting once the strip has gone, so either may be destroyed first. */
    class ChoiceLink : public juce::ParameterAttachment
    {
    public:
        // The parameter's float value is rounded to a cell index. Once the strip is gone, the
        // SafePointer reads null and late callbacks do nothing.
        ChoiceLink (juce::RangedAudioParameter& parameter, CellStrip& s)
            : juce::ParameterAttachment (
                parameter,
                [safeStrip = juce::Component::SafePointer<CellStrip> (&s)] (float value)
                {
                    if (safeStrip != nullptr)
                        safeStrip->setSelected ((int) std::lround (value));
                },
                nullptr),
              strip (&s)
        {
        }

        // onSelect holds a raw pointer to this attachment. Clearing it here means a click after
        // the attachment is gone cannot reach a dead object.
        ~ChoiceLink() override
        {
            if (strip != nullptr)
                strip->onSelect = nullptr;
        }

    private:
        juce::Component::SafePointer<CellStrip> strip;
    };
} // namespace

std::unique_ptr<juce::ParameterAttachment> linkChoice (juce::AudioProcessorValueTreeState& apvts,
                                                       const juce::String& parameterId,
                                                       CellStrip& strip)
{
    auto* parameter = apvts.getParameter (parameterId);
    if (parameter == nullptr)
        return nullptr;

    // The strip's component ID is set only when the parameter exists, so on failure the strip is
    // left untouched.
    strip.setComponentID (parameterId);

    auto link = std::make_unique<ChoiceLink> (*parameter, strip);
    // This runs before onSelect is installed. It only calls setSelected, which never fires
    // onSelect.
    link->sendInitialUpdate();

    // The strip is captured by reference and the attachment by raw pointer. Both stay valid while
    // the link lives, because the link's destructor removes this handler.
    strip.onSelect = [&strip, parameter, attachment = link.get()] (int index)
    {
        attachment->setValueAsCompleteGesture ((float) index);
        // A cell past the parameter's last choice is clamped by the parameter; when that
        // changes nothing, no callback comes back, so show the parameter's choice here.
        strip.setSelected ((int) std::lround (parameter->convertFrom0to1 (parameter->getValue())));
    };

    return link;
}

} // namespace ox::bench
