#include "SignalChain.h"

#include <algorithm>
#include <limits>

namespace
{
namespace param = Parameters;

// The stages name the choices they act on; the table's texts must list them in that order.
static_assert (param::all[param::wobbleEra].numChoices() == WobbleEngine::numEras);
static_assert (param::all[param::wobbleShape].numChoices() == WobbleLfo::numShapes);
static_assert (param::all[param::unisonDist].numChoices() == UnisonEngine::numDistributions);
static_assert (param::all[param::unisonVoices].numChoices() == (int) UnisonEngine::voiceCounts.size());

/*  One NaN or infinity from the host would lodge in the filters and delay lines of the wet
    path and, through the feedback and the filter state, keep the effect producing NaN until
    the next prepare. The dry path keeps the host's samples as they are; the wet path gets
    silence in their place, and a ceiling far above any real signal (+96 dBFS) so that nothing
    can overflow to infinity inside the filters either. */
void keepWetInputFinite (const juce::dsp::AudioBlock<float>& block) noexcept
{
    constexpr float ceiling = 65536.0f;
    const int numSamples = (int) block.getNumSamples();

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        float* samples = block.getChannelPointer (channel);

        // Written as a comparison (false for NaN and infinity) so the loop vectorises.
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) <= std::numeric_limits<float>::max() ? juce::jlimit (-ceiling, ceiling, samples[i]) : 0.0f;
    }
}

/** The first `numChannels` channels and `numSamples` samples of a scratch buffer. */
juce::dsp::AudioBlock<float> partOf (juce::AudioBuffer<float>& scratch, size_t numChannels, size_t numSamples) noexcept
{
    return juce::dsp::AudioBlock<float> (scratch).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
}
} // namespace

SignalChain::SignalChain (const VectorMath& maths)
    : preDelay (maths),
      wobbleEngine (maths),
      unisonEngine (maths)
{
}

void SignalChain::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    spec.maximumBlockSize = std::max (spec.maximumBlockSize, (juce::uint32) 1);
    spec.numChannels = std::max (spec.numChannels, (juce::uint32) 1);
    nextPosition.reset();

    focusBand.prepare (spec);
    preDelay.prepare (spec);
    wobbleEngine.prepare (spec);
    unisonEngine.prepare (spec);
    engineBlend.prepare (spec);

    dryWetMixer.prepare (spec);
    dryWetMixer.setWetMixProportion (0.5f);
    dryWetMixer.reset();

    stereoWidth.prepare (spec);
    monoSafeLimiter.prepare (spec);
    bypassFade.prepare (spec);

    for (auto* scratch : { &wobbleBuffer, &unisonBuffer })
    {
        if (scratch->getNumChannels() != (int) spec.numChannels || scratch->getNumSamples() != (int) spec.maximumBlockSize)
            scratch->setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

        scratch->clear();
    }
}

void SignalChain::release()
{
    wobbleBuffer.setSize (0, 0);
    unisonBuffer.setSize (0, 0);
}

void SignalChain::reset() noexcept
{
    nextPosition.reset();
    focusBand.reset();
    preDelay.reset();
    wobbleEngine.reset();
    unisonEngine.reset();
    engineBlend.reset();
    dryWetMixer.reset();
    stereoWidth.reset();
    monoSafeLimiter.reset();
    bypassFade.reset();
}

void SignalChain::setRandomSeed (juce::int64 seed) noexcept
{
    juce::Random seeds (seed);
    wobbleEngine.setRandomSeed (seeds.nextInt64());
    unisonEngine.setRandomSeed (seeds.nextInt64());
}

double SignalChain::tempoOf (const Timeline& timeline) noexcept
{
    return timeline.bpm.value_or (120.0);
}

