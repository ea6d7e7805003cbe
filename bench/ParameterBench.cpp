#include "processor/LumLumAudioProcessor.h"

#include <benchmark/benchmark.h>

// Reading all six stations' settings happens on every audio block.
static void readAllStationSettings (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    LumLumAudioProcessor processor;
    for (auto _ : state)
        for (int s = 0; s < ox::numStations; ++s)
            benchmark::DoNotOptimize (ox::readStationSettings (processor.stationParams, s));
}
BENCHMARK (readAllStationSettings);

BENCHMARK_MAIN();
