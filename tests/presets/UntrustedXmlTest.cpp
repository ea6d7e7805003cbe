/*
 * Tests for the guards around untrusted XML: UTF-8 checks within an exact buffer, counted limits
 * applied before any parsing, refusal of document types, a checked number reader, refusal of
 * characters XML does not allow and of repeated attributes, and the stripping of such characters
 * from text. Most tests run a table of labelled cases through one `ox` function and compare each
 * result with the expected one. The label is streamed into each failure message, so the failing
 * row can be found. The two parse entry points take an `ox::XmlLimits`: a small one built here, or
 * `ox::parameterTreeLimits`.
 */
#include "presets/UntrustedXml.h"

#include "support/HostileXml.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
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

// Concatenates `count` copies of `piece`; a count of zero or less gives an empty string. For
// example, seven copies of ` a="1"` make one attribute more than the limit of 6 used below.
std::string repeated (const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}
} // namespace

// The cut-short cases end on a lead or continuation byte that is the buffer's last byte. A checker
// that looks ahead for the rest of the character would read past the allocation there.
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
    // Limits small enough to count by eye: depth 3, 5 elements, 6 attributes, 9 names, 2
    // references, and 12 for the attribute values' references times their bytes.
    const ox::XmlLimits limits { 3, 5, 6, 9, 2, 12 };
    // In "at every limit", the elements are r, s, p, p and t, which makes 5, and the deepest path
    // is r>s>p, which makes 3. The attributes are a, b, c, d, d and e, which makes 6. The distinct
    // names are r, s, p, t, a, b, c, d and e, which makes 9. Each refused case raises exactly one
    // of these counts by one.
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
        // The name past the limit is a tag with no attribute after it.
        { "one tag name more, alone", "<r a=\"1\" b=\"2\"><s c=\"3\"><p d=\"4\"/><t e=\"6\"/></s><q/></r>", false },
        { "attributes in one start tag", "<r" + repeated (" a=\"1\"", 7) + "/>", false },
        // What is no element, attribute or name is not counted.
        { "equals signs inside values", "<r a=\"x=y=z=w=v=u=t\" b='=' c=\"==\"/>", true },
        { "equals signs and tags in text", "<r>a=b c=d e=f g=h i=j k=l m=n &lt;x/&gt;</r>", true },
        { "tags in a comment", "<r><!-- <a/><b/><c/><d/><e/><f/><g/><h/><i/><j/><k/> x=\"1\" --></r>", true },
        { "tags in CDATA", "<r><![CDATA[<a/><b/><c/><d/><e/><f/><g/><h/><i/><j/><k/>]]></r>", true },
        { "tags after the root", "<r/>" + repeated ("<a b=\"1\"/>", 10), true },
        // Two values of six bytes with one reference each: 2 references, 6 + 6 = 12.
        { "references at their limits", "<r a=\"&amp;x\" b='&#60;x'/>", true },
        { "one reference more, in text", "<r a=\"&amp;x\" b='&#60;x'>&gt;</r>", false },
        { "one byte more in a value with a reference", "<r a=\"&amp;xy\" b='&#60;x'/>", false },
        { "two references in one value of 9 bytes", "<r a=\"&amp;&lt;\"/>", false },
        { "references in a comment", "<r><!-- &amp;&amp;&amp; --></r>", true },
    };
    // The text is decoded with its explicit byte length, and a case counts as parsed when the
    // result is not null.
    for (const auto& c : cases)
        EXPECT_EQ (ox::parseUntrustedXml (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), limits) != nullptr, c.parsed) << c.label;
}

