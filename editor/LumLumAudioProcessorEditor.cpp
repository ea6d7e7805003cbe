#include "editor/LumLumAudioProcessorEditor.h"

#include "editor/EditorScale.h"
#include "editor/style/BenchPalette.h"

namespace
{
const juce::Identifier editorScaleId { "editorScale" };
}

LumLumAudioProcessorEditor::LumLumAudioProcessorEditor (LumLumAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      bench (p)
{
    addAndMakeVisible (bench, -1);
    setResizable (true, true);
    applySavedScale();
    bench.onPreferredSizeChanged = [this]
    { applySavedScale(); };
    startTimerHz (20);
}

LumLumAudioProcessorEditor::~LumLumAudioProcessorEditor()
{
    stopTimer();
}

void LumLumAudioProcessorEditor::applySavedScale()
{
    const juce::ScopedValueSetter<bool> scoped (applyingScale, true);

    const int W = bench.getPreferredWidth();
    const int H = bench.getPreferredHeight();

    std::optional<juce::Rectangle<int>> userArea;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    const double fit = ox::bench::fitScale (userArea, W, H);
    const double s = ox::bench::chooseEditorScale (processor.apvts.state.getProperty (editorScaleId, 0.0), fit);

    setResizeLimits ((int) (ox::bench::minimumEditorScale * W), (int) (ox::bench::minimumEditorScale * H), W, H);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) W / (double) H);

    lastAppliedWidth = (int) (W * s);
    lastAppliedHeight = (int) (H * s);
    setSize (lastAppliedWidth, lastAppliedHeight);
    resized();
    keepWindowOnScreen();
}

void LumLumAudioProcessorEditor::keepWindowOnScreen()
{
    // A window of its own (the standalone app's) grows to the right and down from where it
    // stands when the view or the footer makes the bench larger; moved back inside the screen,
    // it keeps every control of the bench, the view tabs among them, within reach.
    auto* window = getTopLevelComponent();
    if (window == this || ! window->isOnDesktop())
        return;

    const auto bounds = window->getBounds();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
    {
        const auto inside = bounds.constrainedWithin (display->userArea);
        if (inside.getPosition() != bounds.getPosition())
            window->setTopLeftPosition (inside.getPosition());
    }
}

void LumLumAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (ox::bench::palette().backdrop);
}

void LumLumAudioProcessorEditor::resized()
{
    const int W = bench.getPreferredWidth();
    const int H = bench.getPreferredHeight();

    // An editor squeezed to nothing would give the bench a scale of zero, which no transform can
    // undo; the bench then keeps its last scale and nothing is stored.
    const auto s = ox::bench::scaleForEditorSize (getWidth(), getHeight(), W, H);
    if (! s.has_value())
        return;

    bench.setTransform (juce::AffineTransform::scale (*s));
    bench.setBounds (0, 0, W, H);

    if (! applyingScale && (getWidth() != lastAppliedWidth || getHeight() != lastAppliedHeight))
        processor.apvts.state.setProperty (editorScaleId, (double) *s, nullptr);
}

void LumLumAudioProcessorEditor::timerCallback()
{
    bench.refresh();
}
