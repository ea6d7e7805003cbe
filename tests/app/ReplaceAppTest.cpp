// The save dialog's question before it replaces another preset, answered in the running app with
// a real mouse and keyboard: REPLACE is dimmed while a press of it would not be taken, and once
// it is drawn as active one plain click replaces; a user clicking on steadily replaces too. The
// question waiting to be answered is left as screenshots/presets-replace-waiting.png.
#include "editor/BenchView.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/AppDriver.h"
#include "support/ComponentImage.h"
#include "support/Environment.h"
#include "support/ModelBench.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

using testsupport::AppDriver;

namespace
{
/** The plain value of a parameter as a preset file holds it, or NaN. */
float storedValue (const juce::File& presetFile, const juce::String& id)
{
    if (const auto xml = juce::parseXML (presetFile))
        for (auto* state : xml->getChildIterator())
            for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    return (float) param->getDoubleAttribute ("value");
    return std::numeric_limits<float>::quiet_NaN();
}

/** The app with the user's own "My Vox" (its slow threshold pulled down), the factory "Tight
    Punch" current and the save dialog open with "My Vox" typed in: the next SAVE asks. */
struct ReplaceAppFixture : ::testing::Test
{
    testsupport::ModelBench model;
    ox::bench::BenchView& layout = model.bench;
    const ox::bench::PresetBar& bar = layout.getPresetBar();
    const ox::bench::SavePresetDialog& dialog = layout.getSaveDialog();
    juce::Point<float> saveButton, saveFill;
    const juce::Colour dimmed = ox::bench::palette().surface.overlaidWith (ox::bench::palette().ruleFaint);
    float tightPunchSlowThreshold = 0.0f;
    std::unique_ptr<AppDriver> app;
    juce::File myVox;

    void SetUp() override
    {
        SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

        saveButton = dialog.buttonBounds (1).getCentre().toFloat();
        saveFill = saveButton + juce::Point<float> (-40.0f, 0.0f); // beside its text
        model.processor.presetManager.applyFactoryPreset (0);
        tightPunchSlowThreshold = model.processor.apvts.getRawParameterValue ("slow_thresh")->load();

        app = std::make_unique<AppDriver>();
        ASSERT_TRUE (app->started());
        ASSERT_NE (app->window(), 0ul) << app->log();
        ASSERT_TRUE (app->locate().found()) << app->log();

        const auto presetFolder = app->homeFolder().getChildFile ("Documents/Lum Lum Vuravazovi/Presets");
        ASSERT_TRUE (presetFolder.createDirectory().wasOk());
        myVox = presetFolder.getChildFile ("My Vox.oxpreset");
        {
            juce::XmlElement root ("OXPRESET");
            root.setAttribute ("name", "My Vox");
            root.setAttribute ("category", "User");
            root.setAttribute ("designPeak", -12.0);
            root.setAttribute ("schemaVersion", 1);
            LumLumAudioProcessor mine;
            mine.apvts.getParameter ("slow_thresh")->setValueNotifyingHost (0.05f);
            root.addChildElement (mine.apvts.copyState().createXml().release());
            ASSERT_TRUE (root.writeTo (myVox));
        }
        ASSERT_LT (storedValue (myVox, "slow_thresh"), tightPunchSlowThreshold - 1.0f);

        // "›" to "Tight Punch", SAVE, and the name typed over the proposed one.
        const auto inBar = [&] (int zone)
        { return bar.getPosition().toFloat() + bar.zoneBounds (zone).getCentre().toFloat(); };
        ASSERT_TRUE (app->click (inBar (2)));
        ASSERT_TRUE (app->click (inBar (3)));
        ASSERT_TRUE (app->shows (saveFill, ox::bench::signalColour, "the dialog's SAVE", "replace-failure"));
        ASSERT_TRUE (app->type ("My Vox"));
    }

    bool replaced() const { return std::abs (storedValue (myVox, "slow_thresh") - tightPunchSlowThreshold) < 0.01f; }

    void expectReplacedAndClosed()
    {
        EXPECT_TRUE (app->waitFor ([&]
                              { return replaced(); }))
            << "\"My Vox\" still holds its own sound\n"
            << app->log();
        EXPECT_TRUE (app->shows ({ 12.0f, 300.0f }, ox::bench::palette().surface, "the bench, the dialog closed", "replace-failure"));
    }
};
} // namespace

TEST_F (ReplaceAppFixture, ReplaceActsOnASingleClickOnceItIsDrawnAsActive)
{
    // Return raises the question. Held down, it is one press still: REPLACE stays dimmed, and
    // neither its repeats nor a click answer.
    ASSERT_TRUE (app->keyDown ("Return"));
    EXPECT_TRUE (app->shows (saveFill, dimmed, "REPLACE, dimmed while Return is held", "replace-failure"));
    ASSERT_TRUE (app->click (saveButton));
    AppDriver::pause (500);
    EXPECT_TRUE (app->shows (saveFill, dimmed, "REPLACE, still dimmed", "replace-failure"));
    EXPECT_FALSE (replaced());
    EXPECT_TRUE (app->saveScreenshot (testsupport::screenshotFolder().getChildFile ("presets-replace-waiting.png")));

    // Let go, it turns active; one click replaces and closes the dialog.
    ASSERT_TRUE (app->keyUp ("Return"));
    EXPECT_TRUE (app->shows (saveFill, ox::bench::signalColour, "REPLACE, active", "replace-failure"));
    EXPECT_FALSE (replaced());
    ASSERT_TRUE (app->click (saveButton));
    expectReplacedAndClosed();

    app->closeAndExpectCleanExit();
    const testsupport::ReloadedState reloaded (app->savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (reloaded.processor.presetManager.getCurrentPresetName(), "My Vox");
    EXPECT_EQ (reloaded.processor.presetManager.getCurrentCategory(), 12);
}

TEST_F (ReplaceAppFixture, SteadyClicksOnSaveReplaceOnceTheQuestionHasStood)
{
    // Eight clicks 350 ms apart, all one multi-click to JUCE: the first asks, one of those after
    // the question has stood replaces.
    ASSERT_TRUE (app->clicks (saveButton, 8, 350));
    expectReplacedAndClosed();

    app->closeAndExpectCleanExit();
    const testsupport::ReloadedState reloaded (app->savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (reloaded.processor.presetManager.getCurrentPresetName(), "My Vox");
}
