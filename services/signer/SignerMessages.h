#pragma once

namespace kvservice
{
/**
    The printf formats of the signer service's failures. They are the
    system's own texts: callers and peers may match them, so keep them as
    they are; outside text only ever goes in as an argument.
*/
namespace signermessages
{
constexpr const char* missingItem = "Item '%s' is missing within Composite Item [%s], '%u' in sequence";
constexpr const char* invalidTokenData = "data '%s' detected invalid at security step '%s' - '%s'";
constexpr const char* hashFailure = "the hash algorithm '%s' failed at offset '%u' while handling Item '%s' - '%s'";
constexpr const char* invalidArgument = "kvdoc library function '%s' invoked with invalid argument [%s]: '%s'";
constexpr const char* notAllowed = "requested operation '%s' is not allowed on the current document state: [%s]";
constexpr const char* badServerResponse = "bad server response: '%s'";
constexpr const char* alreadySealed =
    "the document is already sealed for sending and can no longer be signed or sealed a second time";
constexpr const char* cryptographicInitFailure = "cryptographic operation '%s' failed to initialize - '%s'";
constexpr const char* noInvitation =
    "the present document cannot be signed by [%s] without a previously enclosed invitation to sign";
constexpr const char* alreadySigned = "the user [%s] identified by [%s] has already signed the document in cell [%s]";
constexpr const char* missingImplementation =
    "item with Tag '%s' of class '%s' is missing an implementation for the member function '%s(%s)'";

/** The offset that digest failures report. */
constexpr unsigned hashFailureOffset = 2147483647u;
} // namespace signermessages
} // namespace kvservice
