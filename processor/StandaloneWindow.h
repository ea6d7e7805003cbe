#pragma once

#include "processor/StateFile.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>

namespace ox
{

/** JUCE's standalone window with its title bar, Options menu, mute banner and settings, but
    whose "Save current state..." and "Load a saved state..." go through the project's checked
    writer and bounded reader (StateFile): JUCE's own writer can let a file cut short by a full
    disk replace a good one and report nothing, and its reader takes a file of any size. */
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    /** The settings are the application's and stay owned by it. */
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings);

private:
    // JUCE's menu ids, which its handleMenuResult knows.
    enum MenuItem
    {
        audioSettingsItem = 1,
        saveStateItem = 2,
        loadStateItem = 3,
        resetItem = 4
    };

    /** Moves the window, frame and all, inside the work area of the screen it is on. */
    void keepOnScreen();
    void buttonClicked (juce::Button*) override;
    static void menuCallback (int result, StandaloneWindow* window);
    void askUserToSaveState();
    void askUserToLoadState();
    /** Asks for a file in JUCE's chooser, opened on the file or folder that StateFile proposes,
        and hands it to `use` with the processor, once one is chosen and the processor is there. */
    void chooseStateFile (const juce::String& title, StateFile::Choice choice, int flags, std::function<void (juce::AudioProcessor&, const juce::File&)> use);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

} // namespace ox
