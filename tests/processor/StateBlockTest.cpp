#include "processor/StateBlock.h"
#include "support/HostileXml.h"
#include "support/Mutations.h"
#include "support/ProcessorHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using ox::test::ProcessorHost;

namespace
{
using Values = std::map<juce::String, float>;

Values rawValues (LumLumAudioProcessor& p)
{
    Values values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
    return values;
}

/** Every parameter at a random legal value, and the identity and scale properties set. */
void scramble (ProcessorHost& host, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* parameter : host.processor.getParameters())
        parameter->setValueNotifyingHost (unit (rng));

    host.processor.presetManager.setCurrentPreset ("Night Bus", 7, -14.5f, "Glue for a late mix");
    host.processor.apvts.state.setProperty ("editorScale", 0.85, nullptr);
}

juce::MemoryBlock stateOf (LumLumAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::String xmlText (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
}

/** The parameter tree with its properties; "schemaVersion" belongs to blocks, not to the tree. */
juce::String treeText (LumLumAudioProcessor& p)
{
    auto tree = p.apvts.copyState();
    tree.removeProperty ("schemaVersion", nullptr);
    return tree.createXml()->toString();
}

juce::MemoryBlock wrap (const juce::String& text)
{
    juce::XmlDocument doc (text);
    juce::MemoryBlock block;
    if (auto xml = doc.getDocumentElement())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** A block around any text, laid out as copyXmlToBinary does, without parsing it first. */
juce::MemoryBlock rawBlock (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return out.getMemoryBlock();
}

/** A block laid out as copyXmlToBinary does, around raw bytes (no terminating zero). */
juce::MemoryBlock byteBlock (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0x21324356);
    out.writeInt ((int) bytes.size());
    out.write (bytes.data(), bytes.size());
    return out.getMemoryBlock();
}

/** The text of a block with "Night Bus" as its name replaced by some text. */
juce::String withName (const juce::String& text, const std::string& name)
{
    jassert (text.contains ("presetName=\"Night Bus\""));
    return text.replace ("presetName=\"Night Bus\"", "presetName=\"" + juce::String (name) + "\"");
}

/** The block's text with a second "value" given to one parameter, the other of 0 and 1 than
    the one it holds: a reader that took either would play something else than the other. */
juce::MemoryBlock withValueTwice (const juce::MemoryBlock& block, const juce::String& id)
{
    auto text = xmlText (block);
    const auto attribute = "id=\"" + id + "\" value=\"";
    const auto start = text.indexOf (attribute);
    jassert (start >= 0);
    const auto valueStart = start + attribute.length();
    const auto valueEnd = text.indexOf (valueStart, "\"");
    const auto other = text.substring (valueStart, valueEnd).getDoubleValue() == 0.0 ? "1.0" : "0.0";
    return rawBlock (text.substring (0, valueEnd + 1) + " value=\"" + other + "\"" + text.substring (valueEnd + 1));
}

/** The block with one parameter's value attribute replaced by some text. */
juce::MemoryBlock withValue (const juce::MemoryBlock& block, const juce::String& id, const juce::String& value)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == id)
            child->setAttribute ("value", value);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}
} // namespace

TEST (StateBlock, RoundTripRestoresEveryValueAndTheIdentity)
{
    ProcessorHost source;
    scramble (source, 1234);
    const auto block = stateOf (source.processor);
    const auto saved = rawValues (source.processor);
    ASSERT_EQ ((int) saved.size(), ox::numParameters);

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "LumLum");
    EXPECT_EQ (xml->getStringAttribute ("schemaVersion"), "1");

    ProcessorHost restored;
    restored.processor.setStateInformation (block.getData(), (int) block.getSize());

    const auto values = rawValues (restored.processor);
    for (const auto& [id, value] : saved)
        EXPECT_EQ (values.at (id), value) << id;

    auto& presets = restored.processor.presetManager;
    EXPECT_EQ (presets.getCurrentPresetName(), "Night Bus");
    EXPECT_EQ (presets.getCurrentCategory(), 7);
    EXPECT_EQ (presets.getCurrentPresetNote(), "Glue for a late mix");
    EXPECT_EQ (presets.getDesignPeak(), -14.5f);
    EXPECT_EQ ((double) restored.processor.apvts.state["editorScale"], 0.85);

    // Saving the restored processor gives the same block back.
    EXPECT_EQ (xmlText (stateOf (restored.processor)), xmlText (block));
}

