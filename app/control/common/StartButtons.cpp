/*
 * Builds the Create and Load button set: Create takes the caller's state, Load always has state 1.
 */
#include "app/control/common/StartButtons.h"

viewcalls::Buttons startbuttons::createAndLoad(int createState)
{
    return { { "av_Create", "av_Load" },
             { createState, 1 },
             { TRANS("Create a new Kavro Document"),
               TRANS("Load an existing Kavro Document from a local file (.kvx)") } };
}
