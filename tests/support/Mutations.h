#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace ox::test
{

/** Damages bytes as a cut transfer, a bad disk or a hostile editor would: one to three of
    a flipped bit, a byte overwritten, a cut end, an end replaced by a few bytes, a run
    removed or doubled, or a few bytes put in. Bytes that are put in favour XML delimiters
    and the lead and continuation bytes of multi-byte characters, where readers stumble
    (what JUCE writes is plain ASCII, with every other character as an entity). */
inline std::string mutate (std::string bytes, std::mt19937& rng)
{
    static const unsigned char telling[] = { 0x00, '<', '>', '/', '"', '\'', '!', '?', '-', '&', ';', '[', ']', 0x80, 0x82, 0xbf, 0xc2, 0xc0, 0xe2, 0xed, 0xf0, 0xf4, 0xf8, 0xff };
    auto below = [&rng] (size_t n)
    { return n == 0 ? size_t (0) : (size_t) (rng() % n); };
    auto someByte = [&]
    { return (rng() & 1) != 0 ? (char) telling[below (sizeof (telling))] : (char) (rng() & 0xff); };

    const int count = 1 + (int) below (3);
    for (int i = 0; i < count && ! bytes.empty(); ++i)
    {
        const size_t at = below (bytes.size());
        switch (below (7))
        {
            case 0:
                bytes[at] = (char) (bytes[at] ^ (char) (1u << below (8)));
                break;
            case 1:
                bytes[at] = someByte();
                break;
            case 2:
                bytes.resize (at);
                break;
            case 3:
                bytes.resize (at);
                for (size_t k = 1 + below (3); k > 0; --k)
                    bytes.push_back (someByte());
                break;
            case 4:
                bytes.erase (at, 1 + below (64));
                break;
            case 5:
                bytes.insert (at, bytes.substr (at, 1 + below (64)));
                break;
            default:
                for (size_t k = 1 + below (4); k > 0; --k)
                    bytes.insert (bytes.begin() + (std::ptrdiff_t) at, someByte());
                break;
        }
    }
    return bytes;
}

} // namespace ox::test
