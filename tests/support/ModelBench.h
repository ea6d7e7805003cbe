#pragma once

#include "editor/BenchView.h"
#include "processor/LumLumAudioProcessor.h"

namespace testsupport
{

/** A bench like the app's at its design size, on a processor of its own at its defaults: where
    the app's panels, rows and controls lie, in design units, for the app tests to click. */
struct ModelBench
{
    LumLumAudioProcessor processor;
    ox::bench::BenchView bench { processor };

    ModelBench()
    {
        bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
        bench.setVisible (true);
    }
};

} // namespace testsupport
