#pragma once

#include "app/control/gate/PortalCopyGate.h"
#include "services/parser/DocumentComparison.h"

#include <functional>
#include <memory>
#include <string>

namespace kvinterfaces
{
class DocumentCopy;
class IDocumentParser;
} // namespace kvinterfaces

/**
    The one way a copy from the portal reaches a document the holder holds: through the gate, merged, and the
    merge judged by the gate again. Nothing here throws for what the portal sent: a copy that cannot be read, or
    whose merge cannot be made, is refused as unreadable, as the gate refuses it.
*/
namespace portalcopymerge
{
struct Outcome
{
    enum class Kind
    {
        /** The copy is not newer than the document, or merging it changes nothing. */
        unchanged,
        /** text holds the merged document. */
        merged,
        /** The gate refused the copy (refusal says why); the document stays as it was. */
        refused,
        /** The copies cannot be ordered (comparison: Undecidable or DifferentDocuments); nothing merged. */
        unordered,
        /** Asked to stop between two steps. */
        stopped
    };

    Kind kind = Kind::unchanged;
    std::string text;
    PortalCopyGate::Verdict refusal;
    kvinterfaces::DocumentComparison comparison = kvinterfaces::DocumentComparison::Same;
};

/** Between the long steps (parsing, comparing and merging whole documents): true to stop. */
using MustStop = std::function<bool()>;

/** Merges portalText into documentText through the gate, whatever the two copies' order. */
Outcome merged(const PortalCopyGate& gate, kvinterfaces::IDocumentParser& parser, const std::string& documentText,
               const std::string& portalText);

/**
    Merges portalText into documentText when the comparison finds the portal's copy newer or the two diverged, as
    a refresh does. documentCopy is the document's own summary, of documentText. The gate first drops what only
    the holder's machine writes, so that the comparison sees what the portal holds.
*/
Outcome mergedWhenNewer(const PortalCopyGate& gate, kvinterfaces::IDocumentParser& parser,
                        const std::string& documentText,
                        const std::shared_ptr<kvinterfaces::DocumentCopy>& documentCopy, const std::string& portalText,
                        const MustStop& mustStop);
} // namespace portalcopymerge
