#pragma once

#include "model/items/CompositeItem.h"

#include <string>

namespace kvdoc
{
/**
    Display texts of the items that name a party, at the format levels 1
    (short), 2 (medium) and 3 (full). They work on plain composites read
    from bytes and never change the item.
*/

/**
    The person of an item that holds one (a signatory, a registered person,
    an addressee): the "MoralPerson" child's text when there is one, else
    the "NaturalPerson" child's; "Anonymous" without a person or for an
    empty text.
*/
std::u16string getFormattedPerson(const CompositeItem& item, int level);

/**
    An addressee: at levels 2 and 3 its person between double quotes (just
    the two quotes without a person), then "<" + its address + ">" ("<>"
    without an address). keSystemError 301 for another level.
*/
std::u16string getFormattedParty(const CompositeItem& addressee, int level);

/**
    A communication address: a banner as the dotted user id at level 1 and
    its 39-character text at levels 2 and 3, else the "EMail", "Phone" or
    "Other" text, else empty. keSystemError 301 for another level;
    keInvalidOperation 2 for a banner that is not 16 bytes at levels 2, 3.
*/
std::u16string getFormattedAddress(const CompositeItem& address, int level);

/**
    The full text of a person, an addressee ("as addressed to:" and its
    address when it names no person; keCorruptedDocument 112 without an
    address either) or a banner-bearing item ("no-name/" and the dotted user
    id without a person; keCorruptedDocument 111 without a "Banner").
*/
std::u16string formatPartyText(const CompositeItem& item);
} // namespace kvdoc
