#pragma once

#include <array>
#include <string>

namespace kvdoc
{
/**
    The seven enumerations that documents and work commands store as text
    items "<digit>-<Name>". Entry N of a name table is the text of value N.
    Reading a text looks at its first character only. Every lookup is
    bounds-checked: a value outside its table gives the table's entry 0.
*/

enum Involvement
{
    Involvement_Unknown = 0,
    Involvement_Prime = 1,
    Involvement_Separate = 2,
    Involvement_Support = 3,
    Involvement_Informed = 4,
    Involvement_Contractor = 5,
    Involvement_SeparateContractor = 6,
    Involvement_SignerOnly = 7
};

enum PartyRole
{
    PartyRole_Unknown = 0,
    PartyRole_Consentor = 1,
    PartyRole_Contractor = 2,
    PartyRole_Sender = 3,
    PartyRole_Registry = 4,
    PartyRole_Proofmaker = 5,
    PartyRole_Archiver = 6
};

enum SignatureType
{
    SignatureType_Unknown = 0,
    SignatureType_InvitationToSign = 1,
    SignatureType_Civil = 2,
    SignatureType_Functional = 3,
    SignatureType_Company = 4
};

enum DocumentStatus
{
    DocumentStatus_Unknown = 0,
    DocumentStatus_Received = 1,
    DocumentStatus_Registered = 2,
    DocumentStatus_Completed = 3,
    DocumentStatus_Executed = 4,
    DocumentStatus_Archived = 5,
    DocumentStatus_Rejected = 6
};

enum AddresseeStatus
{
    AddresseeStatus_Unknown = 0,
    AddresseeStatus_Refused = 1,
    AddresseeStatus_Accepted = 2,
    AddresseeStatus_Opened = 3,
    AddresseeStatus_Contracted = 4,
    AddresseeStatus_Expired = 5,
    AddresseeStatus_Pending = 6,
    AddresseeStatus_Undeliverable = 7
};

enum DocumentAction
{
    DocumentAction_Unknown = 0,
    DocumentAction_Create = 1,
    DocumentAction_Accept = 2,
    DocumentAction_Refuse = 3,
    DocumentAction_Open = 4,
    DocumentAction_Send = 5,
    DocumentAction_Invite = 6
};

enum WorkMode
{
    WorkMode_Unknown = 0,
    WorkMode_DeleteSourceProduceTarget = 1,
    WorkMode_KeepSourceProduceTarget = 2,
    WorkMode_EditInPlace = 3
};

/**
    A fixed name table of wide texts, built at compile time. Indexing is
    bounds-checked: a value outside the table gives entry 0 ("0-Unknown").
*/
template <std::size_t Count> class NameTable
{
public:
    constexpr explicit NameTable(std::array<const char16_t*, Count> texts) : entries(texts) {}

    std::u16string operator[](int value) const { return entries[contains(value) ? std::size_t(value) : 0]; }
    static constexpr bool contains(int value) { return value >= 0 && std::size_t(value) < Count; }
    static constexpr std::size_t size() { return Count; }

private:
    std::array<const char16_t*, Count> entries;
};

inline constexpr NameTable<8> involvementNames { { u"0-Unknown", u"1-Prime", u"2-Separate", u"3-Support", u"4-Informed",
                                                   u"5-Contractor", u"6-SeparateContractor", u"7-SignerOnly" } };
inline constexpr NameTable<7> partyRoleNames { { u"0-Unknown", u"1-Consentor", u"2-Contractor", u"3-Sender",
                                                 u"4-Registry", u"5-Proofmaker", u"6-Archiver" } };
inline constexpr NameTable<5> signatureTypeNames { { u"0-Unknown", u"1-InvitationToSign", u"2-Civil", u"3-Functional",
                                                     u"4-Company" } };
inline constexpr NameTable<7> documentStatusNames { { u"0-Unknown", u"1-Received", u"2-Registered", u"3-Completed",
                                                      u"4-Executed", u"5-Archived", u"6-Rejected" } };
inline constexpr NameTable<8> addresseeStatusNames { { u"0-Unknown", u"1-Refused", u"2-Accepted", u"3-Opened",
                                                       u"4-Contracted", u"5-Expired", u"6-Pending",
                                                       u"7-Undeliverable" } };
inline constexpr NameTable<7> documentActionNames { { u"0-Unknown", u"1-Create", u"2-Accept", u"3-Refuse", u"4-Open",
                                                      u"5-Send", u"6-Invite" } };
inline constexpr NameTable<4> workModeNames { { u"0-Unknown", u"1-DeleteSourceProduceTarget",
                                                u"2-KeepSourceProduceTarget", u"3-EditInPlace" } };

/** Text of a value: a copy of its table entry ("0-Unknown" for a value outside the enumeration). */
std::u16string involvementText(int value);
std::u16string partyRoleText(int value);
std::u16string signatureTypeText(int value);
std::u16string documentActionText(int value);
std::u16string workModeText(int value);

/**
    Value of a text: 0 for an empty text, else the code of its first
    character minus '0', whatever the rest and whatever the enumeration.
*/
int parseInvolvement(const std::u16string& text);
int parsePartyRole(const std::u16string& text);
int parseSignatureType(const std::u16string& text);
int parseDocumentStatus(const std::u16string& text);
int parseAddresseeStatus(const std::u16string& text);
int parseDocumentAction(const std::u16string& text);
int parseWorkMode(const std::u16string& text);
} // namespace kvdoc