TEST (StateBlock, ABrokenOrForeignBlockChangesNothing)
{
    ProcessorHost reference;
    scramble (reference, 77);
    const auto good = stateOf (reference.processor);

    std::mt19937 rng (5);
    juce::MemoryBlock randomBytes (4096);
    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = (char) (rng() & 0xff);

    juce::MemoryBlock wrongMagic (good);
    wrongMagic[0] = (char) (wrongMagic[0] ^ 0x01);

    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);

    juce::MemoryBlock eightBytes (good.getData(), 8);

    const juce::String umlauts = juce::CharPointer_UTF8 ("B\xc3\xa4se \xc3\x96ne \xe2\x82\xac");
    ASSERT_TRUE (xmlText (good).contains ("presetName=\"Night Bus\""));
    const auto umlautName = xmlText (good).replace ("presetName=\"Night Bus\"", "presetName=\"" + umlauts + "\"").toStdString();

    auto foreignText = xmlText (good).replace ("<LumLum ", "<OtherPlugin ").replace ("</LumLum>", "</OtherPlugin>");
    const auto foreign = wrap (foreignText);
    ASSERT_GT (foreign.getSize(), 8u);

    // Blocks made from another processor's state would show any value taken over; the nan
    // and inf rows carry the target's own state with "push" (at its default) damaged.
    using Make = std::function<juce::MemoryBlock (const juce::MemoryBlock& own)>;
    auto fixed = [] (juce::MemoryBlock block)
    { return Make ([block] (const juce::MemoryBlock&)
                   { return block; }); };
    struct Case
    {
        const char* name;
        Make make;
    };
    const Case cases[] = {
        { "empty", fixed ({}) },
        { "8 bytes", fixed (eightBytes) },
        { "random bytes", fixed (randomBytes) },
        { "wrong magic", fixed (wrongMagic) },
        { "truncated", fixed (truncated) },
        { "foreign root", fixed (foreign) },
        // Either of these used to run the XML reader's stack out and take the host down.
        { "self-referencing entity", fixed (rawBlock ("<!DOCTYPE LumLum [<!ENTITY a \"&a;&a;\">]><LumLum x=\"&a;\"/>")) },
        { "absurd nesting", fixed (rawBlock ("<LumLum>" + juce::String::repeatedString ("<a>", 200000) + "</LumLum>")) },
        // A text that ends inside a multi-byte character: a reader stepping by characters
        // would walk over the end of the block.
        { "cut UTF-8 sequence", fixed (byteBlock ("<?xml fers\xe2\x82")) },
        { "cut UTF-8 after the root", fixed (byteBlock ("<?xml version=\"1.0\"?><LumLum\xe2\x82")) },
        { "stray continuation byte", fixed (byteBlock ("<?xml version=\"1.0\"?><LumLum a=\"\x82\"/>")) },
        // XML that stops inside the root's tag would read as a state without parameters.
        { "cut inside the root tag", fixed (rawBlock ("<?xml version=\"1.0\"?><LumLum")) },
        { "cut inside an attribute", fixed (rawBlock ("<?xml version=\"1.0\"?><LumLum presetName=\"Kit")) },
        { "cut inside a comment", fixed (rawBlock ("<?xml version=\"1.0\"?><LumLum><!-- <PARAM id=\"push\" value=\"3\"/>")) },
        // Each new tag or attribute name costs the parser an insert into a sorted table: many
        // thousand distinct ones would hold the host for seconds.
        { "20,000 distinct tags", fixed (rawBlock (xmlText (good).replace ("</LumLum>", juce::String (ox::test::distinctTags (20000)) + "</LumLum>"))) },
        { "12,000 distinct attributes", fixed (rawBlock (xmlText (good).replace ("<LumLum ", "<LumLum" + juce::String (ox::test::distinctAttributes (12000)) + " "))) },
        // One byte that is no UTF-8 in a name beyond ASCII: no mangled name comes in.
        { "stray byte beside a UTF-8 name", fixed (byteBlock (std::string (umlautName).insert (umlautName.find ("presetName=\"") + 12, "\xff"))) },
        { "value nan", [] (const juce::MemoryBlock& own)
          { return withValue (own, "push", "nan"); } },
        { "value inf", [] (const juce::MemoryBlock& own)
          { return withValue (own, "push", "inf"); } },
        // JUCE's own number reader overflows a signed int on an exponent of ten digits.
        { "value with a ten-digit exponent", [] (const juce::MemoryBlock& own)
          { return withValue (own, "push", ox::test::longExponent); } },
        // The reader grows an attribute value by one character per reference and copies the
        // value so far each time: a megabyte of them held the message thread for seconds, and
        // a few hundred spread through a long value cost as much.
        { "1 MB of character references in the name", fixed (rawBlock (withName (xmlText (good), ox::test::characterReferences (100000)))) },
        { "20,000 character references within 256 KB", fixed (rawBlock (withName (xmlText (good), ox::test::characterReferences (20000)))) },
        { "600 character references spread through 200 KB", fixed (rawBlock (withName (xmlText (good), ox::test::spreadReferences (600, 200 * 1024)))) },
        { "padded beyond 256 KB", fixed (rawBlock ("<!-- " + juce::String::repeatedString ("p", 256 * 1024) + " -->" + xmlText (good))) },
        // XML allows an attribute once: a value given twice would play one and save the other.
        { "a value given twice", [] (const juce::MemoryBlock& own)
          { return withValueTwice (own, "up_emph_scope"); } },
        // References to what is no character would come in as text that is no valid UTF-8.
        { "a surrogate half in the name", fixed (rawBlock (withName (xmlText (good), "A&#xD800;B"))) },
        { "a name beyond Unicode", fixed (rawBlock (withName (xmlText (good), "&#x110000;"))) },
        { "a name of eight hex digits", fixed (rawBlock (withName (xmlText (good), "&#xFFFFFFFF;"))) },
        { "a zero in the name", fixed (rawBlock (withName (xmlText (good), "A&#0;B"))) },
    };

    for (const auto& c : cases)
    {
        ProcessorHost host;
        scramble (host, 31);
        host.processor.presetManager.applyFactoryPreset (3);
        host.set ("push", 0.0f);
        host.set ("sat_drive", 20.0f); // modified against the preset just applied
        ASSERT_TRUE (host.processor.presetManager.isModified());

        const auto before = rawValues (host.processor);
        const auto treeBefore = treeText (host.processor);
        ASSERT_EQ (before.at ("push"), 0.0f);

        const auto block = c.make (stateOf (host.processor));
        host.processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (rawValues (host.processor), before) << c.name;
        EXPECT_EQ (treeText (host.processor), treeBefore) << c.name;
        EXPECT_TRUE (host.processor.presetManager.isModified()) << c.name << ": the preset snapshot was lost";
    }
}

