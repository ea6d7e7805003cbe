// The app's window around the bench: its own buttons ("Options", the muted input's
// "Settings...", the title bar's) and its title bar keep their mouse use but never keep the
// keys. Driven through the window's peer, as the windowing system drives it.
#include "editor/LumLumAudioProcessorEditor.h"
#include "processor/StandaloneWindow.h"

#include "support/Environment.h"
#include "support/OnScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
/** The window's buttons outside the editor, at any depth. */
void collectWindowButtons (juce::Component& parent, std::vector<juce::Button*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (child) != nullptr)
            continue;
        if (auto* button = dynamic_cast<juce::Button*> (child))
            found.push_back (button);
        collectWindowButtons (*child, found);
    }
}

juce::Button* buttonWithText (const std::vector<juce::Button*>& buttons, const juce::String& text)
{
    for (auto* b : buttons)
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}

/** The app's window with a fresh processor, on the test screen. */
struct AppWindow
{
    juce::PropertySet settings;
    ox::StandaloneWindow window { "Lum Lum Vuravazovi", juce::Colours::darkgrey, &settings };
    juce::int64 time = juce::Time::currentTimeMillis();

    AppWindow() { window.setVisible (true); }

    ~AppWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        // The settings dialog works on the window's device manager: it goes first.
        pumpUntil (nothingOpen);
    }

    LumLumAudioProcessorEditor* editor() const { return dynamic_cast<LumLumAudioProcessorEditor*> (window.getAudioProcessor()->getActiveEditor()); }

    /** Whether every menu and modal window has gone: a dismissed menu is deleted from the
        message loop, and stays on the list of active menus until then. */
    static bool nothingOpen()
    {
        return ! juce::PopupMenu::dismissAllActiveMenus() && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0
               && settingsDialog (false) == nullptr;
    }

    /** Runs the message loop until the condition holds, for at most ten seconds. */
    static bool pumpUntil (const std::function<bool()>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (! condition() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return condition();
    }

    void mouse (juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += mods.isAnyMouseButtonDown() ? 2000 : 50;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (mods.getRawFlags());
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    void press (juce::Point<float> p) { mouse (p, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> p) { mouse (p, juce::ModifierKeys()); }
    bool key (int code) { return window.getPeer()->handleKeyPress (juce::KeyPress (code)); }

    /** The middle of a component, in the window's own coordinates (its peer's). */
    juce::Point<float> centreOf (juce::Component& c) const { return window.getLocalArea (&c, c.getLocalBounds().toFloat()).getCentre(); }

    /** The "Audio/MIDI Settings" dialog, when it is open (or, unless only a shown one counts,
        not yet deleted). */
    static juce::Component* settingsDialog (bool shown = true)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (dialog->getName() == "Audio/MIDI Settings" && (dialog->isVisible() || ! shown))
                    return dialog;
        return nullptr;
    }
};

juce::String holderName (juce::Component* focused, ox::bench::BenchView& bench)
{
    if (focused == nullptr)
        return "nothing";
    if (focused == &bench)
        return "the bench";
    if (dynamic_cast<juce::DocumentWindow*> (focused) != nullptr)
        return "the window";
    if (auto* button = dynamic_cast<juce::Button*> (focused))
        return "button \"" + button->getButtonText() + "\" (" + button->getComponentID() + ")";
    return focused->getName().isNotEmpty() ? focused->getName() : juce::String ("a component without a name");
}
} // namespace

TEST (StandaloneWindowKeys, TheWindowsButtonsAndTitleBarLeaveTheKeysWithTheBench)
{
    SKIP_IF_MISSING (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty(), "needs a screen");
    testsupport::OnScreen::ignoreXErrors();

    AppWindow app;
    ASSERT_NE (app.window.getPeer(), nullptr);
    auto* editor = app.editor();
    ASSERT_NE (editor, nullptr);
    auto& bench = editor->getBench();
    auto& strip = bench.getStrip();
    const auto holder = [&]
    { return holderName (juce::Component::getCurrentlyFocusedComponent(), bench); };

    // Given the keys as it opens, the window hands them to the bench, and Tab goes on from
    // there to the first control.
    app.window.grabKeyboardFocus();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &bench) << "the opened window gave the keys to " << holder();
    app.key (juce::KeyPress::tabKey);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &strip.getRocker (0)) << "Tab from the opened window went to " << holder();

    // Opened without the keys (no window manager handed them on), the window hears the Tab
    // itself: it starts at the first control as well.
    juce::Component::unfocusAllComponents();
    app.key (juce::KeyPress::tabKey);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &strip.getRocker (0)) << "Tab with nothing holding the keys went to " << holder();

    // The fresh window shows its title bar buttons and the muted input's bar: none of them, nor
    // any other button outside the bench, takes the keys when JUCE offers it them.
    std::vector<juce::Button*> buttons;
    collectWindowButtons (app.window, buttons);
    auto* options = buttonWithText (buttons, "Options");
    auto* settingsButton = buttonWithText (buttons, "Settings...");
    ASSERT_NE (options, nullptr);
    ASSERT_NE (settingsButton, nullptr) << "the muted input's bar is shown on a fresh start";
    ASSERT_TRUE (settingsButton->isShowing());
    for (auto* b : buttons)
        EXPECT_FALSE (b->getWantsKeyboardFocus()) << "\"" << b->getButtonText() << "\" takes the keys";

    // A press on each, with a control holding the keys, hands them to the bench itself; the
    // press keeps its use: "Options" opens its menu, "Settings..." its dialog on the release.
    struct Case
    {
        const char* what;
        juce::Point<float> at;
        std::function<bool()> used;
    };
    const std::vector<Case> cases {
        { "Options", app.centreOf (*options), []
          { return juce::PopupMenu::dismissAllActiveMenus(); } },
        { "Settings...", app.centreOf (*settingsButton), []
          { return AppWindow::settingsDialog() != nullptr; } },
        { "the title bar", { (float) app.window.getWidth() / 2.0f, (float) app.window.getTitleBarHeight() / 2.0f }, []
          { return true; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        strip.getRocker (2).grabKeyboardFocus();
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &strip.getRocker (2)) << holder();

        app.press (c.at);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &bench) << "after the press the keys are with " << holder();
        app.release (c.at);
        EXPECT_TRUE (AppWindow::pumpUntil (c.used)) << "the press lost its mouse use";

        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        ASSERT_TRUE (AppWindow::pumpUntil (AppWindow::nothingOpen));
    }

    // "Options", its menu closed: Return opens nothing, and Tab goes to the bench's first
    // control, rocker 01.
    strip.getRocker (2).grabKeyboardFocus();
    app.press (app.centreOf (*options));
    app.release (app.centreOf (*options));
    ASSERT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu opened";
    ASSERT_TRUE (AppWindow::pumpUntil (AppWindow::nothingOpen));
    app.key (juce::KeyPress::returnKey);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "Return opened the menu again";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "Return opened something";
    app.key (juce::KeyPress::tabKey);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &strip.getRocker (0)) << "Tab went to " << holder();

    // The open save dialog keeps the keys in its name field through a press on the title bar.
    auto& saveDialog = bench.getSaveDialog();
    saveDialog.open();
    ASSERT_TRUE (saveDialog.hasKeyboardFocus (true)) << holder();
    const juce::Point<float> titleBar ((float) app.window.getWidth() / 2.0f, (float) app.window.getTitleBarHeight() / 2.0f);
    app.press (titleBar);
    app.release (titleBar);
    EXPECT_TRUE (saveDialog.hasKeyboardFocus (true)) << "the keys went to " << holder();
}
