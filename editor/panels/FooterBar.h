#pragma once

#include "editor/controls/CellStrip.h"
#include "editor/controls/Chip.h"
#include "editor/controls/Fader.h"
#include "editor/controls/KnobCell.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ox::bench
{

/** The bottom band of the bench. Closed, a 30-unit bar that names the hidden global controls
    and shows the crest and auto-gain read-out; a press on its top row opens the advanced row
    with input trim, push, volume, global mix, the latency, oversampling and auto-gain choices
    and the delta monitor, with the read-outs under them. */
class FooterBar : public juce::Component
{
public:
    /** Where everything goes while the advanced row is open, in the footer's coordinates. */
    struct OpenLayout
    {
        std::array<juce::Rectangle<int>, 3> cells; // In Trim, Push, Volume
        juce::Rectangle<int> globalMix;
        std::array<juce::Rectangle<int>, 3> strips; // latency, oversampling, auto gain
        juce::Rectangle<int> delta;
        juce::Rectangle<int> rule; // the line between the controls and the read-outs
        juce::Rectangle<int> crestReadout;
        juce::Rectangle<int> autoGainReadout;
    };

    /** Called after the advanced row opened or closed, so the bench can take the new height. */
    std::function<void()> onLayoutChanged;

    explicit FooterBar (LumLumAudioProcessor& processor);
    ~FooterBar() override;

    /** 30 while closed; the knob row, the read-out line and their margins while open. */
    int getPreferredHeight() const;

    /** The open footer's height. */
    static int openHeight();

    /** The open layout on a footer of that width, with the delta chip that wide. */
    static OpenLayout layoutFor (int width, int deltaWidth);

    /** The 20 Hz poll: takes the crest, auto-gain and settled read-outs and repaints when a
        shown tenth of a dB or the settled flag changed. */
    void updateReadouts();

    bool isAdvancedOpen() const noexcept { return advancedOpen; }

    float getShownInputCrestDb() const noexcept { return shownInputCrestDb; }
    float getShownOutputCrestDb() const noexcept { return shownOutputCrestDb; }
    float getShownAutoGainDb() const noexcept { return shownAutoGainDb; }
    bool getShownSettled() const noexcept { return shownSettled; }

    /** "CREST 10.0 → 7.5 dB": the input crest, then the output crest that it leads to. */
    static juce::String crestText (float inputCrestDb, float outputCrestDb);

    /** "AUTO GAIN −2.5 dB", with " · SETTLING" while the automatic gain is still moving. */
    static juce::String autoGainText (float autoGainDb, bool settled);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void addCell (const juce::String& parameterId, const juce::String& label);
    void addChoiceStrip (std::unique_ptr<CellStrip>& strip, const juce::String& parameterId, std::vector<CellStrip::Item> items);
    void showControls (bool shouldShow);

    LumLumAudioProcessor& processor;
    bool advancedOpen = false;
    juce::OwnedArray<KnobCell> cells;
    std::unique_ptr<Fader> globalMix;
    std::unique_ptr<Chip> delta;
    std::unique_ptr<CellStrip> latencyStrip;
    std::unique_ptr<CellStrip> oversamplingStrip;
    std::unique_ptr<CellStrip> autoGainStrip;
    // Declared after the strips, so the links let go of them first.
    std::vector<std::unique_ptr<juce::ParameterAttachment>> choiceLinks;
    float shownInputCrestDb = 0.0f; // dB, as last drawn
    float shownOutputCrestDb = 0.0f; // dB
    float shownAutoGainDb = 0.0f; // dB
    bool shownSettled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterBar)
};

} // namespace ox::bench
