/*
 * Checks the party texts built for addressees, persons and signatories, and which children the
 * Addressee constructor adds for each involvement number. The helpers build a natural person with
 * a position, a signing cell with a given number and an addressee that owns its
 * CommunicationAddress and its optional person. getFormattedParty puts the address in angle
 * brackets and, from level 2, the quoted person text before it. formatPartyText prefers a person
 * and falls back to the address or the banner.
 */
#include "PersonsTestSupport.h"

#include "model/document/SigningCell.h"
#include "model/items/BinaryItem.h"
#include "model/persons/Addressee.h"
#include "model/persons/CommunicationAddress.h"
#include "model/persons/MoralPerson.h"
#include "model/persons/NaturalPerson.h"
#include "model/persons/PartyText.h"

using namespace kvdoc;
using namespace doctest;

namespace
{
std::unique_ptr<NaturalPerson> paul()
{
    // Paul has a civility, a function and a for text but no alias, suffix or division, so the
    // levels differ only in the civility and the for text.
    auto person = std::make_unique<NaturalPerson>(u"Paul", u"Durand", u"Mr", u"", u"");
    person->setPosition(u"Notary", u"Office", u"");
    return person;
}

std::unique_ptr<SigningCell> cell(int number)
{
    // The cell number becomes the Sequence checked later; the other arguments are the same for
    // every cell.
    return std::make_unique<SigningCell>(number, u"Witness", "/Doc%Content/MainPart", "", 100, 100);
}

std::unique_ptr<Addressee> addressee(const std::u16string& address, std::unique_ptr<QualifiedPerson> person,
                                     int involvement = 1)
{
    // The addressee takes ownership of both the address and the person; the cell is null and both
    // token texts are empty.
    return std::make_unique<Addressee>(std::make_unique<CommunicationAddress>(address), std::move(person), involvement,
                                       nullptr, u"", u"");
}
} // namespace

TEST(PartyText, AddresseeAtEachLevel)
{
    auto withPerson = addressee(u"paul@example.org", paul());
    // Level 1 shows only the address, level 2 adds the quoted name and function, and level 3 adds
    // the civility and the for text as well.
    EXPECT_EQ(getFormattedParty(*withPerson, 1), u"<paul@example.org>");
    EXPECT_EQ(getFormattedParty(*withPerson, 2), u"\"Paul Durand, Notary\"<paul@example.org>");
    EXPECT_EQ(getFormattedParty(*withPerson, 3), u"\"Mr Paul Durand, Notary Office\"<paul@example.org>");

    auto addressOnly = addressee(u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F", nullptr);
    EXPECT_EQ(getFormattedParty(*addressOnly, 1), u"<32.9.10.11.12>");
    // Without a person, level 2 still writes an empty pair of quotes before the address.
    EXPECT_EQ(getFormattedParty(*addressOnly, 2), u"\"\"<0001:0203:0405:0607:0809:0A0B:0C0D:0E0F>");

    CompositeItem bare("Addressee");
    // A bare Addressee with no children gives empty brackets at level 1, but level 4 is refused
    // with code 301.
    EXPECT_EQ(getFormattedParty(bare, 1), u"<>");
    failureOf<keSystemError>([&] { getFormattedParty(bare, 4); }, 301);
}

TEST(PartyText, FullTextOfEachKindOfParty)
{
    EXPECT_EQ(formatPartyText(*paul()), u"Mr Paul Durand, Notary Office");
    EXPECT_EQ(formatPartyText(MoralPerson(u"Acme", u"SA")), u"Acme SA");
    EXPECT_EQ(formatPartyText(*addressee(u"paul@example.org", paul())), u"Mr Paul Durand, Notary Office");
    // Without a person, the addressee text falls back to its address behind a fixed prefix.
    EXPECT_EQ(formatPartyText(*addressee(u"+32 2 555 0101", nullptr)), u"as addressed to:+32 2 555 0101");
    // With no CommunicationAddress child there is nothing to fall back on, so code 112 is thrown.
    EXPECT_EQ(failureOf<keCorruptedDocument>([] { formatPartyText(CompositeItem("Addressee")); }, 112),
              "kvdoc::keCorruptedDocument[112]: Item 'CommunicationAddress' is missing within Composite Item "
              "[Addressee], '1' in sequence\n");

    // A Signatory with only a banner is named by its user id; once a person child is added, that
    // person's text is used instead.
    CompositeItem registered("Signatory");
    registered.addChild(std::make_unique<BinaryItem>("Banner", countingBanner(), ByteRepresentation_Raw));
    EXPECT_EQ(formatPartyText(registered), u"no-name/32.9.10.11.12");
    registered.addChild(std::make_unique<MoralPerson>(u"Acme", u""));
    EXPECT_EQ(formatPartyText(registered), u"Acme");

    // An empty Sender is refused with code 111, and the message lists the two person tags it
    // expected.
    EXPECT_EQ(failureOf<keCorruptedDocument>([] { formatPartyText(CompositeItem("Sender")); }, 111),
              "kvdoc::keCorruptedDocument[111]: Item tagged [Sender] has been found where one of "
              "'NaturalPerson,MoralPerson' was expected\n");
}

TEST(PartyText, AddresseeChildrenByInvolvement)
{
    auto prime = addressee(u"a@b.org", paul(), 1);
    // Involvement 1 adds no Involvement child.
    EXPECT_FALSE(prime->contains("Involvement"));

    // A cell given with an involvement that does not sign is not added.
    Addressee informed(std::make_unique<CommunicationAddress>(u"a@b.org"), paul(), 4, cell(1), u"", u"");
    EXPECT_EQ(informed.getText("Involvement"), u"4-Informed");
    EXPECT_FALSE(informed.contains("SigningCell"));

    // Involvement 5 keeps its cell and adds a Token whose Owner is a dot and whose Text and
    // Context are the two strings passed; no Key child is made.
    Addressee contractor(std::make_unique<CommunicationAddress>(u"a@b.org"), paul(), 5, cell(2), u"Please sign",
                         u"Editor: Anne");
    EXPECT_EQ(contractor.getText("Involvement"), u"5-Contractor");
    ASSERT_TRUE(contractor.contains("SigningCell"));
    EXPECT_EQ(contractor.getChildAs<CompositeItem>("SigningCell").getInteger("Sequence"), 2);
    const auto& token = contractor.getChildAs<CompositeItem>("Token");
    EXPECT_EQ(token.getText("Owner"), u".");
    EXPECT_EQ(token.getText("Text"), u"Please sign");
    EXPECT_EQ(token.getText("Context"), u"Editor: Anne");
    EXPECT_FALSE(token.contains("Key"));
    EXPECT_FALSE(informed.contains("Token"));

    // Involvement 7 needs a cell, so a null one throws code 3, naming the person at level 2 and
    // the involvement text.
    EXPECT_EQ(
        failureOf<keInvalidOperation>(
            [] { Addressee(std::make_unique<CommunicationAddress>(u"a@b.org"), paul(), 7, nullptr, u"", u""); }, 3),
        "kvdoc::keInvalidOperation[003]: signing Cell data must be supplied for the addressee [Paul Durand, "
        "Notary] added to the kavro document as [7-SignerOnly]\n");
    // Involvement 8 is refused with code 2 rather than with the missing-cell code 3.
    failureOf<keInvalidOperation>(
        [] { Addressee(std::make_unique<CommunicationAddress>(u"a@b.org"), paul(), 8, nullptr, u"", u""); }, 2);
}
