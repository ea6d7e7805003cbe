#pragma once

#include "editor/View.h"
#include "editor/controls/CellStrip.h"
#include "editor/controls/MasterSwitch.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ox::bench
{

/** The top band of the bench: the wordmark on the left; on the right the input and output
    levels, the three view tabs and the master bypass switch, all standing on the bottom edge. */
class HeaderBar : public juce::Component
{
public:
    /** Called with the view whose tab the user clicked. */
    std::function<void (View)> onViewChosen;

    explicit HeaderBar (LumLumAudioProcessor& processor);
    ~HeaderBar() override;

    /** Selects the tab of a view without calling onViewChosen. */
    void setView (View view);

    /** Takes the processor's levels when either has moved to another tenth of a dB, and
        repaints; a drift within the same tenth changes nothing. */
    void updateLevels();

    float getShownInputDb() const noexcept { return shownInputDb; }
    float getShownOutputDb() const noexcept { return shownOutputDb; }

    const CellStrip& getTabs() const noexcept { return tabs; }
    const MasterSwitch& getMasterSwitch() const noexcept { return masterSwitch; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void drawReadout (juce::Graphics& g, const juce::String& label, float value, int& x) const;

    LumLumAudioProcessor& processor;
    CellStrip tabs;
    MasterSwitch masterSwitch;
    float shownInputDb = -100.0f; // dB, the level drawn
    float shownOutputDb = -100.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};

} // namespace ox::bench
