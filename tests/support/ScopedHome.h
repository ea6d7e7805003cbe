#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ox::test
{

/** Points HOME at a fresh temporary folder (and clears XDG_DATA_HOME) for one test, so
    that the documents folder, the preset folder and the trash are the test's own and
    nothing depends on the machine. Restores both and removes the folder afterwards. */
class ScopedHome
{
public:
    ScopedHome()
        : root (juce::File::createTempFile ("home"))
    {
        root.createDirectory();
        saved[0] = read ("HOME");
        saved[1] = read ("XDG_DATA_HOME");
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_DATA_HOME");
    }

    ~ScopedHome()
    {
        restore ("HOME", saved[0]);
        restore ("XDG_DATA_HOME", saved[1]);
        root.deleteRecursively();
    }

    const juce::File& folder() const { return root; }

    /** Every file below the home folder, so that a test can see what was written. */
    juce::Array<juce::File> allFiles() const { return root.findChildFiles (juce::File::findFiles, true, "*"); }

    /** Every file under the home but those in its hidden folders and files, where the desktop's
        libraries keep their caches (a component drawn in a fresh home leaves dconf's there). */
    juce::Array<juce::File> visibleFiles() const
    {
        auto files = allFiles();
        files.removeIf ([this] (const juce::File& f)
                        { return f.getRelativePathFrom (root).startsWithChar ('.'); });
        return files;
    }

private:
    static std::optional<std::string> read (const char* name)
    {
        if (const char* v = std::getenv (name))
            return std::string (v);
        return std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    juce::File root;
    std::optional<std::string> saved[2];

    JUCE_DECLARE_NON_COPYABLE (ScopedHome)
};

} // namespace ox::test
