#include "services/values/AddressedPerson.h"
#include "services/values/DirectoryEntry.h"
#include "services/values/IdentifiedPerson.h"
#include "services/values/MoralPerson.h"
#include "services/values/NaturalPerson.h"
#include "services/values/QualifiedPerson.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using namespace kvinterfaces;

namespace
{
struct NaturalNameCase
{
    const char* description;
    std::u16string civility, firstName, surname, suffix, alias, function, functionFor, division;
    std::u16string expected;
};

NaturalPerson makeNatural(const NaturalNameCase& c)
{
    NaturalPerson person(c.surname);
    person.setCivility(c.civility);
    person.setFirstName(c.firstName);
    person.setSuffix(c.suffix);
    person.setAlias(c.alias);
    person.setFunction(c.function);
    person.setFunctionFor(c.functionFor);
    person.setDivision(c.division);
    return person;
}

std::string bytes16(unsigned char first = 0)
{
    std::string banner(16, '\0');
    for (int i = 0; i < 16; ++i)
        banner[i] = static_cast<char>(first + i);
    return banner;
}
} // namespace

TEST(PersonValues, NaturalDisplayNames)
{
    const NaturalNameCase cases[] = {
        { "surname alone", u"", u"", u"Martin", u"", u"", u"", u"", u"", u"Martin" },
        { "no surname", u"", u"", u"", u"", u"", u"", u"", u"", u"Anonymous" },
        { "civility and first name", u"Mrs", u"Anne", u"Martin", u"", u"", u"", u"", u"", u"Mrs Anne Martin" },
        { "suffix then alias", u"", u"Jean", u"Roy", u"Jr", u"JR", u"", u"", u"", u"Jean Roy Jr 'JR'" },
        { "function without for hides division", u"", u"", u"Roy", u"", u"", u"CEO", u"", u"Sales", u"Roy, CEO" },
        { "function, division and for", u"", u"", u"Roy", u"", u"", u"CEO", u"Acme", u"Sales",
          u"Roy, CEO - Sales, Acme" },
        { "function and for without division", u"", u"", u"Roy", u"", u"", u"CEO", u"Acme", u"", u"Roy, CEO Acme" },
        { "for without function shows nothing", u"", u"", u"Roy", u"", u"", u"", u"Acme", u"Sales", u"Roy" },
        { "everything", u"Dr", u"Eva", u"", u"III", u"E", u"Chair", u"Board", u"Audit",
          u"Dr Eva Anonymous III 'E', Chair - Audit, Board" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        NaturalPerson person = makeNatural(c);
        EXPECT_EQ(person.getDisplayName(), c.expected);
        // Callers hold the base and must still get the kind's text.
        const QualifiedPerson& base = person;
        EXPECT_EQ(base.getDisplayName(), c.expected);
        EXPECT_TRUE(base.isNatural());
        EXPECT_FALSE(base.isMoral());
    }
}

TEST(PersonValues, MoralAndAnonymousDisplayNames)
{
    struct Case
    {
        const char* description;
        std::u16string name, judicialForm, function, functionFor, expected;
    };
    const Case cases[] = {
        { "name alone", u"Acme", u"", u"", u"", u"Acme" },
        { "no name", u"", u"", u"", u"", u"Anonymous" },
        { "all four", u"Acme", u"SA", u"Board", u"Europe", u"Acme SA, Board Europe" },
        { "for without function", u"Acme", u"SA", u"", u"Europe", u"Acme SA" },
        { "function without for", u"Acme", u"", u"Board", u"", u"Acme, Board" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        MoralPerson person(c.name);
        person.setJudicialForm(c.judicialForm);
        person.setFunction(c.function);
        person.setFunctionFor(c.functionFor);
        const QualifiedPerson& base = person;
        EXPECT_EQ(base.getDisplayName(), c.expected);
        EXPECT_TRUE(base.isMoral());
        EXPECT_FALSE(base.isNatural());
    }

    QualifiedPerson anonymous;
    EXPECT_EQ(anonymous.getDisplayName(), u"ANONYMOUS");
    EXPECT_FALSE(anonymous.isMoral());
    EXPECT_FALSE(anonymous.isNatural());
}

TEST(PersonValues, IdentifiedPersonCopiesThePersonAsItsKind)
{
    NaturalPerson natural(u"Martin");
    natural.setFirstName(u"Anne");
    natural.setBanner(u"B");
    IdentifiedPerson holder(bytes16(), natural);
    ASSERT_NE(holder.getPerson(), nullptr);
    EXPECT_EQ(holder.getBanner(), bytes16());
    auto* copied = dynamic_cast<NaturalPerson*>(holder.getPerson().get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getDisplayName(), u"Anne Martin");
    EXPECT_EQ(copied->getBanner(), u"B");

    // A later change of the original does not reach the copy.
    natural.setFirstName(u"Eve");
    EXPECT_EQ(holder.getPerson()->getDisplayName(), u"Anne Martin");

    // Copies of the identified person are member-wise: the person is shared.
    IdentifiedPerson copy = holder;
    EXPECT_EQ(copy.getBanner(), holder.getBanner());
    EXPECT_EQ(copy.getPerson(), holder.getPerson());

    MoralPerson moral(u"Acme");
    IdentifiedPerson company(bytes16(1), moral);
    ASSERT_NE(dynamic_cast<MoralPerson*>(company.getPerson().get()), nullptr);
    EXPECT_EQ(company.getPerson()->getDisplayName(), u"Acme");

    IdentifiedPerson nobody(bytes16(), QualifiedPerson());
    EXPECT_EQ(nobody.getPerson(), nullptr);
}

TEST(PersonValues, AddressedPersonBannerPersonAndInvolvement)
{
    NaturalPerson natural(u"Roy");
    AddressedPerson addressed(bytes16(), natural, 0);
    EXPECT_EQ(addressed.getBannerText(), u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F");
    EXPECT_EQ(addressed.getInvolvement(), 1);
    EXPECT_TRUE(addressed.getRole().empty());
    EXPECT_TRUE(addressed.getCellSequence().empty());
    ASSERT_NE(dynamic_cast<NaturalPerson*>(addressed.getPerson().get()), nullptr);
    EXPECT_EQ(addressed.getPerson()->getDisplayName(), u"Roy");

    AddressedPerson informed(std::string(16, '\xAB'), MoralPerson(u"Acme"), 4);
    EXPECT_EQ(informed.getInvolvement(), 4);
    EXPECT_EQ(informed.getBannerText(), u"ABAB:ABAB:ABAB:ABAB:ABAB:ABAB:ABAB:ABAB");
    EXPECT_TRUE(informed.getPerson()->isMoral());

    // A plain person stays a plain one, not an empty pointer.
    AddressedPerson plain(bytes16(), QualifiedPerson(), 5);
    ASSERT_NE(plain.getPerson(), nullptr);
    EXPECT_EQ(plain.getPerson()->getDisplayName(), u"ANONYMOUS");
}

TEST(PersonValues, AddressedPersonRefusesABannerOfAnotherLength)
{
    for (std::size_t length : { 0u, 15u, 17u })
    {
        SCOPED_TRACE(length);
        try
        {
            AddressedPerson addressed(std::string(length, 'x'), NaturalPerson(u"Roy"), 1);
            FAIL() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()),
                      "Corrupted field 'banner' in kavro Addressed Person: a banner must be exactly 16 bytes long "
                      "and was found at " +
                          std::to_string(length) + " bytes");
        }
    }
}

TEST(PersonValues, DirectoryEntryFillsANaturalPerson)
{
    DirectoryEntry entry;
    EXPECT_EQ(entry.getPersonType(), 0);
    EXPECT_TRUE(entry.getSurname().empty());
    EXPECT_TRUE(entry.getCertificate().empty());

    entry.setBanner(u"0000:0001:0000:0000:0000:0000:0000:0001");
    entry.setCivility(u"Mr");
    entry.setFirstName(u"Paul");
    entry.setSurname(u"Durand");
    entry.setSuffix(u"Sr");
    entry.setAlias(u"PD");
    entry.setFunction(u"Notary");
    entry.setFunctionFor(u"Office");
    entry.setDivision(u"Deeds");
    entry.setRole(u"Witness");
    entry.setCertificate(std::string("\x30\x82\x00", 3));

    NaturalPerson person(u"someone else");
    person.setFirstName(u"stale");
    entry.toNaturalPerson(person);
    EXPECT_EQ(person.getDisplayName(), u"Mr Paul Durand Sr 'PD', Notary - Deeds, Office");
    EXPECT_EQ(person.getBanner(), entry.getBanner());
    EXPECT_TRUE(person.isNatural());

    DirectoryEntry copy = entry;
    EXPECT_EQ(copy.getCertificate(), std::string("\x30\x82\x00", 3));
    EXPECT_EQ(copy.getRole(), u"Witness");
}
