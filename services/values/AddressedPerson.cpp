#include "services/values/AddressedPerson.h"

#include "model/base/ByteCodecs.h"
#include "model/base/Utf8Codec.h"
#include "services/values/PersonCopy.h"

#include <stdexcept>

namespace kvinterfaces
{
namespace
{
constexpr std::size_t bannerLength = 16;
constexpr int primeInvolvement = 1;
} // namespace

AddressedPerson::AddressedPerson(const std::string& banner, const QualifiedPerson& qualifiedPerson,
                                 int involvementValue)
{
    if (banner.size() != bannerLength)
        throw std::runtime_error("Corrupted field 'banner' in kavro Addressed Person: a banner must be exactly 16 "
                                 "bytes long and was found at " +
                                 std::to_string(banner.size()) + " bytes");

    // Eight groups of four upper-case hexadecimal digits joined by ':'.
    bannerText = kvutils::fromUtf8(kvutils::hexEncode(banner, 2));
    person = copyPersonByKind(qualifiedPerson);
    if (!person)
        person = std::make_shared<QualifiedPerson>(qualifiedPerson);
    involvement = involvementValue == 0 ? primeInvolvement : involvementValue;
}

AddressedPerson::~AddressedPerson() = default;
} // namespace kvinterfaces
