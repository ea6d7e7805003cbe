#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace ox::bench
{

/** A component's image cache, as setBufferedToImage keeps one, that copies only the tiles of
    the image that hold any ink when it is drawn.

    A display drawn over a busy background (the analyser's spectra under the equaliser) is
    mostly transparent: its curve, a line and a few texts. Copying the whole image blends every
    one of its pixels at each repaint of what lies under it; a transparent pixel changes
    nothing, so only the 16-pixel tiles that hold one that is not are copied. The tiles are
    looked at again where the component painted itself anew. */
class InkedImageCache : public juce::CachedComponentImage
{
public:
    explicit InkedImageCache (juce::Component& owner);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    /** The tiles that hold ink, in the owner's coordinates (one unit wider on every side, for
        the resampling of a scaled copy). */
    const juce::RectangleList<int>& getInkedArea() const noexcept { return inkedArea; }

    static constexpr int tileSize = 16;

private:
    void findInk (const juce::RectangleList<int>& repainted);

    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> validArea;
    juce::RectangleList<int> inkedArea;
    std::vector<char> inkedTiles; // one per tile of the image, row by row
    int tileColumns = 0, tileRows = 0;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InkedImageCache)
};

} // namespace ox::bench