TEST (UntrustedXml, AParameterTreeFitsWithAWideMargin)
{
    // A state of 323 parameters is 324 elements and about 660 attributes in 11 names; at six
    // times that it still parses.
    std::string state = "<LumLum presetName=\"x\" presetCategory=\"Bass\" presetNote=\"\" designPeakDb=\"-12\" presetFile=\"x.oxpreset\" editorScale=\"1\" schemaVersion=\"1\">";
    // The loop writes 1938 PARAM elements, so with the root there are 1939 elements. Each PARAM
    // has two attributes, giving 3876, and the root adds 7 more. The names are LumLum, the root's
    // 7 attribute names, PARAM, id and value, which makes 11.
    for (int i = 0; i < 323 * 6; ++i)
        state += "<PARAM id=\"p" + std::to_string (i) + "\" value=\"0.5\"/>";
    EXPECT_NE (ox::parseUntrustedXml (state + "</LumLum>", ox::parameterTreeLimits), nullptr);

    // Many elements, many attributes or many names are refused, each on its own.
    EXPECT_EQ (ox::parseUntrustedXml ("<LumLum>" + repeated ("<PARAM id=\"p\" value=\"1\"/>", 2100) + "</LumLum>", ox::parameterTreeLimits), nullptr);
    // These 1400 elements are fewer than the 1939 accepted above, but with three attributes each
    // they hold 4200 attributes. So only the attribute count can refuse this text.
    EXPECT_EQ (ox::parseUntrustedXml ("<LumLum>" + repeated ("<PARAM id=\"p\" value=\"1\" x=\"1\"/>", 1400) + "</LumLum>", ox::parameterTreeLimits), nullptr);
    std::string tagNames = "<LumLum>", spacedTagNames = "<LumLum>", spacedAttributeNames = "<LumLum>";
    // Each text gains 70 distinct names, t0 to t69 or a0 to a69. With the names already present
    // this is far beyond the 11 of the accepted state. The spaced variants check that blanks after
    // '<' or before '=' do not hide a name from the count.
    for (int i = 0; i < 70; ++i)
    {
        tagNames += "<t" + std::to_string (i) + "/>";
        spacedTagNames += "< \tt" + std::to_string (i) + "/>";
        spacedAttributeNames += "<t a" + std::to_string (i) + " \r\n= \"1\"/>";
    }
    for (const auto& text : { tagNames, spacedTagNames, spacedAttributeNames })
    {
        // JUCE's own parser must accept each text, so the refusal that follows comes from the name
        // limit and not from malformed input.
        ASSERT_NE (juce::parseXML (text + "</LumLum>"), nullptr) << text;
        EXPECT_EQ (ox::parseUntrustedXml (text + "</LumLum>", ox::parameterTreeLimits), nullptr) << text;
    }
}

TEST (UntrustedXml, ADocumentTypeIsRefusedInAnyCase)
{
    // The keyword is matched in any mix of cases and anywhere in the text, even inside an
    // attribute value or after a prolog and a comment.
    for (const auto* text : { "<!DOCTYPE r><r/>", "<!doctype r><r/>", "<?xml version=\"1.0\"?><!-- x --><!DocType r [<!ENTITY a \"b\">]><r/>", "<r a=\"<!DOCTYPE\"/>" })
        EXPECT_EQ (ox::parseUntrustedXml (text, ox::parameterTreeLimits), nullptr) << text;
    // The same place holding the keyword one letter short passes, so the match needs the whole
    // word.
    EXPECT_NE (ox::parseUntrustedXml ("<r a=\"<!DOCTYP\"/>", ox::parameterTreeLimits), nullptr);
}

