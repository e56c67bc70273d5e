#pragma once

#include <cstdint>

namespace kvinterfaces
{
/** How two copies of a document relate (kvservice::DocumentParser::compareDocumentCopies). */
enum class DocumentComparison : std::int32_t
{
    /** One copy is rejected and the other in another state, or one registry version carries two markers. */
    Undecidable = 0,
    Same = 1,
    /** The first copy holds everything of the second and more. */
    FirstNewer = 2,
    /** The second copy holds everything of the first and more. */
    SecondNewer = 3,
    DifferentDocuments = 4,
    /** Each copy has something the other lacks. */
    Diverged = 5
};
} // namespace kvinterfaces
