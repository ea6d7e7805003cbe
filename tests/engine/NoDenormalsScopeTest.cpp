#include "engine/NoDenormalsScope.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
// A subnormal float halved: a subnormal result where the processor keeps them, 0 where they are
// flushed (and where inputs that small are taken as 0).
float halvedSubnormal()
{
    volatile float tiny = FLT_MIN / 8.0f;
    volatile float half = 0.5f;
    return tiny * half;
}

// Runs the check with flushing off to begin with, whatever the test runner left on, and puts the
// runner's own state back afterwards.
template <typename Check>
void withFlushingOff (Check&& check)
{
#if defined(__SSE__) || defined(_M_X64)
    const unsigned int status = _mm_getcsr();
    _mm_setcsr (status & ~0x8040u);
    check();
    _mm_setcsr (status);
#else
    (void) check;
#endif
}
} // namespace

TEST (NoDenormalsScope, FlushesInsideAndRestoresAfter)
{
#if ! (defined(__SSE__) || defined(_M_X64))
    GTEST_SKIP() << "flushing is checked on x86 only";
#endif
    withFlushingOff (
        []
        {
            ASSERT_GT (halvedSubnormal(), 0.0f);
            {
                ox::NoDenormalsScope scope;
                EXPECT_EQ (halvedSubnormal(), 0.0f);
            }
            EXPECT_GT (halvedSubnormal(), 0.0f);
        });
}

TEST (NoDenormalsScope, AnInnerScopeLeavesTheOuterFlushing)
{
#if ! (defined(__SSE__) || defined(_M_X64))
    GTEST_SKIP() << "flushing is checked on x86 only";
#endif
    withFlushingOff (
        []
        {
            {
                ox::NoDenormalsScope outer;
                {
                    ox::NoDenormalsScope inner;
                    EXPECT_EQ (halvedSubnormal(), 0.0f);
                }
                EXPECT_EQ (halvedSubnormal(), 0.0f);
            }
            EXPECT_GT (halvedSubnormal(), 0.0f);
        });
}
