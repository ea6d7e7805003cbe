#include "processor/StandaloneApp.h"

#include <csignal>

namespace ox
{

StandaloneApp::StandaloneApp()
{
    // A write past the file size limit ("ulimit -f", a full quota) would otherwise end the
    // program with SIGXFSZ, halfway through saving the settings and with a temporary file
    // left behind. Ignored, the write fails with EFBIG: the state writer reports it, and JUCE's
    // settings writer drops its temporary file and keeps the old settings.
    std::signal (SIGXFSZ, SIG_IGN);

    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    appProperties.setStorageParameters (options);
}

const juce::String StandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void StandaloneApp::initialise (const juce::String&)
{
    mainWindow = std::make_unique<StandaloneWindow> (getApplicationName(),
                                                     juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                     appProperties.getUserSettings());
    mainWindow->setVisible (true);
}

void StandaloneApp::shutdown()
{
    // A dialog still open as the app quits (the audio settings, which the window's close
    // button leaves standing) works on the window's device manager: it goes first. JUCE's
    // modal manager, which would delete it later, lets go of a dialog deleted under it.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            delete dialog;

    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
                                     {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit(); });
    }
    else
    {
        quit();
    }
}

} // namespace ox

// What JUCE's standalone entry point creates (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ox::StandaloneApp();
}
