#pragma once

#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ox::bench
{

/** One chip per circuit model of a station, the current model's chip lit in the station's
    colour; a click selects that model. Bound to the station's "_model" choice, so automation
    and presets light the right chip too. Its owner sizes it (see chipBounds). */
class ModelChips : public juce::Component
{
public:
    /** Called after the lit chip has changed. */
    std::function<void()> onModelChanged;

    explicit ModelChips (LumLumAudioProcessor& processor);
    ~ModelChips() override;

    /** Shows the models of another station (0..5) and binds the chips to its "_model". */
    void setStation (int station);

    /** The chip of a model when the chips flow left to right in rows of that width: 28 high,
        5 apart, rows 33 apart. Empty for an index outside the station's models. */
    juce::Rectangle<int> chipBounds (int index, int width) const;

    /** The bottom of the last chip at that width: the height the chips need. */
    int heightFor (int width) const;

    /** What the "_model" binding reports: lights the chip of the nearest model index, limited
        to the station's models. */
    void modelValueChanged (float value);

    int getStation() const noexcept { return station; }
    int getSelected() const noexcept { return selected; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int modelCount() const;

    LumLumAudioProcessor& processor;
    int station = 3;
    int selected = 0; // index of the lit chip, always one of the station's models
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelChips)
};

} // namespace ox::bench
