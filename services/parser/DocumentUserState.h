#pragma once

#include <cstdint>

namespace kvinterfaces
{
/**
    The state of a document copy. A copy stores 1 to 6; 7 to 12 describe
    what the current user has to do and come only from
    DocumentCopy::getCurrentUserState. The Journal view shows a fixed text
    for each value, so the numbers never change.
*/
enum class DocumentUserState : std::int32_t
{
    Unknown = 0,
    /** Not sealed; the envelope can still change. */
    UnderPreparation = 1,
    /** Sealed by the sender, not yet registered (also while the portal reports it received). */
    Sealed = 2,
    /** Registered; distribution or contracting is going on. */
    UnderDistribution = 3,
    /** Rejected by the portal. */
    Rejected = 4,
    Final = 5,
    Executed = 6,
    /** Under preparation, and the current user still has to sign. */
    InvitedToSign = 7,
    /** Under distribution, and the current user is a pending addressee. */
    Incoming = 8,
    /** Under preparation, every signature that matters given, at least one addressee. */
    ReadyForSealing = 9,
    /** Under preparation without any addressee. */
    MissingAddressees = 10,
    /** Under distribution, and the current user still has to sign. */
    IncomingToSign = 11,
    /** Under distribution, and the current user is an addressee who has accepted. */
    IncomingToOpen = 12
};
} // namespace kvinterfaces
