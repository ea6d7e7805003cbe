/*
 * Checks that an InkedImageCache set as a child's cached image composites exactly the pixels that
 * JUCE's own buffered image gives, at scales 1, 1.5 and 2. Each Scene paints opaque noise and
 * holds a mostly transparent Sparse child, cached one way or the other. render draws a whole scene
 * at a scale into a fresh image, and differingPixels counts the pixels where two images disagree.
 * The test compares renders, checks the cache's inked area, then moves the disc with two partial
 * repaints and compares again.
 */
#include "editor/panels/InkedImageCache.h"

#include <gtest/gtest.h>

#include <random>

using ox::bench::InkedImageCache;

namespace
{
/** A mostly transparent drawing: a slanted line, a disc and a text, which the tests move. */
struct Sparse : juce::Component
{
    // The disc's centre in child coordinates; moving it and repainting its old and new boxes is
    // what changes the inked area.
    juce::Point<float> disc { 40.0f, 30.0f };

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::orange.withAlpha (0.8f));
        g.drawLine (5.0f, 150.0f, 180.0f, 120.0f, 1.4f);
        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (disc));
        g.setFont (12.0f);
        g.drawText ("EQ", juce::Rectangle<float> (250.0f, 160.0f, 40.0f, 14.0f), juce::Justification::centredLeft, false);
    }
};

/** Noise under a sparse child, so a skipped pixel that should have been blended shows. */
struct Scene : juce::Component
{
    Sparse child;
    // Noise wider and taller than the scene, so any pixel under the child that the cache skips or
    // blends wrongly differs from the buffered reference.
    juce::Image noise { juce::Image::ARGB, 600, 400, false, juce::SoftwareImageType() };

    explicit Scene (bool inked)
    {
        // The fixed seed gives both scenes the same noise, so their renders can differ only
        // through the child's caching.
        std::mt19937 random (3);
        for (int y = 0; y < noise.getHeight(); ++y)
            for (int x = 0; x < noise.getWidth(); ++x)
                noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random() | 0xff000000u));

        setSize (320, 200);
        addAndMakeVisible (child);
        child.setBounds (7, 5, 300, 180);
        // true installs the cache under test; false uses JUCE's whole buffered image as the
        // reference it must match.
        if (inked)
            child.setCachedComponentImage (new InkedImageCache (child));
        else
            child.setBufferedToImage (true);
    }

    void paint (juce::Graphics& g) override { g.drawImageAt (noise, 0, 0); }

    juce::Image render (float scale)
    {
        // The image is the scene's 320×200 times the scale, rounded (480×300 at 1.5), and starts
        // cleared.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (320 * scale), juce::roundToInt (200 * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintEntireComponent (g, true);
        return image;
    }
};

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}
} // namespace

class InkedImageCacheScales : public ::testing::TestWithParam<float>
{
};

TEST_P (InkedImageCacheScales, DrawsWhatTheWholeImageCacheDrawsAlsoAfterTheInkMoves)
{
    // Copying only the inked tiles must give the very pixels of copying the whole cached
    // image, also after the disc moves out of its tiles into empty ones, repainted in part.
    const float scale = GetParam();
    Scene whole (false), inked (true);

    EXPECT_EQ (differingPixels (whole.render (scale), inked.render (scale)), 0);
    const auto cache = dynamic_cast<InkedImageCache*> (inked.child.getCachedComponentImage());
    ASSERT_NE (cache, nullptr);
    // The inked bounds must cover less than the child's 300×180, and the spot at (200, 30) must
    // hold no ink yet.
    EXPECT_LT (cache->getInkedArea().getBounds().getHeight() * cache->getInkedArea().getBounds().getWidth(), 300 * 180)
        << "the empty corner beyond the line and the text holds no ink";
    EXPECT_FALSE (cache->getInkedArea().containsPoint ({ 200, 30 }));

    const auto before = inked.render (scale);
    for (auto* scene : { &whole, &inked })
    {
        const auto old = scene->child.disc;
        scene->child.disc = { 200.0f, 30.0f };
        // Both scenes get the same two repaints, each the disc's 9-unit box grown by 2 to take in
        // its antialiased edge, so only part of each cached image is redrawn.
        scene->child.repaint (juce::Rectangle<float> (9.0f, 9.0f).withCentre (old).getSmallestIntegerContainer().expanded (2));
        scene->child.repaint (juce::Rectangle<float> (9.0f, 9.0f).withCentre (scene->child.disc).getSmallestIntegerContainer().expanded (2));
    }

    const auto after = inked.render (scale);
    EXPECT_EQ (differingPixels (whole.render (scale), after), 0);
    EXPECT_GT (differingPixels (before, after), 40) << "the disc moved";
    // After the move the inked area holds the new spot and has let go of the old one at (40, 30).
    EXPECT_TRUE (cache->getInkedArea().containsPoint ({ 200, 30 }));
    EXPECT_FALSE (cache->getInkedArea().containsPoint ({ 40, 30 }));
}

// 1.5 puts tile edges on fractional pixels, which the whole numbers 1 and 2 do not.
INSTANTIATE_TEST_SUITE_P (Scales, InkedImageCacheScales, ::testing::Values (1.0f, 1.5f, 2.0f));
