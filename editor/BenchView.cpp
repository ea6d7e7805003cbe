#include "editor/BenchView.h"

#include "editor/style/BenchPalette.h"

namespace ox::bench
{

BenchView::BenchView (LumLumAudioProcessor& p)
    : processor (p), header (p), presetBar (p), analyserWell (p), strip (p), plate (p), allSix (p), emphasisRow (p), footer (p), browser (p), saveDialog (p)
{
    addAndMakeVisible (header, -1);
    addAndMakeVisible (presetBar, -1);
    addAndMakeVisible (analyserWell, -1);
    addAndMakeVisible (strip, -1);
    addAndMakeVisible (plate, -1);
    addChildComponent (allSix, -1);
    addChildComponent (emphasisRow, -1);
    addAndMakeVisible (footer, -1);
    // The overlays over the whole bench, hidden until opened; the dialog above the browser.
    addChildComponent (browser, -1);
    addChildComponent (saveDialog, -1);
    addAndMakeVisible (clickGuard, -1);
    clickGuard.watch (browser);
    clickGuard.watch (saveDialog);
    clickGuard.watch (analyserWell.getBandPanel());

    presetBar.onOpenBrowser = [this]
    { browser.open(); };
    presetBar.onSave = [this]
    { saveDialog.open(); };
    browser.onSaveAs = [this]
    { saveDialog.open(); };
    browser.onPresetChanged = [this]
    { presetBar.refresh(); };
    saveDialog.onClosed = [this]
    { presetBar.refresh(); };
    header.onViewChosen = [this] (View v)
    { setView (v); };
    strip.onFocusStation = [this] (int station)
    { setFocusStation (station); };
    allSix.onFocusStation = [this] (int station)
    { setFocusStation (station); };
    footer.onLayoutChanged = [this]
    {
        // The footer's height is part of the design height: lay the bench out again and let
        // the editor follow with the window.
        resized();
        repaint();
        // The window grows, moves or rescales with the footer: what lay under the pointer has gone.
        clickGuard.panelChanged();

        if (onPreferredSizeChanged)
            onPreferredSizeChanged();
    };

    setFocusStation (focusStation);

    // The keyboard focus rests on the bench itself, which ignores every key but Tab, whenever
    // no control holds it. Left to itself JUCE hands it to the first control it finds: when the
    // focused control is hidden (a view switch, the footer closing) or rebuilt, and when a
    // click lands beside the controls. Arrow keys then turn a knob the user never touched.
    setWantsKeyboardFocus (true);

    // Tab and Shift-Tab go round the bench's own controls and wrap at either end. The window
    // around the bench has buttons of its own (the app's "Options", the muted input's
    // "Settings..."): they show no mark while they hold the keys, and Return there opens a menu
    // or a dialog where the user meant to switch a station. The app's window keeps them off
    // the keys (see takeKeysBack).
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // JUCE leaves the keys with a control when a press lands on a panel that holds it (the
    // plate around a knob, a column of the all-six view): the bench hears every press and
    // takes them back itself.
    addMouseListener (this, true);
}

BenchView::~BenchView() = default;

namespace
{
    /** JUCE's keyboard traverser without a default: asked for a control to give the focus to,
        it names none, so the focus goes up to the bench. */
    struct NoDefaultControlTraverser : juce::KeyboardFocusTraverser
    {
        juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    };
} // namespace

std::unique_ptr<juce::ComponentTraverser> BenchView::createKeyboardFocusTraverser()
{
    return std::make_unique<NoDefaultControlTraverser>();
}

bool BenchView::keyPressed (const juce::KeyPress& key)
{
    // JUCE looks for the next control beside the component that holds the keys: for the bench
    // itself that is in the window, outside the round of its controls.
    if (! key.isKeyCode (juce::KeyPress::tabKey) || ! hasKeyboardFocus (false))
        return false;

    const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);
    if (! controls.empty())
        (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();

    return true;
}

void BenchView::takeKeysBack()
{
    if (! isShowing() || hasKeyboardFocus (false))
        return;

    if (browser.hasKeyboardFocus (true) || saveDialog.hasKeyboardFocus (true))
        return;

    grabKeyboardFocus();
}

PanelExtents BenchView::panelExtents() const
{
    return { DetailPlate::getPreferredHeight(),
             AllSixView::getPreferredWidth(),
             AllSixView::getPreferredHeight(),
             EmphasisRow::getPreferredHeight(),
             footer.getPreferredHeight() };
}

int BenchView::getPreferredWidth() const
{
    return BenchLayout::designWidth (view, panelExtents());
}

int BenchView::getPreferredHeight() const
{
    return BenchLayout::designHeight (view, panelExtents());
}

BenchLayout BenchView::currentLayout() const
{
    return BenchLayout::forView (view, getWidth(), getHeight(), panelExtents());
}

void BenchView::refresh()
{
    // 1. Header levels.
    header.updateLevels();

    // 2. The preset bar.
    presetBar.refresh();

    // 3. The footer's read-outs.
    footer.updateReadouts();

    // 4. By view: the plate (and its pointer, which follows a gliding tile) in focus; the
    // all-six view in allSix; nothing in emphasis.
    if (view == View::focus)
    {
        plate.refresh();
        plate.setPointerX (strip.focusedTileCentreX());
    }
    else if (view == View::allSix)
    {
        allSix.refresh();
    }

    // 5. Chain order, in every view, also while the strip is hidden.
    strip.pollOrder();
}

void BenchView::setView (View newView)
{
    if (newView == view)
        return;

    view = newView;
    header.setView (view);

    // No control keeps the keys across a view switch, whether its panel goes or stays.
    if (hasKeyboardFocus (true))
        grabKeyboardFocus();

    plate.setVisible (view == View::focus);
    allSix.setVisible (view == View::allSix);
    emphasisRow.setVisible (view == View::emphasis);
    strip.setVisible (view != View::allSix);

    // The emphasis row has chips of its own.
    analyserWell.setChipsVisible (view != View::emphasis);

    resized();
    repaint();

    // The window takes the new view's size and scale: another tab now lies under the pointer.
    clickGuard.panelChanged();

    if (onPreferredSizeChanged)
        onPreferredSizeChanged();
}

void BenchView::setFocusStation (int station)
{
    focusStation = juce::jlimit (0, numStations - 1, station);

    strip.setFocus (focusStation);
    plate.setStation (focusStation);
    allSix.setFocusStation (focusStation);
    emphasisRow.setStation (focusStation);
    analyserWell.setStation (focusStation);
    plate.setPointerX (strip.focusedTileCentreX());
    analyserWell.setTap (focusStation + 1);

    repaint();
}

void BenchView::mouseDown (const juce::MouseEvent& e)
{
    // A press on a control that takes the keys has given them to it; one that leaves them
    // where they are (the layer that ends a double-click) leaves them.
    auto* pressed = e.originalComponent;
    if (pressed == nullptr || pressed->getWantsKeyboardFocus() || ! pressed->getMouseClickGrabsKeyboardFocus())
        return;

    auto* focused = getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == this || ! isParentOf (focused))
        return;

