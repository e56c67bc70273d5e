#pragma once

#include "model/document/Tarnil.h"

#include <string>

namespace kvdoc
{
/**
    The card holder's answer to an incoming document, stored like a
    document under the root "KARC": "Verb" (a path item, "ACCEPT" or
    "REFUSE"), "Listing" (the listing as text) and a new "VersionTag".
*/
class AcceptRefuseContainer : public Tarnil
{
public:
    /** The listing is UTF-8, taken up to its first zero byte. */
    AcceptRefuseContainer(const std::string& verb, const std::string& listing);
};
} // namespace kvdoc
