#pragma once

#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace ox::bench
{

/** The design peaks (dBFS) that the preset bar steps through and the save dialog offers, in
    the order shown. */
inline constexpr std::array<float, 8> designPeakSteps { -3.0f, -6.0f, -7.0f, -8.0f, -10.0f, -12.0f, -14.0f, -18.0f };

/** The index of the first design peak within 0.01 dB of the level, or -1 when none is. */
int designPeakIndex (float levelDb);

/** The current preset's name and note as the preset interface takes them: cut to what a
    preset file gives (UserPresetFiles::maxNameLength and maxNoteLength characters; the name
    as UserPresetFiles::keptName keeps it, without a blank the cut left at its end). A restored
    state block may hold megabytes in either, which every repaint of the bar and the save
    dialog's name field would otherwise pay for. */
juce::String shownPresetName (const PresetManager& manager);
juce::String shownPresetNote (const PresetManager& manager);

/** The text whole when it fits the width (design units) in the font, else as much of its start
    as fits before an ellipsis "…", so that a cut text reads as cut. */
juce::String fitWithEllipsis (const juce::String& text, const juce::Font& font, int width);

/** The same for a message that names something (a preset's file): where the text holds the
    name, the name is what is cut, so that what the message says after it stays in view. A text
    without the name, or too wide even with the name cut to nothing, is cut at its end. */
juce::String fitWithEllipsisInName (const juce::String& text, const juce::String& name, const juce::Font& font, int width);

/** The processor's source peak in dBFS, or -100 while it has not yet risen above 1e-4. */
float sourcePeakDb (const LumLumAudioProcessor& processor);

/** The panel of an overlay: surface with a 1-unit outline and a title band of 46 units over a
    rule line. Returns the area below the band. */
juce::Rectangle<int> drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title);

/** The dimmed backdrop behind an overlay: the well at 80 %. */
void drawScrim (juce::Graphics& g, juce::Rectangle<int> area);

/** A flat text button of the preset interface. A primary button is drawn in the signal colour
    whatever its other flags say; otherwise hovered buttons sink and disabled ones fade. */
void drawButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool enabled, bool hovered, bool primary);

/** A caption on the bar's fixed caption line (y 7) over a large right-aligned value. */
void drawPresetReadout (juce::Graphics& g,
                        juce::Rectangle<int> cell,
                        const juce::String& caption,
                        const juce::String& value,
                        juce::Colour valueColour,
                        bool highlighted);

} // namespace ox::bench
