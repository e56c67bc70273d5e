#pragma once

#include "model/items/CompositeItem.h"
#include "model/persons/QualifiedPerson.h"

#include <memory>
#include <string>

namespace kvdoc
{
/**
    One addressee of a document: its communication address, its person when
    known, "Involvement" (a kvdoc::Involvement name-table text; absent for
    1, Prime), its signing cell when it is asked to sign (involvements 5, 6
    and 7) and a "Token" when a token text is given.
*/
class Addressee : public CompositeItem
{
public:
    /**
        Takes over address, person and signing cell. Involvements 5 to 7
        need a signing cell (keInvalidOperation 3); with another involvement
        a given cell is not added and is destroyed. An involvement outside 0
        to 7 raises keInvalidOperation 2. The token, when tokenText is not
        empty, has the owner "." and no key.
    */
    Addressee(std::unique_ptr<CompositeItem> address, std::unique_ptr<QualifiedPerson> person, int involvement,
              std::unique_ptr<CompositeItem> signingCell, const std::u16string& tokenText,
              const std::u16string& tokenContext);
};
} // namespace kvdoc
