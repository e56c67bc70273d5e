#pragma once

#include <string>

namespace kvservice
{
/**
    The checks on an invitee's certificate before the document's key is
    encrypted with it: the certificate's owner (its common name, a banner
    text) must be the invitee's banner, and its key a real RSA key of the
    card keys' size (an odd public exponent of at least 3 and the modulus
    size of the holder's own certificate). Returns an empty text when the
    certificate is sound, else why it is not.
*/
std::string inviteeCertificateFault(const std::string& certificateDer, const std::string& inviteeBanner,
                                    const std::string& holderCertificateDer);
/**
    True when both certificates are readable and carry one public key: a
    holder's certificate is made anew on each reading, the key stays.
*/
bool haveSamePublicKey(const std::string& certificateDer, const std::string& otherCertificateDer);
} // namespace kvservice
