#pragma once

/**
    Marks a declaration that the document library exports to other programs.
    Everything else in the library is compiled with hidden visibility, so a
    symbol leaves the library only through this mark (and the version script
    beside the library). A static user of the same objects sees no change.
*/
#define TARNIL_EXPORT __attribute__((visibility("default")))

/**
    Declarations that the library does not export sit in its installed headers'
    sources between the lines "// { program only" and "// } program only": the
    installed copies leave them out, so that everything a program of another
    project can see there links. Only declarations that change no layout (no
    data member, no virtual function) may be marked so.
*/

/** Keeps a member of an exported class inside the document library. */
#define TARNIL_INTERNAL __attribute__((visibility("hidden")))