TEST (StateBlock, NonFiniteValuesBecomeTheParametersDefaults)
{
    ProcessorHost source;
    scramble (source, 9);
    auto block = stateOf (source.processor);
    const char* const ids[] = { "in_gain", "sat_drive", "fast_eq1_f", "latency_class", "lim_bypass", "push", "up_ratio", "slow_knee", "clip_ceiling" };
    const char* const texts[] = { "nan", "inf", "-inf", "NaN", "1e999", "", ox::test::longExponent, "-4.2e-9980926514", "1e39" };
    for (size_t i = 0; i < std::size (ids); ++i)
        block = withValue (block, ids[i], texts[i]);

    ProcessorHost target;
    target.processor.setStateInformation (block.getData(), (int) block.getSize());

    const auto saved = rawValues (source.processor);
    const auto values = rawValues (target.processor);
    for (const auto& [id, value] : saved)
    {
        const bool damaged = std::find_if (std::begin (ids), std::end (ids), [&] (const char* d)
                                           { return id == d; })
                             != std::end (ids);
        if (damaged)
        {
            auto& p = target.parameter (id);
            EXPECT_EQ (values.at (id), p.convertFrom0to1 (p.getDefaultValue())) << id;
        }
        else
        {
            EXPECT_EQ (values.at (id), value) << id;
        }
    }
}

