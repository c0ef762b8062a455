#include "SessionState.h"

#include "util/Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace
{
// The compare slot not in use, a child of the session's root.
const juce::Identifier compareTag { "COMPARE" };

// The instance's random seed, a whole number in decimal on the session's root.
const juce::Identifier seedAttribute { "randomSeed" };

std::optional<juce::int64> seedIn (const juce::XmlElement& root)
{
    const auto text = root.getStringAttribute (seedAttribute).trim();
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return std::nullopt;

    // Beyond the range of a seed is not a seed of ours.
    errno = 0;
    const auto value = std::strtoll (text.toRawUTF8(), nullptr, 10);
    return errno == ERANGE ? std::nullopt : std::optional<juce::int64> (value);
}

/*  JUCE's XML parser keeps an attribute that an element repeats, and the tree built from it
    keeps both, while every reader sees only the first. Saving would then write the last one,
    so a parameter could lose its child ("id" given twice) or save a value other than the one
    that plays. Keep only the first of each name, the one that was read. */
void keepFirstOfRepeatedProperties (juce::ValueTree tree)
{
    std::set<juce::String> seen;
    std::vector<std::pair<juce::Identifier, juce::var>> firstOfEach;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        if (seen.insert (name.toString()).second)
            firstOfEach.emplace_back (name, tree.getProperty (name));
    }

    if ((int) firstOfEach.size() < tree.getNumProperties())
    {
        tree.removeAllProperties (nullptr);

        for (const auto& [name, value] : firstOfEach)
            tree.setProperty (name, value, nullptr);
    }

    for (auto child : tree)
        keepFirstOfRepeatedProperties (child);
}

/*  What AudioProcessor::getXmlFromBinary reads (magic number, a positive declared length,
    never more text than the block holds), with one more check: the text must be well-formed
    UTF-8, because JUCE's XML parser reads past the end of a broken multi-byte sequence.
    A block that fails any check is not a session of ours. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = std::min (sizeInBytes - 8, declaredLength);

    if (! isWellFormedUtf8 (text, (size_t) length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}
} // namespace

namespace SessionState
{
void write (juce::AudioProcessorValueTreeState& parameters, const Extras& extras, juce::MemoryBlock& destination)
{
    // The parameter state only writes back values that changed since its last flush, and
    // never the clamped value of one restored from out of range. Write every parameter's
    // current value into the copy, as a restore would read it back (snapped to its step), so
    // that a session saves the same before and after it is reloaded.
    auto state = parameters.copyState();

    for (auto* parameter : parameters.processor.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        auto child = state.getChildWithProperty ("id", ranged.getParameterID());

        if (! child.isValid())
            continue;

        const float playing = parameters.getRawParameterValue (ranged.getParameterID())->load();
        child.setProperty ("value", ranged.convertFrom0to1 (ranged.convertTo0to1 (playing)), nullptr);
    }

    if (auto xml = state.createXml())
    {
        xml->setAttribute ("currentPreset", extras.presetName);

        // Written only when they say something, so a plain session reads as it always has
        // (a restored tree may still carry them from the block it came from).
        xml->removeAttribute ("presetModified");
        xml->removeAttribute ("editorScale");
        xml->removeAttribute (seedAttribute);
        xml->deleteAllChildElementsWithTagName (compareTag);

        if (extras.presetModified)
            xml->setAttribute ("presetModified", 1);
        if (! juce::exactlyEqual (extras.editorScale, 1.0f))
            xml->setAttribute ("editorScale", (double) extras.editorScale);
        if (extras.randomSeed.has_value())
            xml->setAttribute (seedAttribute, juce::String (*extras.randomSeed));

        if (extras.otherSlot)
        {
            auto* compare = xml->createNewChildElement (compareTag);
            compare->setAttribute ("active", extras.activeSlot);
            compare->setAttribute ("preset", extras.otherSlot->presetName);
            if (extras.otherSlot->presetModified)
                compare->setAttribute ("presetModified", 1);

            for (const auto& [id, plain] : extras.otherSlot->plainValues)
            {
                auto* parameter = compare->createNewChildElement ("PARAM");
                parameter->setAttribute ("id", id);
                parameter->setAttribute ("value", plain);
            }
        }

        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    }
}

std::optional<Extras> read (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
{
    auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return std::nullopt;

    if (xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
    {
        auto restored = juce::ValueTree::fromXml (*xml);
        keepFirstOfRepeatedProperties (restored);
        restored.removeChild (restored.getChildWithName (compareTag), nullptr);
        parameters.replaceState (restored);

        for (auto* parameter : parameters.processor.getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            const float restoredPlain = parameters.getRawParameterValue (ranged.getParameterID())->load();

            // A stored value such as "nan" gets past the parameters' own clamping; such a value
            // means nothing, so the parameter goes back to its default.
            if (! std::isfinite (ranged.getValue()) || ! std::isfinite (restoredPlain))
            {
                ranged.setValueNotifyingHost (ranged.getDefaultValue());
                continue;
            }

            // The state only writes a parameter whose plain value changed, so a switch a host
            // left at an in-between normalised value (0.49 still reads as off) would keep it,
            // and a host would keep its own copy of any value that did not move. Hosts compare
            // normalised values after a restore: leave and announce exactly the restored one
            // (without a round trip through the range, which could move a skewed value).
            const float restoredNormalised = ranged.convertTo0to1 (restoredPlain);

            if (juce::exactlyEqual (ranged.getValue(), restoredNormalised))
                ranged.sendValueChangedMessageToListeners (restoredNormalised);
            else
                ranged.setValueNotifyingHost (restoredNormalised);
        }
    }

    Extras extras;

    // The name travels even in a block from another product: an empty attribute is a
    // deliberate empty name, a missing one means the default.
    extras.presetName = xml->hasAttribute ("currentPreset") ? xml->getStringAttribute ("currentPreset") : juce::String ("Default");
    extras.presetModified = xml->getBoolAttribute ("presetModified");

    const auto scale = xml->getDoubleAttribute ("editorScale", 1.0);
    extras.editorScale = std::isfinite (scale) ? (float) scale : 1.0f;
    extras.randomSeed = seedIn (*xml);

    // The compare slot not in use, with a value for every parameter: one it lacks (or holds
    // as nonsense) takes the parameter's default.
    if (auto* compare = xml->getChildByName (compareTag))
    {
        OtherSlot other;
        other.presetName = compare->getStringAttribute ("preset", "Default");
        other.presetModified = compare->getBoolAttribute ("presetModified");

        for (auto* parameter : parameters.processor.getParameters())
        {
            const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            const auto id = ranged.getParameterID();
            auto plain = ranged.convertFrom0to1 (ranged.getDefaultValue());

            if (auto* stored = compare->getChildByAttribute ("id", id))
                if (const auto value = stored->getDoubleAttribute ("value", (double) plain); std::isfinite (value))
                    plain = ranged.convertFrom0to1 (ranged.convertTo0to1 ((float) value));

            other.plainValues[id] = plain;
        }

        extras.activeSlot = compare->getStringAttribute ("active") == "B" ? "B" : "A";
        extras.otherSlot = std::move (other);
    }

    return extras;
}
} // namespace SessionState
