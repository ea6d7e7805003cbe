#pragma once

// What a test needs from outside the code (a screen, X tools, a JACK server) and what to do when
// it is missing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport
{

/** True under ./scripts/test, which installs and starts everything the tests need: a virtual
    1920x1080 screen, the X tools, ImageMagick and JACK. */
inline bool environmentIsComplete()
{
    const char* value = std::getenv ("LUMLUM_COMPLETE_ENVIRONMENT");
    return value != nullptr && std::strcmp (value, "1") == 0;
}

} // namespace testsupport

/** Skips the test when something outside the code is missing. Under ./scripts/test, which
    provides all of it, the same finding fails the test instead: whatever hides a part of the
    environment there (an app that no longer builds, a display not handed on) is a fault, and
    must not pass as a skip. */
#define SKIP_IF_MISSING(missing, what)                                                   \
    do                                                                                   \
    {                                                                                    \
        if (missing)                                                                     \
        {                                                                                \
            if (testsupport::environmentIsComplete())                                    \
                FAIL() << "missing under the test command, which provides it: " << what; \
            else                                                                         \
                GTEST_SKIP() << what;                                                    \
        }                                                                                \
    } while (false)
