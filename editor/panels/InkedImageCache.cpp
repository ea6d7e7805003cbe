/*
 * Keeps the owner's painted image at the display's physical scale and, when drawing it, copies
 * only the tiles found to hold non-transparent pixels. paint rebuilds the image on a size or scale
 * change. It repaints into the image only what invalidate or invalidateAll took out of validArea,
 * and findInk re-examines the tiles that part touched. inkedArea, the merged inked tiles, then
 * clips the copy, and releaseResources drops the image so the next paint starts over.
 */
#include "editor/panels/InkedImageCache.h"

#include <cstdint>
#include <cstring>

namespace ox::bench
{

InkedImageCache::InkedImageCache (juce::Component& c) : owner (c) {}

void InkedImageCache::paint (juce::Graphics& g)
{
    scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto compBounds = owner.getLocalBounds();
    const auto imageBounds = compBounds * scale;

    // A new size or scale starts from an empty image with every tile unmarked. At scale 2, a 200
    // by 100 owner gives a 400 by 200 image of 25 by 13 tiles. The image is at least one pixel
    // each way even when the owner is empty.
    if (image.isNull() || image.getBounds() != imageBounds)
    {
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, imageBounds.getWidth()), juce::jmax (1, imageBounds.getHeight()), true);
        validArea.clear();
        tileColumns = (image.getWidth() + tileSize - 1) / tileSize;
        tileRows = (image.getHeight() + tileSize - 1) / tileSize;
        inkedTiles.assign ((size_t) (tileColumns * tileRows), 0);
    }

    if (! validArea.containsRectangle (compBounds))
    {
        juce::RectangleList<int> repainted (compBounds);
        repainted.subtract (validArea);

        {
            juce::Graphics imG (image);
            auto& lg = imG.getInternalContext();
            lg.addTransform (juce::AffineTransform::scale (scale));

            // Clipping out what is still valid means only the invalid part is cleared to
            // transparent and painted again.
            for (auto& r : validArea)
                lg.excludeClipRectangle (r);

            lg.setFill (juce::Colours::transparentBlack);
            lg.fillRect (compBounds, true);
            lg.setFill (juce::Colours::black);

            owner.paintEntireComponent (imG, true);
        }

        findInk (repainted);
    }

    // Once painted, the whole owner counts as valid until the next invalidate.
    validArea = compBounds;

    if (inkedArea.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (inkedArea);
    // An opaque colour carrying the owner's alpha sets the opacity the image is drawn with.
    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    g.drawImageTransformed (image,
                            juce::AffineTransform::scale ((float) compBounds.getWidth() / (float) image.getWidth(),
                                                          (float) compBounds.getHeight() / (float) image.getHeight()),
                            false);
}

void InkedImageCache::findInk (const juce::RectangleList<int>& repainted)
{
    // The repainted area in image pixels, one more on every side for the edges a scaled paint
    // anti-aliases; each tile it touches is looked at again.
    juce::RectangleList<int> pixels;
    for (auto& r : repainted)
        pixels.add ((r.toFloat() * scale).getSmallestIntegerContainer().expanded (1));

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const int w = image.getWidth(), h = image.getHeight();

    for (int ty = 0; ty < tileRows; ++ty)
        for (int tx = 0; tx < tileColumns; ++tx)
        {
            const juce::Rectangle<int> tile (tx * tileSize, ty * tileSize, tileSize, tileSize);
            if (! pixels.intersectsRectangle (tile))
                continue;

            // Premultiplied: a transparent pixel is all zero.
            const int x0 = tile.getX(), x1 = juce::jmin (tile.getRight(), w);
            std::uint32_t ink = 0;
            // A tile holds ink when any pixel word in it is nonzero, and OR-ing the words finds
            // that. The scan stops at the end of the first pixel row in which one turned up. Tiles
            // outside the repainted area keep their earlier mark.
            for (int y = tile.getY(); y < juce::jmin (tile.getBottom(), h) && ink == 0; ++y)
            {
                const auto* line = data.getLinePointer (y) + (size_t) x0 * (size_t) data.pixelStride;
                for (int x = 0; x < (x1 - x0) * data.pixelStride; x += 4)
                {
                    std::uint32_t word;
                    std::memcpy (&word, line + x, 4);
                    ink |= word;
                }
            }
            inkedTiles[(size_t) (ty * tileColumns + tx)] = ink != 0 ? 1 : 0;
        }

    // Runs of inked tiles along each row of tiles, back in the owner's coordinates.
    inkedArea.clear();
    for (int ty = 0; ty < tileRows; ++ty)
        for (int tx = 0; tx < tileColumns;)
        {
            if (inkedTiles[(size_t) (ty * tileColumns + tx)] == 0)
            {
                ++tx;
                continue;
            }
            int end = tx + 1;
            while (end < tileColumns && inkedTiles[(size_t) (ty * tileColumns + end)] != 0)
                ++end;

            // A run of inked tiles becomes one rectangle, scaled back to the owner's units. Tiles
            // 3 to 5 of tile row 2 at scale 2 span image pixels (48, 32, 48, 16) and owner units
            // (24, 16, 24, 8), which become (23, 15, 26, 10) once widened.
            const auto run = juce::Rectangle<int> (tx * tileSize, ty * tileSize, (end - tx) * tileSize, tileSize).toFloat() / scale;
            inkedArea.add (run.getSmallestIntegerContainer().expanded (1));
            tx = end;
        }
    inkedArea.clipTo (owner.getLocalBounds());
}

bool InkedImageCache::invalidateAll()
{
    validArea.clear();
    return true;
}

bool InkedImageCache::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void InkedImageCache::releaseResources()
{
    image = juce::Image();
    inkedArea.clear();
    inkedTiles.clear();
    tileColumns = tileRows = 0;
}

} // namespace ox::bench
