#pragma once

#include "tools/portal/World.h"

#include <string>

namespace kvportal
{
/**
    Answers a certificate request: the PKCS#10 request (PEM or DER) becomes
    a PEM certificate for its subject and public key, issued by the group's
    certificate and signed with its key, valid for 2000 days. A request
    that cannot be read, or whose signature does not verify, is a
    PortalError 400.
*/
std::string signCertificateRequest(const std::string& request, const GroupKey& group);
} // namespace kvportal
