#pragma once

#include "model/items/CompositeItem.h"

namespace kvdoc
{
/**
    The version stamp of every versioned part of a document: a random
    4-byte "Marker" (hexadecimal), a "Version" from 1, the "Date" of the last
    change and, when not 0, a "Sequence".

    Items read back from bytes are plain composites, so compare and bump
    are static over any composite of this shape; the members are shortcuts
    for a VersionTag object.
*/
class VersionTag : public CompositeItem
{
public:
    /** Marker, Version 1 and Date now; Sequence only when sequence is not 0. keSystemError 308 from the random fill. */
    explicit VersionTag(int sequence = 0);

    /**
        Orders two stamps of one part: 1 when tag is newer, -1 when other
        is, by "Date" first and then "Version"; 0 when "Marker" and
        "Sequence" are equal too; -2 for the same date and version with
        another marker or sequence (two changes that cannot be ordered).
        A missing child reads as the null date, 0 or empty bytes.
    */
    static int compare(const CompositeItem& tag, const CompositeItem& other);
    int compare(const CompositeItem& other) const { return compare(*this, other); }

    /**
        Stamps a change: a new "Date" (now), a new random "Marker" and
        "Version" plus one, which is returned. A stamp without "Version" is
        refused (keCorruptedDocument 112) before anything changes; one that
        is not an integer raises std::bad_cast.
    */
    static int bump(CompositeItem& tag);
    int bump() { return bump(*this); }

    /** The number of random bytes in a marker. */
    static constexpr int markerLength = 4;
};
} // namespace kvdoc