TEST (StateBlock, ASavedStateHoldsTheValuesInForce)
{
    // Values that a parameter cannot hold, as a hand-edited block or another version may
    // bring them: each plays as the nearest value of its range and grid, and the very next
    // block must say so (it used to write the value back as it came).
    struct Row
    {
        const char* id;
        const char* stored;
        float inForce; // from the parameter's range and step
    };
    const Row rows[] = {
        { "up_ratio", "250", 20.0f }, // ratio 1 to 20
        { "up_ratio", "0.25", 1.0f },
        { "fast_thresh", "-75", -60.0f }, // -60 to 0 dB
        { "fast_thresh", "-20.04", -20.0f }, // steps of 0.1 dB
        { "in_gain", "1e30", 24.0f }, // -24 to 24 dB
        { "lim_nbox", "2.4", 2.0f }, // 1 to 4, whole steps
        { "sat_model", "12", 8.0f }, // nine models
        { "clip_model", "-3", 0.0f },
        { "lim_bypass", "7", 1.0f },
        { "spare_03", "-0.5", 0.0f }, // 0 to 1
    };

    ProcessorHost source;
    scramble (source, 21);
    const auto own = stateOf (source.processor);

    auto savedValue = [] (const juce::MemoryBlock& block, const char* id)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        const auto* param = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
        return param != nullptr ? param->getStringAttribute ("value") : juce::String ("(none)");
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " " + row.stored);
        const auto block = withValue (own, row.id, row.stored);
        ProcessorHost host;

        // Restored twice, as a host that reloads a session does: the second time the
        // parameter holds its value already.
        for (int restore = 1; restore <= 2; ++restore)
        {
            SCOPED_TRACE ("restore " + juce::String (restore));
            host.processor.setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_FLOAT_EQ (host.processor.apvts.getRawParameterValue (row.id)->load(), row.inForce);

            const auto next = stateOf (host.processor);
            EXPECT_FLOAT_EQ (savedValue (next, row.id).getFloatValue(), row.inForce) << savedValue (next, row.id);

            // The rest of the block comes through as it was.
            auto values = rawValues (host.processor);
            auto expected = rawValues (source.processor);
            values.erase (row.id);
            expected.erase (row.id);
            EXPECT_EQ (values, expected);
        }
    }
}