// `finiteNumber` yields a value only for a whole, finite number in double range. For example,
// "1e-400" gives no value rather than zero, and "3 4" gives none although blanks around a single
// number are allowed. Non-string vars are taken by type: true becomes 1.0, and an empty var
// becomes nothing.
TEST (UntrustedXml, NumbersAreReadWithACheckedParser)
{
    // NaN and infinity are also given as doubles inside a var, so the non-text path is checked for
    // finiteness too.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* label;
        juce::var value;
        std::optional<double> number;
    } cases[] = {
        { "as JUCE writes a value", "0.25", 0.25 },
        { "negative", "-14.5", -14.5 },
        { "small, with an exponent", "1e-05", 1.0e-5 },
        { "exponent with a sign, in capitals", "-1.5E+3", -1500.0 },
        { "blanks around it", " \t2 \r\n", 2.0 },
        { "a plus sign", "+3", 3.0 },
        { "the smallest int, negated by JUCE's own int reader", "-2147483648", -2147483648.0 },
        { "300 digits", juce::String ("1" + std::string (300, '0')), 1.0e300 },
        { "an exponent of ten digits", ox::test::longExponent, std::nullopt },
        { "a negative exponent of ten digits", "8.5e-9980926514", std::nullopt },
        { "too large for a double", "1e309", std::nullopt },
        { "too small for a double", "1e-400", std::nullopt },
        { "400 digits", juce::String (std::string (400, '9')), std::nullopt },
        { "nan", "nan", std::nullopt },
        { "inf", "inf", std::nullopt },
        { "-infinity", "-infinity", std::nullopt },
        { "empty", "", std::nullopt },
        { "a word", "loud", std::nullopt },
        { "two points", "1.5.3", std::nullopt },
        { "hexadecimal", "0x10", std::nullopt },
        { "a decimal comma", "1,5", std::nullopt },
        { "two signs", "+-3", std::nullopt },
        { "a plus sign alone", "+", std::nullopt },
        { "two numbers", "3 4", std::nullopt },
        { "trailing letters", "12abc", std::nullopt },
        { "an int", 12, 12.0 },
        { "a 64-bit int", (juce::int64) 1 << 40, 1099511627776.0 },
        { "a bool", true, 1.0 },
        { "a double", 2.5, 2.5 },
        { "a double that is NaN", nan, std::nullopt },
        { "a double that is infinite", -inf, std::nullopt },
        { "nothing", juce::var(), std::nullopt },
    };
    // The comparison is of optionals, so a missing value and a wrong value both fail the case.
    for (const auto& c : cases)
        EXPECT_EQ (ox::finiteNumber (c.value), c.number) << c.label;
}

