/*
 * Checks that a RegisteredPerson built from an IdentifiedPerson holds the banner bytes and a
 * natural or moral person child, under the tag the caller gives. It also checks that the class
 * refuses a base qualified person, a banner of another length or a composite with no banner.
 * Rebuilt from a plain composite read from its bytes, it takes the tag RegisteredPerson whatever
 * the source's tag was, yet writes the same value bytes.
 */
#include "PersonsTestSupport.h"

#include "model/persons/MoralPerson.h"
#include "model/persons/NaturalPerson.h"
#include "model/persons/PartyText.h"
#include "model/persons/RegisteredPerson.h"
#include "services/values/MoralPerson.h"
#include "services/values/NaturalPerson.h"

using namespace kvdoc;
using namespace doctest;

TEST(RegisteredPerson, FromTheCardHolder)
{
    kvinterfaces::NaturalPerson holder(u"Martin");
    holder.setFirstName(u"Anne");
    holder.setCivility(u"Mrs");
    holder.setFunction(u"Notary");
    holder.setFunctionFor(u"Office");
    holder.setDivision(u"Deeds");
    // The holder's function, division and for text become a Title and format as they do at level 3
    // of a natural person.
    RegisteredPerson signatory("Signatory", kvinterfaces::IdentifiedPerson(countingBanner(), holder));
    EXPECT_EQ(signatory.getTag(), "Signatory");
    EXPECT_EQ(signatory.getBinary("Banner"), countingBanner());
    EXPECT_EQ(getFormattedPerson(signatory, 3), u"Mrs Anne Martin, Notary - Deeds, Office");

    kvinterfaces::NaturalPerson noPosition(u"Roy");
    RegisteredPerson plain("RegisteredPerson", kvinterfaces::IdentifiedPerson(countingBanner(), noPosition));
    // With no function, for or division set, no Title child is made.
    EXPECT_FALSE(plain.getChildAs<CompositeItem>("NaturalPerson").contains("Title"));

    kvinterfaces::MoralPerson company(u"Acme");
    company.setJudicialForm(u"SA");
    company.setFunction(u"Board");
    // Only a function is set, so the level 3 text shows no for text after it.
    RegisteredPerson moral("RegisteredPerson", kvinterfaces::IdentifiedPerson(countingBanner(), company));
    EXPECT_EQ(getFormattedPerson(moral, 3), u"Acme SA, Board");
}

TEST(RegisteredPerson, RefusesWhatItCannotHold)
{
    EXPECT_EQ(failureOf<keInvalidOperation>(
                  [] {
                      // A base QualifiedPerson is neither natural nor moral, so code 2 is thrown.
                      RegisteredPerson("Signatory", kvinterfaces::IdentifiedPerson(countingBanner(),
                                                                                   kvinterfaces::QualifiedPerson()));
                  },
                  2),
              "kvdoc::keInvalidOperation[002]: kvdoc library function 'kvdoc::RegisteredPerson constructor' invoked "
              "with invalid argument [equivalent DTO]: 'Inner Qualified person is neither Natural nor Moral type'\n");
    failureOf<keInvalidOperation>(
        []
        {
            // A banner of 15 bytes is refused with code 2 as well.
            RegisteredPerson("Signatory",
                             kvinterfaces::IdentifiedPerson(std::string(15, 'x'), kvinterfaces::NaturalPerson(u"R")));
        },
        2);
    // A composite without a Banner child throws code 112.
    EXPECT_EQ(failureOf<keCorruptedDocument>([] { RegisteredPerson(CompositeItem("Signatory")); }, 112),
              "kvdoc::keCorruptedDocument[112]: Item 'Banner' is missing within Composite Item [generic "
              "RegisteredPerson], '1' in sequence\n");
}

TEST(RegisteredPerson, ReadBackFromASignatory)
{
    kvinterfaces::NaturalPerson holder(u"Martin");
    RegisteredPerson original("Signatory", kvinterfaces::IdentifiedPerson(countingBanner(), holder));
    CompositeItem plain("Signatory");
    plain.setValueBytes(original.getValueBytes(nullptr));

    RegisteredPerson copy(plain);
    // Rebuilt from bytes, the tag becomes RegisteredPerson rather than Signatory, yet the banner,
    // the text and the value bytes all match.
    EXPECT_EQ(copy.getTag(), "RegisteredPerson");
    EXPECT_EQ(copy.getBinary("Banner"), countingBanner());
    EXPECT_EQ(getFormattedPerson(copy, 1), u"Martin");
    EXPECT_EQ(copy.getValueBytes(nullptr), original.getValueBytes(nullptr));
}
