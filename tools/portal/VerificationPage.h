#pragma once

#include "tools/portal/PortalState.h"

#include <string>

namespace kvportal
{
/**
    The small UTF-8 HTML page behind a signature's QR code: the document's
    subject, reference and status, its registered date, and the signer's
    name, signing date and whether the signature is registered. Signers are
    the sender (by the seal), the signatories of the sealed document, the
    contractors who signed through the portal, and contractors still
    invited (not registered yet). An unknown signer is a PortalError 404.
*/
std::string verificationPage(const RegisteredDocument& document, const std::string& signerBannerBytes);
} // namespace kvportal
