#pragma once

#include "processor/StandaloneWindow.h"

#include <memory>

namespace ox
{

/** The standalone application: JUCE's own standalone app (the same settings file, window and
    quit handling) around StandaloneWindow. It is the process's host, so a write past the
    process's file size limit fails with an error instead of ending the program. */
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
};

} // namespace ox
