#pragma once

#include "processor/StateFile.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>

namespace ox
{
namespace bench
{
    class BenchView;
}

/** JUCE's standalone window with its title bar, Options menu, mute banner and settings, but
    whose "Save current state..." and "Load a saved state..." go through the project's checked
    writer and bounded reader (StateFile): JUCE's own writer can let a file cut short by a full
    disk replace a good one and report nothing, and its reader takes a file of any size. */
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    /** The settings are the application's and stay owned by it. */
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    /** A new title bar button or content (a reset builds the content again) is kept off the
        keys as well. */
    void childrenChanged() override;

    /** A Tab that reaches the window with nothing in it holding the keys (as after it opens,
        where no window manager hands it the keys) starts at the bench's first control, and a
        Shift-Tab at its last, as they do from the bench. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    /** Told of every press in the window; one outside the editor gives the bench the keys. */
    struct PressWatcher : juce::MouseListener
    {
        explicit PressWatcher (StandaloneWindow& w) : window (w) {}
        void mouseDown (const juce::MouseEvent& e) override;
        StandaloneWindow& window;
    };

    // JUCE's menu ids, which its handleMenuResult knows.
    enum MenuItem
    {
        audioSettingsItem = 1,
        saveStateItem = 2,
        loadStateItem = 3,
        resetItem = 4
    };

    /** The window's own buttons (the title bar's, "Options", the muted input's "Settings...")
        keep their mouse use but never take the keys: they show no mark while they hold them,
        and Return or Space there would open a menu or a dialog where the user meant to switch
        a station. Everything inside the editor is left as it is. */
    static void keepButtonsOffTheKeys (juce::Component& parent);
    /** The bench in the editor, or nullptr. */
    bench::BenchView* findBench() const;
    /** Gives the keys to the bench, after a press on the window around it. */
    void giveKeysToTheBench();

    /** Moves the window, frame and all, inside the work area of the screen it is on. */
    void keepOnScreen();
    void buttonClicked (juce::Button*) override;
    static void menuCallback (int result, StandaloneWindow* window);
    void askUserToSaveState();
    void askUserToLoadState();
    /** Asks for a file in JUCE's chooser, opened on the file or folder that StateFile proposes,
        and hands it to `use` with the processor, once one is chosen and the processor is there. */
    void chooseStateFile (const juce::String& title, StateFile::Choice choice, int flags, std::function<void (juce::AudioProcessor&, const juce::File&)> use);

    PressWatcher pressWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

} // namespace ox
