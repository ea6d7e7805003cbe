#include "editor/LumLumAudioProcessorEditor.h"

#include "editor/EditorScale.h"
#include "editor/style/BenchPalette.h"

#include <utility>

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
    // Before the resizing corner is made, so that the corner resizes through it.
    setConstrainer (&screenConstrainer);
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

    // The editor's resize limits, on its own constrainer (which JUCE's setResizeLimits leaves
    // alone); the size below is set outright. The smallest size is the one the smallest scale
    // opens at, so that a resize to it opens there again.
    const auto smallest = ox::bench::editorSizeForScale (W, H, ox::bench::minimumEditorScale);
    screenConstrainer.setSizeLimits (smallest.x, smallest.y, W, H);
    screenConstrainer.setFixedAspectRatio ((double) W / (double) H);
    screenConstrainer.forgetGrantedSize();

    lastAppliedScale = s;
    resizedAwayByUser = false;
    // Rounded as the design's aspect rounds the side that follows the other, so that the size a
    // resize left (kept as a scale that gives it back) is the size the editor opens at.
    const auto size = ox::bench::editorSizeForScale (W, H, s);
    lastAppliedWidth = size.x;
    lastAppliedHeight = size.y;
    setSize (lastAppliedWidth, lastAppliedHeight);
    resized();
    keepWindowOnScreen();
}

std::optional<LumLumAudioProcessorEditor::WindowOnScreen> LumLumAudioProcessorEditor::windowOnScreen() const
{
    auto* window = getTopLevelComponent();
    if (window == this || ! window->isOnDesktop())
        return std::nullopt;

    auto outer = window->getScreenBounds();
    if (auto* peer = window->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            outer = frame->addedTo (outer);

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    if (display == nullptr)
        return std::nullopt;

    return WindowOnScreen { window, outer, display->userArea };
}

void LumLumAudioProcessorEditor::keepWindowOnScreen()
{
    // A window of its own (the standalone app's) grows to the right and down from where it
    // stands when the view or the footer makes the bench larger; moved back inside the screen,
    // it keeps every control of the bench, the view tabs among them, within reach.
    const auto placed = windowOnScreen();
    if (! placed.has_value())
        return;

    const auto inside = placed->outer.constrainedWithin (placed->workArea);
    const auto shift = inside.getPosition() - placed->outer.getPosition();
    if (shift != juce::Point<int>())
        placed->window->setTopLeftPosition (placed->window->getPosition() + shift);
}

void LumLumAudioProcessorEditor::ScreenConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                 const juce::Rectangle<int>& previousBounds,
                                                                 const juce::Rectangle<int>& limits,
                                                                 bool isStretchingTop,
                                                                 bool isStretchingLeft,
                                                                 bool isStretchingBottom,
                                                                 bool isStretchingRight)
{
    // A window resized by its border asks here first for the bounds it may take, takes them,
    // and then hands the editor the room it now has, which JUCE's editor asks for again as a
    // stretch of its bottom and right. That size was granted against the screen as the window
    // stood, and is taken as it is: measured again from the window that has already grown,
    // the same room would count twice, and the window would shrink back around the editor
    // from its top left.
    const auto granted = std::exchange (grantedSize, std::nullopt);
    if (granted.has_value() && bounds.getWidth() == granted->x && bounds.getHeight() == granted->y)
        return;

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);

    // A resize by the user (JUCE's resizing corner, the window's border) grows the window from
    // where it stands: it stops at the edges of the screen's work area, so that the footer and
    // the corner stay on the screen. Without an edge to stretch, the window is being moved, or
    // the editor follows a window that has already taken its size.
    if (! (isStretchingTop || isStretchingLeft || isStretchingBottom || isStretchingRight))
        return;

    const auto placed = editor.windowOnScreen();
    if (! placed.has_value())
        return;

    const auto room = ox::bench::roomToGrow (placed->outer, placed->workArea, isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
    int w = std::min (bounds.getWidth(), editor.getWidth() + room.x);
    int h = std::min (bounds.getHeight(), editor.getHeight() + room.y);
    if (w != bounds.getWidth() || h != bounds.getHeight())
    {
        // The largest size within the room at the design's aspect (rounded as JUCE rounds it,
        // so that a window held at an edge keeps its size), never below the minimum.
        if (const auto aspect = getFixedAspectRatio(); aspect > 0.0)
        {
            if (w > h * aspect)
                w = std::min (w, juce::roundToInt (h * aspect));
            else
                h = std::min (h, juce::roundToInt (w / aspect));
        }
        w = std::max (w, getMinimumWidth());
        h = std::max (h, getMinimumHeight());
    }

    // The edges opposite those pulled stay where they are. Along a pair of edges of which the
    // resize pulls neither (the aspect resizes it all the same), the window grows to the
    // right or down from where it stood, as the room was reckoned, and not from its middle.
    if (isStretchingLeft && ! isStretchingRight)
        bounds = bounds.withLeft (bounds.getRight() - w);
    else if (! isStretchingRight)
        bounds = bounds.withX (previousBounds.getX()).withWidth (w);
    else
        bounds.setWidth (w);

    if (isStretchingTop && ! isStretchingBottom)
        bounds = bounds.withTop (bounds.getBottom() - h);
    else if (! isStretchingBottom)
        bounds = bounds.withY (previousBounds.getY()).withHeight (h);
    else
        bounds.setHeight (h);

    grantedSize = juce::Point<int> (w, h);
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

    if (applyingScale)
        return;

    // A resize to the size the editor gave itself is the window following it (after a view
    // switch, say), and stores nothing: the stored scale may be one the screen cannot show now.
    // Unless the user has resized it away from there: a resize that ends back there ends at
    // the scale that gave that size. The scale kept for any other size gives that size back
    // when the editor opens again; it differs from the bench's scale by less than a pixel.
    if (getWidth() != lastAppliedWidth || getHeight() != lastAppliedHeight)
    {
        processor.apvts.state.setProperty (editorScaleId, ox::bench::scaleToKeep (getWidth(), getHeight(), W, H), nullptr);
        resizedAwayByUser = true;
    }
    else if (resizedAwayByUser)
    {
        processor.apvts.state.setProperty (editorScaleId, lastAppliedScale, nullptr);
        resizedAwayByUser = false;
    }
}

void LumLumAudioProcessorEditor::timerCallback()
{
    bench.refresh();
}
