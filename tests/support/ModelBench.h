#pragma once

#include "editor/BenchView.h"
#include "processor/LumLumAudioProcessor.h"

#include <memory>

namespace testsupport
{

/** A bench like the app's at its design size, on a processor of its own at its defaults: where
    the app's panels, rows and controls lie, in design units, for the app tests to click. */
struct ModelBench
{
    // On the heap: behind a processor of over a megabyte, the bench would lie further from the
    // object's start than UBSan's vptr check accepts.
    std::unique_ptr<LumLumAudioProcessor> ownedProcessor = std::make_unique<LumLumAudioProcessor>();
    LumLumAudioProcessor& processor = *ownedProcessor;
    ox::bench::BenchView bench { processor };

    ModelBench()
    {
        bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
        bench.setVisible (true);
    }
};

} // namespace testsupport
