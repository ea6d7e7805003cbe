#include "processor/StandaloneWindow.h"

#include "editor/LumLumAudioProcessorEditor.h"
#include "processor/StateFile.h"

namespace ox
{

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title, background, settings, false)
{
    // JUCE holds the stored position inside the screen before it makes the window resizable,
    // and the border that comes with that widens the window by a few pixels on every side: a
    // window stored at (or past) the right or bottom edge would open that far past it.
    keepOnScreen();

    // The window itself takes no keys either: given them (as it opens, or when a dialog over
    // it closes), it hands them on to the bench, from where Tab starts at the first control.
    // Holding them itself, it would let Tab go nowhere.
    setWantsKeyboardFocus (false);
    keepButtonsOffTheKeys (*this);
    addMouseListener (&pressWatcher, true);
}

StandaloneWindow::~StandaloneWindow()
{
    removeMouseListener (&pressWatcher);
}

void StandaloneWindow::childrenChanged()
{
    juce::StandaloneFilterWindow::childrenChanged();
    keepButtonsOffTheKeys (*this);
}

void StandaloneWindow::keepButtonsOffTheKeys (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (child) != nullptr)
            continue;

        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            button->setWantsKeyboardFocus (false);
            button->setMouseClickGrabsKeyboardFocus (false);
        }

        keepButtonsOffTheKeys (*child);
    }
}

bench::BenchView* StandaloneWindow::findBench() const
{
    if (auto* processor = getAudioProcessor())
        if (auto* editor = dynamic_cast<LumLumAudioProcessorEditor*> (processor->getActiveEditor()))
            return &editor->getBench();
    return nullptr;
}

void StandaloneWindow::giveKeysToTheBench()
{
    if (auto* bench = findBench())
        bench->takeKeysBack();
}

bool StandaloneWindow::keyPressed (const juce::KeyPress& key)
{
    // A Tab that a control or the bench passed up is JUCE's to walk on with.
    auto* focused = getCurrentlyFocusedComponent();
    const bool nothingHoldsTheKeys = focused == nullptr || focused == this || ! isParentOf (focused);
    if (nothingHoldsTheKeys && key.isKeyCode (juce::KeyPress::tabKey))
    {
        if (auto* bench = findBench())
        {
            bench->takeKeysBack();
            if (bench->hasKeyboardFocus (false))
                return bench->keyPressed (key);
        }
    }

    return juce::StandaloneFilterWindow::keyPressed (key);
}

void StandaloneWindow::PressWatcher::mouseDown (const juce::MouseEvent& e)
{
    // Presses inside the editor are the bench's own business.
    if (e.originalComponent == nullptr || e.originalComponent->findParentComponentOfClass<juce::AudioProcessorEditor>() != nullptr
        || dynamic_cast<juce::AudioProcessorEditor*> (e.originalComponent) != nullptr)
        return;

    window.giveKeysToTheBench();
}

void StandaloneWindow::keepOnScreen()
{
    auto outer = getBounds();
    if (auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            outer = frame->addedTo (outer);

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer))
    {
        const auto shift = outer.constrainedWithin (display->userArea).getPosition() - outer.getPosition();
        if (shift != juce::Point<int>())
            setTopLeftPosition (getPosition() + shift);
    }
}

void StandaloneWindow::buttonClicked (juce::Button*)
{
    // "Options" opens on the press, before the window hears of it: the keys go to the bench
    // first, where the menu gives them back when it closes.
    giveKeysToTheBench();

    // The Options button's menu, as JUCE's window builds it.
    juce::PopupMenu menu;
    menu.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveStateItem, TRANS ("Save current state..."));
    menu.addItem (loadStateItem, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetItem, TRANS ("Reset to default state"));

    menu.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (menuCallback, this));
}

void StandaloneWindow::menuCallback (int result, StandaloneWindow* window)
{
    if (window == nullptr || result == 0)
        return;

    if (result == saveStateItem)
        window->askUserToSaveState();
    else if (result == loadStateItem)
        window->askUserToLoadState();
    else
        window->handleMenuResult (result);
}

void StandaloneWindow::askUserToSaveState()
{
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    chooseStateFile (TRANS ("Save current state"), StateFile::Choice::save, flags, [] (juce::AudioProcessor& processor, const juce::File& file)
                     {
        juce::String error;
        if (! StateFile::save (processor, file, error))
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Error whilst saving"), error); });
}

void StandaloneWindow::askUserToLoadState()
{
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    chooseStateFile (TRANS ("Load a saved state"), StateFile::Choice::load, flags, [] (juce::AudioProcessor& processor, const juce::File& file)
                     {
        // A file that the processor's reader refuses changes nothing, as JUCE's did; one that
        // cannot even be read, or is longer than any state, is reported as JUCE reported it.
        if (! StateFile::load (processor, file))
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Error whilst loading"),
                                                    TRANS ("Couldn't read from the specified file!")); });
}

void StandaloneWindow::chooseStateFile (const juce::String& title, StateFile::Choice choice, int flags, std::function<void (juce::AudioProcessor&, const juce::File&)> use)
{
    auto& holder = *pluginHolder;
    // JUCE's window would open on the documents folder itself, even where it is missing: the
    // chooser then offers "Documents" as the name of the file to save, in the home.
    const auto lastStateFile = holder.settings != nullptr ? holder.settings->getValue ("lastStateFile") : juce::String();
    const auto proposed = StateFile::proposedFile (choice,
                                                   lastStateFile,
                                                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                   juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    holder.stateFileChooser = std::make_unique<juce::FileChooser> (title, proposed, juce::String());

    holder.stateFileChooser->launchAsync (flags, [this, use = std::move (use)] (const juce::FileChooser& chooser)
                                          {
        const auto file = chooser.getResult();
        auto* processor = getAudioProcessor();
        if (file == juce::File() || processor == nullptr)
            return;

        // The folder of the file chosen is where the next chooser opens, as in JUCE's window.
        pluginHolder->setLastFile (chooser);
        use (*processor, file); });
}

} // namespace ox
