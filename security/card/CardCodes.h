#pragma once

#include <cstdint>

namespace kvcard
{
/** What the card manager's probe found; only cardValid lets the card gate go on. */
enum CardStatus : std::int32_t
{
    cardGeneralFailure = 0,    // verification status unusable, or still verified after a reset
    cardReaderError = 1,       // a kit query on the readers failed
    cardFailure = 2,           // the card's model unreadable, or connecting failed
    cardNoReader = 10,         // no reader attached
    cardWrongReaderTypes = 11, // several readers, none of the proper type
    cardWrongReader = 12,      // one reader, not of the proper type
    cardNoCard = 20,           // no card in any reader
    cardWrongCard = 21,        // no card of the supported model in a proper reader
    cardEmpty = 30,            // the card lacks the system's directories
    cardCorrupted = 31,        // master file or registration file unusable
    cardNotEnrolled = 33,      // no registration file and no key
    cardInitialised = 34,      // registration file of 50 bytes or fewer: awaiting activation
    cardValid = 40             // ready for use
};

/** The holder's verification state; only the fingerprint window raises it above 0. */
enum IdentificationState : std::int32_t
{
    holderNotVerified = 0,
    identificationCardError = 2,
    identificationAttemptsExhausted = 6,
    identificationNoMatch = 7,
    identificationCapturing = 8, // also the final value when the window timed out
    holderVerified = 10
};

/** The result of every read of the card's records, data store and public key. */
enum ReadInfoStatus : std::int32_t
{
    readCardNotReady = 1, // connecting failed
    readCardFailure = 2,  // selecting a directory or reading a file failed
    readDataMissing = 3,  // a required file is absent or a directory too small
    readDriverError = 4,  // a file too large for its area, a command not made, an answer too short
    readSuccess = 10
};
} // namespace kvcard