    // A press that opened an overlay has given it the keys, and they stay there while it is open.
    if (browser.hasKeyboardFocus (true) || saveDialog.hasKeyboardFocus (true))
        return;

    grabKeyboardFocus();
}

void BenchView::paint (juce::Graphics& g)
{
    g.fillAll (palette().surface);
    g.setColour (juce::Colour (0xff000000).withAlpha (0.45f));
    g.drawRect (getLocalBounds(), 1);
}

void BenchView::resized()
{
    const auto layout = currentLayout();

    header.setBounds (layout.header);
    presetBar.setBounds (layout.presetBar);
    analyserWell.setBounds (layout.analyserWell);

    if (layout.strip.has_value())
        strip.setBounds (*layout.strip);

    if (layout.plate.has_value())
        plate.setBounds (*layout.plate);

    if (layout.allSix.has_value())
        allSix.setBounds (*layout.allSix);

    if (layout.emphasisRow.has_value())
        emphasisRow.setBounds (*layout.emphasisRow);

    footer.setBounds (layout.footer);

    browser.setBounds (layout.overlay);
    saveDialog.setBounds (layout.overlay);
    clickGuard.setBounds (getLocalBounds());

    if (view == View::focus)
        plate.setPointerX (strip.focusedTileCentreX());
}

} // namespace ox::bench
