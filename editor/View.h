#pragma once

namespace ox::bench
{

/** The bench's three views; the header's tabs show their names. */
enum class View : int
{
    focus = 0, // "FOCUS": station strip and detail plate under the analyser well
    allSix = 1, // "ALL SIX": the all-six view, no station strip
    emphasis = 2 // "EMPHASIS": station strip and emphasis row; a taller well without its chips
};

} // namespace ox::bench
