#pragma once

#include "model/base/GeoDateTime.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvportal
{
/** The stores of an account; a copy that lives in none has noStore. */
constexpr int incomingStore = 0;
constexpr int availableStore = 1;
constexpr int closedStore = 3;
constexpr int noStore = -1;

/** An account, keyed by its 40-bit user id. */
struct Account
{
    std::uint64_t userId = 0;
    std::string personId;
    /** "8.0.0.0.2" */
    std::string dottedId;
    /** The banner text normalised as a user id: the dotted id when it is standalone, else "PX~dotted". */
    std::string normalizedId;
    std::string bannerBytes;
    std::string bannerText;
    std::string publicKeyPem;
    std::string certificateDer;
};

/** What an addressee did with its copy in store 0. */
enum class CopyDecision
{
    none,
    accepted,
    refused
};

/** One copy of a registered document: the sender's (00000) or an addressee's (0000i). */
struct RegisteredCopy
{
    int number = 0;
    /** The holder's user id; 0 for an undeliverable addressee. */
    std::uint64_t holder = 0;
    bool sender = false;
    /** Addressees: place in the envelope (from 1), involvement, signing cell and role. */
    int envelopeIndex = 0;
    int involvement = 0;
    int cellSequence = 0;
    std::string role;
    /** The journal's AddressedTo text of this addressee (UTF-8). */
    std::string addressedTo;
    int store = noStore;
    kvutils::GeoDateTime enteredStore;
    /** Orders a store's listing, oldest first. */
    std::uint64_t storeOrder = 0;
    /** A kvdoc::AddresseeStatus value; 0 for the sender's copy. */
    int status = 0;
    std::string reason;
    kvutils::GeoDateTime statusAt;
    CopyDecision decision = CopyDecision::none;
    bool archived = false;
    kvutils::GeoDateTime archivedAt;
    /** The delivery notice, fixed at registration (item bytes). */
    std::string notice;
    /** A contractor's invitation to sign (item bytes), else empty. */
    std::string invitation;
    /** The VersionTag/Sequence of the invitation. */
    int invitationSequence = 0;

    /** The five-digit copy number. */
    std::string numberText() const;
    bool isContractor() const;
};

/** A registered document with its copies, journal and registered signatures. */
struct RegisteredDocument
{
    std::string submissionUid;
    std::string preSubmissionUid;
    std::uint64_t sender = 0;
    /** RIPEMD-160 of the sender's seal item bytes: a resent transmission is known by it. */
    std::string sealDigest;
    std::string sealedText;
    /** A kvdoc::DocumentStatus value. */
    int status = 0;
    kvutils::GeoDateTime statusAt;
    kvutils::GeoDateTime registeredAt;
    /** The registry journal "Doc%Journal" (item bytes). */
    std::string journal;
    /** The number the next history event gets; counts down from 9999. */
    int nextEventNumber = 9999;
    /** Signatures registered by the portal (item bytes as received), in registration order. */
    std::vector<std::string> signatures;
    /** RIPEMD-160 of "Doc%Content", and of the plain content. */
    std::string documentLink;
    std::string contentDigest;
    std::string subject;
    std::string reference;
    std::vector<RegisteredCopy> copies;

    /** SubmissionUID "." copy number: the copy's name in every store. */
    std::string nameOf(const RegisteredCopy& copy) const;
    RegisteredCopy* copyByNumber(int number);
    const RegisteredCopy* copyByNumber(int number) const;
};

/**
    The whole state the emulator serves: accounts, documents and copies.
    snapshot() hands out a copy of it. Lookups return null when nothing
    matches; pointers stay valid until the next registration.
*/
struct PortalState
{
    std::map<std::uint64_t, Account> accounts;
    std::vector<RegisteredDocument> documents;
    std::uint64_t storeCounter = 0;

    Account* accountByUserId(std::uint64_t userId);
    const Account* accountByUserId(std::uint64_t userId) const;
    /** By the 16 banner bytes. */
    const Account* accountByBanner(const std::string& bannerBytes) const;

    RegisteredDocument* document(const std::string& submissionUid);
    const RegisteredDocument* document(const std::string& submissionUid) const;

    /** The copy of a registered name "SUBMISSIONUID.NNNNN", compared exactly; nulls when none. */
    std::pair<RegisteredDocument*, RegisteredCopy*> copy(const std::string& registeredName);
    std::pair<const RegisteredDocument*, const RegisteredCopy*> copy(const std::string& registeredName) const;

    /** The copies that live in an account's store, oldest first. */
    std::vector<std::pair<const RegisteredDocument*, const RegisteredCopy*>> storeContents(std::uint64_t userId,
                                                                                           int store) const;

    /** Moves a copy into a store (or noStore) now. */
    void place(RegisteredCopy& copy, int store);
};
} // namespace kvportal