// Refused references include surrogates, values beyond U+10FFFF, and control characters other than
// tab, line feed and return. Numbers too long for JUCE to read whole are refused as well:
// 4294967361 would wrap to 'A' in 32 bits.
TEST (UntrustedXml, OnlyCharactersThatXmlAllowsAndEachAttributeOnceArePassed)
{
    const struct
    {
        const char* label;
        std::string text;
        bool parsed;
    } cases[] = {
        // References by number to what is no character of XML.
        { "a surrogate half", "<r n=\"A&#xD800;B\"/>", false },
        { "the last surrogate half", "<r n=\"A&#xDFFF;B\"/>", false },
        { "a surrogate half, in decimal", "<r n=\"A&#56320;B\"/>", false },
        { "beyond U+10FFFF", "<r n=\"&#x110000;\"/>", false },
        { "eight hex digits", "<r n=\"&#xFFFFFFFF;\"/>", false },
        { "zero", "<r n=\"A&#0;B\"/>", false },
        { "zero, in hex", "<r n=\"A&#x0;B\"/>", false },
        { "a control character", "<r n=\"A&#1;B\"/>", false },
        { "a vertical tab", "<r n=\"&#xB;\"/>", false },
        { "unit separator", "<r n=\"&#x1F;\"/>", false },
        { "U+FFFE", "<r n=\"&#xFFFE;\"/>", false },
        { "U+FFFF, in decimal", "<r n=\"&#65535;\"/>", false },
        { "a surrogate half in text", "<r>&#xD800;</r>", false },
        // Numbers that JUCE's reader cannot take whole.
        { "'A' plus 2^32, which a 32-bit character wraps to 'A'", "<r n=\"&#4294967361;\"/>", false },
        { "fourteen decimal digits", "<r n=\"&#99999999999999;\"/>", false },
        { "nine hex digits", "<r n=\"&#x000000041;\"/>", false },
        { "no digits", "<r n=\"&#;\"/>", false },
        { "no hex digits", "<r n=\"&#x;\"/>", false },
        { "a letter in a decimal one", "<r n=\"&#12a;\"/>", false },
        { "no semicolon before the quote", "<r n=\"&#65\"/>", false },
        // The same characters as they are.
        { "a raw control character", "<r n=\"A\x01" "B\"/>", false },
        { "a raw surrogate half", "<r n=\"A\xed\xa0\x80" "B\"/>", false },
        { "a raw U+FFFF", "<r n=\"A\xef\xbf\xbf" "B\"/>", false },
        { "a raw control character in a comment", "<r><!-- \x07 --></r>", false },
        // An attribute given twice in one tag.
        { "a value given twice", "<r><p id=\"up_emph_scope\" value=\"1.0\" value=\"0.0\"/></r>", false },
        { "twice with another between", "<r a=\"1\" b=\"2\" a=\"3\"/>", false },
        { "twice, with blanks and other quotes", "<r a = \"1\" a='1'/>", false },
        { "twice among many", "<r" + repeated (" x=\"\"", 1) + " a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" x=\"\" f=\"\"/>", false },
        // What XML allows.
        { "tab, line feed and return", "<r n=\"&#9;&#xA;&#13;\"/>", true },
        { "the edges of the allowed ranges", "<r n=\"&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;\"/>", true },
        { "a capital X and leading zeros", "<r n=\"&#X41;&#000000000065;&#x00000041;\"/>", true },
        { "named references", "<r n=\"&amp;&lt;&gt;&quot;&apos;\"/>", true },
        { "raw tab, line feed, return and U+FFFD", "<r n=\"A\tB\nC\rD\xef\xbf\xbd\"/>", true },
        { "the same name in two tags", "<r a=\"1\"><s a=\"2\"/><s a=\"3\"/></r>", true },
        { "names that share a start", "<r a=\"1\" ab=\"2\" b=\"3\" ba=\"4\"/>", true },
        { "a tag named as its attribute", "<a a=\"1\"/>", true },
    };
    for (const auto& c : cases)
    {
        // The byte length is passed explicitly, so every byte of the case is decoded as given.
        const auto text = juce::String::fromUTF8 (c.text.data(), (int) c.text.size());
        EXPECT_EQ (ox::parseUntrustedXml (text, ox::parameterTreeLimits) != nullptr, c.parsed) << c.label;
    }

    // The root's tag alone, as the design peak is read from the start of a file.
    for (const auto* text : { "<r n=\"A&#xD800;B\" d=\"-3\"><s>", "<r d=\"-3\" d=\"-6\"><s>", "<r d = '-3' n=\"&#0;\" d=\"-6\">" })
        EXPECT_EQ (ox::parseUntrustedRootTag (text, ox::parameterTreeLimits), nullptr) << text;
    // Only the root's start tag is checked here: the repeated attribute `a` in the following `<s>`
    // is not seen. A reference to U+10FFFF is allowed.
    EXPECT_NE (ox::parseUntrustedRootTag ("<r n=\"A&#x10FFFF;B\" d=\"-3\"><s a=\"1\" a=\"2\">", ox::parameterTreeLimits), nullptr);

    // What is passed reads as the characters referred to.
    const auto xml = ox::parseUntrustedXml ("<r n=\"&#x41;&#128512;&#X10FFFF;\"/>", ox::parameterTreeLimits);
    ASSERT_NE (xml, nullptr);
    // Each reference becomes a single character, including the two beyond the Basic Plane, never a
    // pair of surrogate halves.
    EXPECT_EQ (xml->getStringAttribute ("n"), juce::String (juce::CharPointer_UTF8 ("A\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf")));
}

TEST (UntrustedXml, CharactersThatXmlDoesNotAllowAreLeftOutOfAText)
{
    const juce::String kept = juce::CharPointer_UTF8 ("Tab\tLF\nCR\r B\xc3\xa4se \xf0\x9f\x98\x80 \xef\xbf\xbd");
    // Text made only of allowed characters comes back unchanged: tab, line feed, return, letters
    // beyond ASCII, a supplementary character and U+FFFD.
    EXPECT_EQ (ox::withoutNonXmlCharacters (kept), kept);

    juce::String mixed;
    for (const juce::juce_wchar c : { (juce::juce_wchar) 'A', (juce::juce_wchar) 0x01, (juce::juce_wchar) 'B', (juce::juce_wchar) 0x1f, (juce::juce_wchar) 0xd800, (juce::juce_wchar) 'C', (juce::juce_wchar) 0xfffe, (juce::juce_wchar) 0xffff, (juce::juce_wchar) 0x1f600 })
        mixed += juce::String::charToString (c);
    // 0x01, 0x1F, 0xD800, 0xFFFE and 0xFFFF are dropped, and the rest keep their order. So A, B, C
    // and U+1F600 remain.
    EXPECT_EQ (ox::withoutNonXmlCharacters (mixed), juce::String (juce::CharPointer_UTF8 ("ABC\xf0\x9f\x98\x80")));
}
