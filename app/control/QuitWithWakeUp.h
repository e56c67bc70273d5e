#pragma once

/**
    Ends the program's message loop, also when the quit is asked for from a
    modal loop that runs inside a message handler (an alert answered with
    "Exit"). The framework's loop on Linux can go back to waiting for input
    after such a nested loop without seeing that the quit has arrived, and
    then ends only at the next pointer move or key; this wakes it once more.
    Message thread only.
*/
namespace quitwithwakeup
{
void quit();
}
