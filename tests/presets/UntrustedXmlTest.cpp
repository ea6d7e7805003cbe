#include "presets/UntrustedXml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
/** The bytes in a heap block of exactly their size, with no zero after them: a read past the
    end shows under AddressSanitizer. */
bool validInExactBuffer (const std::string& bytes)
{
    const auto buffer = std::make_unique<char[]> (bytes.size());
    std::copy (bytes.begin(), bytes.end(), buffer.get());
    return ox::isValidUtf8 (buffer.get(), bytes.size());
}

std::string repeated (const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}
} // namespace

TEST (UntrustedXml, Utf8IsCheckedWithinTheBufferAlone)
{
    const struct
    {
        const char* label;
        std::string bytes;
        bool valid;
    } cases[] = {
        { "plain", "B\xc3\xa4se \xc3\x96ne \xe2\x82\xac", true },
        { "four-byte character", "x\xf0\x9f\x98\x80", true },
        { "two-byte character cut after its lead", "B\xc3\xa4se \xc3", false },
        { "three-byte character cut after two", "\xe2\x82\xac \xe2\x82", false },
        { "three-byte character cut after its lead", "ab\xe2", false },
        { "four-byte character cut after three", "x\xf0\x9f\x98", false },
        { "stray continuation byte", "a\x82z", false },
        { "0xff", "a\xffz", false },
        { "overlong slash", "\xc0\xaf", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (validInExactBuffer (c.bytes), c.valid) << c.label;
}

TEST (UntrustedXml, TextsBeyondTheLimitsAreRefusedBeforeParsing)
{
    // Limits small enough to count by eye: depth 3, 5 elements, 6 attributes, 9 names.
    const ox::XmlLimits limits { 3, 5, 6, 9 };
    const struct
    {
        const char* label;
        std::string text;
        bool parsed;
    } cases[] = {
        { "at every limit", "<r a=\"1\" b=\"2\"><s c=\"3\"><p d=\"4\"/><p d=\"5\"/></s><t e=\"6\"/></r>", true },
        { "blanks around the names", "<r a = \"1\" b =\"2\"><s c= '3'><p d=\"4\"/>< p\td\n=\r\"5\"/></s><t e  =  \"6\"/></r>", true },
        { "one element more", "<r a=\"1\" b=\"2\"><s c=\"3\"><p d=\"4\"/><p d=\"5\"/></s><t e=\"6\"/><r/></r>", false },
        { "one attribute more", "<r a=\"1\" b=\"2\"><s c=\"3\"><p d=\"4\"/><p d=\"5\" a=\"7\"/></s><t e=\"6\"/></r>", false },
        { "one level deeper", "<r><s><p><q/></p></s></r>", false },
        { "one tag name more", "<r a=\"1\" b=\"2\"><s c=\"3\"><p d=\"4\"/><q d=\"5\"/></s><t e=\"6\"/></r>", false },
        { "one attribute name more", "<r a=\"1\" b=\"2\"><s c=\"3\"><p d=\"4\"/><p f=\"5\"/></s><t e=\"6\"/></r>", false },
        { "attributes in one start tag", "<r" + repeated (" a=\"1\"", 7) + "/>", false },
        // What is no element, attribute or name is not counted.
        { "equals signs inside values", "<r a=\"x=y=z=w=v=u=t\" b='=' c=\"==\"/>", true },
        { "equals signs and tags in text", "<r>a=b c=d e=f g=h i=j k=l m=n &lt;x/&gt;</r>", true },
        { "tags in a comment", "<r><!-- <a/><b/><c/><d/><e/><f/><g/><h/><i/><j/><k/> x=\"1\" --></r>", true },
        { "tags in CDATA", "<r><![CDATA[<a/><b/><c/><d/><e/><f/><g/><h/><i/><j/><k/>]]></r>", true },
        { "tags after the root", "<r/>" + repeated ("<a b=\"1\"/>", 10), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ox::parseUntrustedXml (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), limits) != nullptr, c.parsed) << c.label;
}

TEST (UntrustedXml, AParameterTreeFitsWithAWideMargin)
{
    // A state of 323 parameters is 324 elements and about 660 attributes in 11 names; at six
    // times that it still parses.
    std::string state = "<LumLum presetName=\"x\" presetCategory=\"Bass\" presetNote=\"\" designPeakDb=\"-12\" presetFile=\"x.oxpreset\" editorScale=\"1\" schemaVersion=\"1\">";
    for (int i = 0; i < 323 * 6; ++i)
        state += "<PARAM id=\"p" + std::to_string (i) + "\" value=\"0.5\"/>";
    EXPECT_NE (ox::parseUntrustedXml (state + "</LumLum>", ox::parameterTreeLimits), nullptr);

    // Many elements, many attributes or many names are refused, each on its own.
    EXPECT_EQ (ox::parseUntrustedXml ("<LumLum>" + repeated ("<PARAM id=\"p\" value=\"1\"/>", 2100) + "</LumLum>", ox::parameterTreeLimits), nullptr);
    EXPECT_EQ (ox::parseUntrustedXml ("<LumLum>" + repeated ("<PARAM id=\"p\" value=\"1\" x=\"1\"/>", 1400) + "</LumLum>", ox::parameterTreeLimits), nullptr);
    std::string tagNames = "<LumLum>", spacedTagNames = "<LumLum>", spacedAttributeNames = "<LumLum>";
    for (int i = 0; i < 70; ++i)
    {
        tagNames += "<t" + std::to_string (i) + "/>";
        spacedTagNames += "< \tt" + std::to_string (i) + "/>";
        spacedAttributeNames += "<t a" + std::to_string (i) + " \r\n= \"1\"/>";
    }
    for (const auto& text : { tagNames, spacedTagNames, spacedAttributeNames })
    {
        ASSERT_NE (juce::parseXML (text + "</LumLum>"), nullptr) << text;
        EXPECT_EQ (ox::parseUntrustedXml (text + "</LumLum>", ox::parameterTreeLimits), nullptr) << text;
    }
}

TEST (UntrustedXml, ADocumentTypeIsRefusedInAnyCase)
{
    for (const auto* text : { "<!DOCTYPE r><r/>", "<!doctype r><r/>", "<?xml version=\"1.0\"?><!-- x --><!DocType r [<!ENTITY a \"b\">]><r/>", "<r a=\"<!DOCTYPE\"/>" })
        EXPECT_EQ (ox::parseUntrustedXml (text, ox::parameterTreeLimits), nullptr) << text;
    EXPECT_NE (ox::parseUntrustedXml ("<r a=\"<!DOCTYP\"/>", ox::parameterTreeLimits), nullptr);
}
