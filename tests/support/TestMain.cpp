#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace
{
/** The screen CTest gave this test, if it gave one ("id:screen12,slots:1" is display :12):
    the test runs alone on it, so no other test's window takes its keyboard focus. Set before
    JUCE opens any display. */
void useTheScreenGiven()
{
    const char* given = std::getenv ("CTEST_RESOURCE_GROUP_0_SCREENS");
    if (given == nullptr)
        return;

    const std::string text (given);
    const std::string prefix = "id:screen";
    if (text.rfind (prefix, 0) != 0)
        return;

    const auto end = text.find_first_not_of ("0123456789", prefix.size());
    const auto number = text.substr (prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
    if (! number.empty())
        setenv ("DISPLAY", (":" + number).c_str(), 1);
}
} // namespace

// One JUCE initialiser for the whole run: message manager, fonts and desktop for every test.
int main (int argc, char** argv)
{
    useTheScreenGiven();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
