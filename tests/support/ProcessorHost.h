#pragma once

#include "processor/LumLumAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <random>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace ox::test
{

/** The processor as a host sees it: made through the plug-in entry point, laid out,
    prepared and run under its callback lock, with parameters moved as a host moves them. */
struct ProcessorHost
{
    std::unique_ptr<juce::AudioProcessor> owned { createPluginFilter() };
    LumLumAudioProcessor& processor { dynamic_cast<LumLumAudioProcessor&> (*owned) };

    explicit ProcessorHost (int numChannels = 2)
    {
        if (numChannels != 2)
            setChannels (numChannels);
    }

    bool setChannels (int numChannels)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return processor.setBusesLayout (layout);
    }

    void prepare (double sampleRate, int blockSize)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.processBlock (buffer, midi);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    /** Sets a value in the parameter's own units (a choice as its index, a switch as 0/1). */
    void set (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float get (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    int channels() const { return processor.getTotalNumOutputChannels(); }
};

/** Fills every channel with one of the test signals, continuing from `position`. */
enum class Signal
{
    noise,
    silence,
    dc,
    square,
    sine1k
};

inline void fill (juce::AudioBuffer<float>& buffer, Signal signal, double sampleRate, int64_t position, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int k = 0; k < buffer.getNumSamples(); ++k)
        {
            const auto n = (double) (position + k);
            float x = 0.0f;
            switch (signal)
            {
                case Signal::noise:
                    x = noise (rng);
                    break;
                case Signal::silence:
                    x = 0.0f;
                    break;
                case Signal::dc:
                    x = 0.5f;
                    break;
                case Signal::square:
                    x = std::fmod (n * 100.0 / sampleRate, 1.0) < 0.5 ? 1.0f : -1.0f;
                    break;
                case Signal::sine1k:
                    x = (float) std::sin (2.0 * M_PI * 1000.0 * n / sampleRate);
                    break;
            }
            buffer.setSample (c, k, x);
        }
}

/** The first sample that is not a finite, normal-or-zero number, as "channel:index", or empty. */
inline juce::String firstBadSample (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int k = 0; k < buffer.getNumSamples(); ++k)
        {
            const float x = buffer.getSample (c, k);
            const int kind = std::fpclassify (x);
            if (kind != FP_NORMAL && kind != FP_ZERO)
                return juce::String (c) + ":" + juce::String (k) + " = " + juce::String (x);
        }
    return {};
}

} // namespace ox::test