TEST (StateBlock, DamagedBlocksNeverCrashAndTheRejectedOnesChangeNothing)
{
    ProcessorHost host;
    scramble (host, 4242);
    // A factory name, so that the restored state has a reference to be modified against.
    host.processor.presetManager.setCurrentPreset ("Kit Glue", 2, -12.0f, "warm");
    const auto good = stateOf (host.processor);
    host.processor.setStateInformation (good.getData(), (int) good.getSize());
    host.processor.apvts.getParameter ("sat_drive")->setValueNotifyingHost (0.75f);
    ASSERT_TRUE (host.processor.presetManager.isModified());

    // Parameter values and the tree's own properties: all that a read can change.
    auto outline = [&host]
    {
        juce::String text;
        for (auto* parameter : host.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                text << juce::String (ranged->convertFrom0to1 (ranged->getValue()), 7) << ' ';
        const auto& state = host.processor.apvts.state;
        for (int i = 0; i < state.getNumProperties(); ++i)
            text << state.getPropertyName (i).toString() << '=' << state[state.getPropertyName (i)].toString() << ' ';
        return text << state.getNumChildren() << (host.processor.presetManager.isModified() ? " modified" : " clean");
    };
    const auto before = outline();
    const std::string bytes (static_cast<const char*> (good.getData()), good.getSize());

    constexpr int rounds = 1000;
    int rejected = 0;
    std::mt19937 rng (20240611);
    for (int i = 0; i < rounds; ++i)
    {
        // A block of exactly the damaged size, so that any read beyond it shows.
        const auto damaged = ox::test::mutate (bytes, rng);
        const juce::MemoryBlock block (damaged.data(), damaged.size());
        const auto tree = ox::readStateBlock (block.getData(), (int) block.getSize(), host.processor.apvts);

        if (! tree.isValid())
        {
            ++rejected;
            host.processor.setStateInformation (block.getData(), (int) block.getSize());
            ASSERT_EQ (outline(), before) << "round " << i;
            continue;
        }

        for (const auto& child : tree)
            if (child.hasProperty ("value"))
                ASSERT_TRUE (std::isfinite ((double) child["value"])) << "round " << i << " " << child["id"].toString();
    }

    // Both outcomes came up often enough to mean something.
    EXPECT_GT (rejected, rounds / 20);
    EXPECT_GT (rounds - rejected, rounds / 20);
}

TEST (StateBlock, AUtf8NameIsReadAsUtf8)
{
    // JUCE writes every character beyond ASCII as a character reference; a block from elsewhere
    // may hold the UTF-8 itself, which must come in as written and never as Windows-1252.
    ProcessorHost source;
    scramble (source, 12);
    const juce::String umlauts = juce::CharPointer_UTF8 ("B\xc3\xa4se \xc3\x96ne \xe2\x82\xac");
    const auto text = xmlText (stateOf (source.processor)).replace ("presetName=\"Night Bus\"", "presetName=\"" + umlauts + "\"");
    const auto block = byteBlock (text.toStdString());

    ProcessorHost restored;
    restored.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.processor.presetManager.getCurrentPresetName(), umlauts);
    EXPECT_EQ (rawValues (restored.processor), rawValues (source.processor));
}

TEST (StateBlock, TheLongestRealBlockRestoresFarInsideTheReadersBounds)
{
    // Every parameter moved, a name and a note as long as they are shown, every character of
    // them one that JUCE writes as a reference of nine bytes, and the longest file name that a
    // save leaves, all of it '&' (one reference each).
    ProcessorHost source;
    scramble (source, 14);
    const auto emoji = juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80"));
    const auto name = juce::String::repeatedString (emoji, 128), note = juce::String::repeatedString (emoji, 300);
    source.processor.presetManager.setCurrentPreset (name, 12, -14.5f, note);
    source.processor.apvts.state.setProperty ("presetFile", juce::String::repeatedString ("&", 230) + ".oxpreset", nullptr);
    const auto block = stateOf (source.processor);
    ASSERT_TRUE (xmlText (block).contains ("presetNote=\"&#128512;&#128512;"));

    // About 20 KB, against 256 KB; 658 references against 4096.
    EXPECT_LT (block.getSize(), 24u * 1024u);

    ProcessorHost restored;
    restored.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (rawValues (restored.processor), rawValues (source.processor));
    EXPECT_EQ (restored.processor.presetManager.getCurrentPresetName(), name);
    EXPECT_EQ (restored.processor.presetManager.getCurrentPresetNote(), note);
}

TEST (StateBlock, ABlockFourTimesAsLargeAsARealOneStillRestores)
{
    // Unknown parameters, three times as many as there are, as a later version might write.
    ProcessorHost source;
    scramble (source, 13);
    std::string extra;
    for (int i = 0; i < 3 * ox::numParameters; ++i)
        extra += "<PARAM id=\"later_" + std::to_string (i) + "\" value=\"0.25\"/>";
    const auto block = rawBlock (xmlText (stateOf (source.processor)).replace ("</LumLum>", juce::String (extra) + "</LumLum>"));

    ProcessorHost restored;
    restored.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (rawValues (restored.processor), rawValues (source.processor));
    EXPECT_EQ (restored.processor.presetManager.getCurrentPresetName(), "Night Bus");
}
