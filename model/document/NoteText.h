#pragma once

#include "model/items/CompositeItem.h"

#include <string>

namespace kvdoc
{
/**
    Sets the text and context of a token-shaped item (a plain composite
    read from bytes will do) and bumps its version tag, adding one when it
    has none; returns the new version.

    In a "Local%Note" the earlier text stays below the new one, introduced
    by "\n---------- [" + the earlier context + "," + the earlier date
    (year-month-day hour:minute; the comma and date left out for a null
    date) + "]:\n". Elsewhere the text is replaced. An empty text or context
    removes the child.
*/
int appendNoteText(CompositeItem& item, const std::u16string& text, const std::u16string& context);
} // namespace kvdoc