void SignalChain::setParameters (const ParameterSnapshot& p, const Timeline& timeline) noexcept
{
    WobbleEngine::Settings wobble;
    wobble.depthCents = WobbleEngine::eraScaledDepth (p[param::wobbleDepth], p.choice<WobbleEngine::Era> (param::wobbleEra));
    wobble.rateHz = p[param::wobbleRate];
    wobble.shape = p.choice<WobbleLfo::Shape> (param::wobbleShape);

    if (p.isOn (param::wobbleSync))
    {
        const auto division = WobbleEngine::nearestSyncDivision (wobble.rateHz, tempoOf (timeline));
        wobble.rateHz = division.rateHz;
        wobble.cyclesPerBeat = division.cyclesPerBeat;
    }

    UnisonEngine::Settings unison;
    unison.numVoices = UnisonEngine::voiceCountForIndex (p.choice (param::unisonVoices));
    unison.detuneCents = p[param::unisonDetune];
    unison.distribution = p.choice<UnisonEngine::Distribution> (param::unisonDist);
    unison.spreadPercent = p[param::unisonSpread];
    unison.randomPercent = p[param::randomAmount];

    focusBand.setEdges (p[param::focusLow], p[param::focusHigh]);
    preDelay.setTargets (p[param::delay], p[param::feedback]);
    wobbleEngine.setSettings (wobble);
    unisonEngine.setSettings (unison);
    engineBlend.setBlend (p[param::blend]);
    dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, p[param::mix] / 100.0f));
    stereoWidth.setWidth (p.isOn (param::monoSafe) ? 0.0f : p[param::width]);
    monoSafeLimiter.setEnabled (p.isOn (param::monoSafe));

    // The modulators follow a timeline that plays and says where it is; a block that does not
    // start where the last one ended (a loop, a locate, a new start) is a jump.
    if (timeline.isPlaying && timeline.samplePosition.has_value())
    {
        const auto position = *timeline.samplePosition;
        const bool jumped = nextPosition != position;
        wobbleEngine.followTimeline (position, timeline.quarterNotes, jumped);
        unisonEngine.followTimeline (position, jumped);

        nextPosition = position;
    }
    else
    {
        nextPosition.reset();
    }
}

void SignalChain::jumpToSettings (const ParameterSnapshot& parameters, const Timeline& timeline) noexcept
{
    // Every stage's reset ends its glides at the targets just set, or takes the next ones at
    // once.
    setParameters (parameters, timeline);
    reset();
    setParameters (parameters, timeline);
}

double SignalChain::tailSeconds (const ParameterSnapshot& p) noexcept
{
    const double preDelaySeconds = p[param::delay] / 1000.0;
    const double feedback = p[param::feedback] / 100.0;

    // The band rings on, then nothing leaves the engines later than their lines are long,
    // after the pre-delay. Each echo comes one pre-delay after the last, `feedback` times
    // weaker; at 0 ms there is nothing to repeat.
    double seconds = FocusBand::ringSeconds (p[param::focusLow]) + preDelaySeconds + EngineConstants::lineSeconds;

    if (feedback > 0.0 && preDelaySeconds > 0.0)
        seconds += std::ceil (std::log (0.001) / std::log (feedback)) * preDelaySeconds;

    return seconds;
}

void SignalChain::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto& block = context.getOutputBlock();
    const auto numChannels = std::min (block.getNumChannels(), (size_t) wobbleBuffer.getNumChannels());
    const auto numSamples = block.getNumSamples();

    if (numChannels == 0)
        return;

    for (size_t start = 0; start < numSamples; start += spec.maximumBlockSize)
    {
        const auto length = std::min ((size_t) spec.maximumBlockSize, numSamples - start);
        processPart (block.getSubsetChannelBlock (0, numChannels).getSubBlock (start, length));
    }

    if (nextPosition.has_value())
        *nextPosition += (juce::int64) numSamples;
}

void SignalChain::processPart (juce::dsp::AudioBlock<float> block) noexcept
{
    const juce::dsp::ProcessContextReplacing<float> inPlace (block);
    const bool bypassing = bypassFade.isFading();

    if (bypassing)
        bypassFade.keepInput (block);

    dryWetMixer.pushDrySamples (block);
    keepWetInputFinite (block);

    focusBand.process (inPlace);
    preDelay.process (inPlace);

    auto wobbleBlock = partOf (wobbleBuffer, block.getNumChannels(), block.getNumSamples());
    wobbleBlock.copyFrom (block);
    wobbleEngine.process (juce::dsp::ProcessContextReplacing<float> (wobbleBlock));

    auto unisonBlock = partOf (unisonBuffer, block.getNumChannels(), block.getNumSamples());
    unisonEngine.process (juce::dsp::ProcessContextNonReplacing<float> (block, unisonBlock));

    engineBlend.process (wobbleBlock, unisonBlock, block);
    dryWetMixer.mixWetSamples (block);

    stereoWidth.process (inPlace);
    monoSafeLimiter.process (inPlace);

    if (bypassing)
        bypassFade.process (inPlace);
}
