/*
 * A switch bound to one bool parameter through a ParameterAttachment. A click writes the flipped
 * value as one gesture. The parameter's callback sets `on` and starts a 60 Hz timer, which moves
 * `position` toward 0 or 1 in fixed steps. paintButton draws the body and the lever from `on`,
 * `lit` and `position`. The focus mark sits outside the switch's own bounds, so the parent panel
 * paints it, and the switch repaints that area of the parent when focus or accent changes.
 */
#include "editor/controls/Rocker.h"

#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

namespace ox::bench
{

namespace
{
    // A seventh of the travel per tick: a full glide takes seven or eight ticks at 60 Hz.
    constexpr float leverStep = 1.0f / 7.0f;
} // namespace

Rocker::Rocker (juce::AudioProcessorValueTreeState& tree, const juce::String& id, bool isInverted)
    : juce::Button (id), apvts (tree), parameterId (id), inverted (isInverted)
{
    setWantsKeyboardFocus (true);
    setComponentID (parameterId);

    if (auto* parameter = apvts.getParameter (parameterId))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value)
            { parameterChanged (value); },
            nullptr);
        // This calls parameterChanged with the current value, so `on` is set before the next line
        // reads it. It also starts the timer, which stops on its first tick because the lever
        // already stands at its end.
        attachment->sendInitialUpdate();
    }

    // The lever starts at its end instead of gliding in from the left on the first paint.
    position = on ? 1.0f : 0.0f;

    onClick = [this]
    {
        // The value written is the flip of the parameter. For example, with inverted set the
        // switch shows on while the parameter is 0; on != inverted is false, so this writes 1.0,
        // and the callback then makes `on` false.
        if (attachment != nullptr)
            attachment->setValueAsCompleteGesture (on != inverted ? 0.0f : 1.0f);
    };
}

Rocker::~Rocker() = default;

void Rocker::setAccent (juce::Colour newAccent, bool shouldBeLit)
{
    if (newAccent == accent && shouldBeLit == lit)
        return;

    accent = newAccent;
    lit = shouldBeLit;
    repaint();

    // The mark's colour depends on the accent and lit, so the parent's area around the switch must
    // be repainted too.
    if (hasKeyboardFocus (false))
        repaintKeysMark();
}

void Rocker::paintKeysMark (juce::Graphics& g) const
{
    if (! isVisible() || ! hasKeyboardFocus (false))
        return;

    // The 2-unit brackets leave 2 units of the panel between them and the body. A lit switch
    // stands on a tile filled with its accent, where only the tile's ink shows.
    fillCornerBrackets (g, getKeysMarkBounds().toFloat(), 8.0f, lit ? inkFor (accent).ink : accent);
}

void Rocker::focusGained (FocusChangeType cause)
{
    juce::Button::focusGained (cause);
    repaintKeysMark();
}

void Rocker::focusLost (FocusChangeType cause)
{
    juce::Button::focusLost (cause);
    repaintKeysMark();
}

void Rocker::repaintKeysMark()
{
    if (auto* parent = getParentComponent())
        parent->repaint (getKeysMarkBounds());
}

void Rocker::parameterChanged (float value)
{
    // Example: a value of 1.0 with inverted set gives on = true != true, which is false.
    on = (value > 0.5f) != inverted;
    // A change that arrives mid-glide keeps the running timer, and the next tick heads for the new
    // target.
    if (! isTimerRunning())
        startTimerHz (60);
    repaint();
}

void Rocker::timerCallback()
{
    const auto target = on ? 1.0f : 0.0f;

    // Within one step of the target, the lever snaps to it exactly and the timer stops. For
    // example, from 6/7 the remaining 1/7 ends the glide.
    if (std::abs (target - position) <= leverStep)
    {
        position = target;
        stopTimer();
    }
    else
    {
        position += target > position ? leverStep : -leverStep;
    }

    repaint();
}

void Rocker::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto& pal = palette();
    const auto bounds = getLocalBounds();
    const auto ic = inkFor (accent);

    const auto bodyFill = on ? (lit ? ic.ink : accent) : juce::Colours::transparentBlack;
    const auto bodyFrame = lit ? ic.inkDim : pal.rule;
    // The lever is ink when off, the accent when lit, and otherwise ink or a fixed light colour,
    // chosen by inkFor's dark flag.
    const auto lever = ! on ? pal.ink : (lit ? accent : (ic.dark ? pal.ink : juce::Colour (0xffefe9d8)));

    if (! on)
    {
        g.setColour (pal.ruleFaint);
        g.fillRect (bounds);
    }

    fillAndFrame (g, bounds, bodyFill, bodyFrame);

    const juce::Rectangle<int> inner (bounds.getX() + 2, bounds.getY() + 2, juce::jmax (bounds.getWidth() - 4, 0), juce::jmax (bounds.getHeight() - 4, 0));
    // Example: a 40 x 16 switch has a 36 x 12 inner area. The lever is 12 * 16 / 15 = 12 wide, the
    // travel is 24, and at position 0.5 the lever's left edge is x = 14.
    const auto leverWidth = inner.getHeight() * 16 / 15;
    const auto travel = juce::jmax (inner.getWidth() - leverWidth, 0);
    const auto leverX = inner.getX() + juce::roundToInt ((float) travel * position);
    g.setColour (lever.withAlpha (on ? 1.0f : 0.4f));
    g.fillRect (leverX, inner.getY(), leverWidth, inner.getHeight());

    // Holding the keys shows around the switch instead (paintKeysMark).
    if (shouldDrawButtonAsHighlighted)
        frameBox (g, bounds, (lit ? ic.ink : pal.ink).withAlpha (0.5f));
}

} // namespace ox::bench
