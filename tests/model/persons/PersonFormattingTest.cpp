/*
 * Checks the texts that NaturalPerson and MoralPerson give at formatting levels 1 to 3 and the
 * refusal of other levels. It also checks the fallback to Anonymous, the directory entries persons
 * make, and that copies and byte round trips keep the same text. Each maker builds one person,
 * either through constructors and setPosition or from a plain composite as a document read gives,
 * so a missing child can be told apart from an empty text. The table test runs every maker at
 * every level.
 */
#include "PersonsTestSupport.h"

#include "model/persons/MoralPerson.h"
#include "model/persons/NaturalPerson.h"
#include "model/persons/PartyText.h"

#include <functional>

using namespace kvdoc;
using namespace doctest;

namespace
{
std::unique_ptr<QualifiedPerson> fullNatural()
{
    // The arguments go first name, surname, civility, alias, suffix, as the level 3 text shows;
    // setPosition takes function, for and division in that order.
    auto person = std::make_unique<NaturalPerson>(u"Paul", u"Durand", u"Mr", u"PD", u"Sr");
    person->setPosition(u"Notary", u"Office", u"Deeds");
    return person;
}

std::unique_ptr<QualifiedPerson> naturalWithoutFor()
{
    auto person = std::make_unique<NaturalPerson>(u"", u"Roy", u"", u"", u"");
    // A division without a for text appears at no level, as the table row expects.
    person->setPosition(u"CEO", u"", u"Sales");
    return person;
}

std::unique_ptr<QualifiedPerson> naturalWithoutSurname()
{
    // Read from a document: no "Surname" child at all.
    auto source =
        plainWithTexts("NaturalPerson", { { "Civility", u"Dr" }, { "FirstName", u"Eva" }, { "Alias", u"E" } });
    // The missing surname child is written as Anonymous at every level, unlike an empty surname
    // text, which stays empty.
    return std::make_unique<NaturalPerson>(*source);
}

std::unique_ptr<QualifiedPerson> naturalWithEmptyFunction()
{
    // What a directory entry of a natural person without position becomes.
    auto person = std::make_unique<NaturalPerson>(u"Ann", u"Lee", u"", u"", u"");
    // Three empty position texts still create a Title, so levels 2 and 3 end with a comma and a
    // space and nothing after them.
    person->setPosition(u"", u"", u"");
    return person;
}

std::unique_ptr<QualifiedPerson> fullMoral()
{
    auto person = std::make_unique<MoralPerson>(u"Acme", u"SA");
    // A moral person's position takes only a function and a for text.
    person->setPosition(u"Board", u"Europe");
    return person;
}

std::unique_ptr<QualifiedPerson> moralWithoutName()
{
    // The missing name turns into Anonymous; the judicial form follows it at levels 1 and 3 but
    // not at level 2.
    auto source = plainWithTexts("MoralPerson", { { "JudicialForm", u"Ltd" } });
    return std::make_unique<MoralPerson>(*source);
}

std::unique_ptr<QualifiedPerson> moralForWithoutFunction()
{
    auto source = plainWithTexts("MoralPerson", { { "Name", u"Acme" }, { "JudicialForm", u"SA" } });
    // A Title holding For but no Function: no position text appears at any level, so the for text
    // is dropped too.
    source->addChild(plainWithTexts("Title", { { "For", u"Europe" } }));
    return std::make_unique<MoralPerson>(*source);
}

// One table row: a label for the trace, a maker that returns a new person on each call, and the
// expected text at levels 1, 2 and 3.
struct FormatCase
{
    const char* description;
    std::function<std::unique_ptr<QualifiedPerson>()> make;
    std::u16string level1, level2, level3;
};
} // namespace

TEST(PersonFormatting, KindTimesLevel)
{
    // A moral person at level 2 leaves out the judicial form. At level 3 it joins function and for
    // with a space, where a natural person uses a comma after the division.
    const FormatCase cases[] = {
        { "natural, every part", fullNatural, u"Paul Durand Sr", u"Paul Durand Sr, Notary",
          u"Mr Paul Durand Sr 'PD', Notary - Deeds, Office" },
        { "natural, surname only", [] { return std::make_unique<NaturalPerson>(u"", u"Roy", u"", u"", u""); }, u"Roy",
          u"Roy", u"Roy" },
        { "natural, division without for", naturalWithoutFor, u"Roy", u"Roy, CEO", u"Roy, CEO" },
        { "natural, no surname child", naturalWithoutSurname, u"Eva Anonymous", u"Eva Anonymous",
          u"Dr Eva Anonymous 'E'" },
        { "natural, five empty texts", [] { return std::make_unique<NaturalPerson>(u"", u"", u"", u"", u""); }, u"",
          u"", u"" },
        { "natural, empty function", naturalWithEmptyFunction, u"Ann Lee", u"Ann Lee, ", u"Ann Lee, " },
        { "moral, every part", fullMoral, u"Acme SA", u"Acme, Board", u"Acme SA, Board Europe" },
        { "moral, no name child", moralWithoutName, u"Anonymous Ltd", u"Anonymous", u"Anonymous Ltd" },
        { "moral, for without function", moralForWithoutFunction, u"Acme SA", u"Acme", u"Acme SA" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        // Each row gets a fresh person, so no row shares state with another.
        auto person = c.make();
        EXPECT_EQ(person->getFormatted(1), c.level1);
        EXPECT_EQ(person->getFormatted(2), c.level2);
        EXPECT_EQ(person->getFormatted(3), c.level3);
    }
}

TEST(PersonFormatting, OtherLevelsAreRefused)
{
    auto natural = fullNatural();
    // Level 4 is refused with code 301, and the message names NaturalPerson as both tag and class.
    EXPECT_EQ(failureOf<keSystemError>([&] { natural->getFormatted(4); }, 301),
              "kvdoc::keSystemError[301]: item with Tag 'NaturalPerson' of class 'NaturalPerson' is missing an "
              "implementation for the member function 'getFormatted(4)'\n");
    auto moral = fullMoral();
    EXPECT_NE(failureOf<keSystemError>([&] { moral->getFormatted(0); }, 301).find("'MoralPerson' is missing"),
              std::string::npos);
}

TEST(PersonFormatting, PersonOfAnItemFallsBackToAnonymous)
{
    CompositeItem signatory("Signatory");
    // A signatory with no person gives Anonymous even at level 7, with no error.
    EXPECT_EQ(getFormattedPerson(signatory, 7), u"Anonymous") << "no person, any level";
    signatory.addChild(std::make_unique<NaturalPerson>(u"", u"", u"", u"", u""));
    // A person whose text is empty also counts as Anonymous.
    EXPECT_EQ(getFormattedPerson(signatory, 1), u"Anonymous") << "an empty text";
    // A moral person wins over a natural one.
    signatory.addChild(std::make_unique<MoralPerson>(u"Acme", u"SA"));
    EXPECT_EQ(getFormattedPerson(signatory, 1), u"Acme SA");
}

TEST(PersonFormatting, DirectoryEntriesOfPersons)
{
    auto natural = fullNatural();
    // A natural person gives a type 2 entry carrying both addresses and every name and position
    // part.
    auto entry = natural->makeDirectoryEntry(u"paul@example.org", u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F");
    EXPECT_EQ(entry->getPersonType(), 2);
    EXPECT_EQ(entry->getAddress(), u"paul@example.org");
    EXPECT_EQ(entry->getBanner(), u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F");
    EXPECT_EQ(entry->getCivility(), u"Mr");
    EXPECT_EQ(entry->getFirstName(), u"Paul");
    EXPECT_EQ(entry->getSurname(), u"Durand");
    EXPECT_EQ(entry->getSuffix(), u"Sr");
    EXPECT_EQ(entry->getAlias(), u"PD");
    EXPECT_EQ(entry->getFunction(), u"Notary");
    EXPECT_EQ(entry->getFunctionFor(), u"Office");
    EXPECT_EQ(entry->getDivision(), u"Deeds");

    auto moral = fullMoral();
    // A moral person gives a type 1 entry with the name in the surname field and the judicial form
    // in the suffix; an empty banner is accepted.
    auto company = moral->makeDirectoryEntry(u"x", u"");
    EXPECT_EQ(company->getPersonType(), 1);
    EXPECT_EQ(company->getSurname(), u"Acme");
    EXPECT_EQ(company->getSuffix(), u"SA");
    EXPECT_EQ(company->getFunction(), u"Board");
    EXPECT_EQ(company->getFunctionFor(), u"Europe");

    // An empty first address is refused with code 2 by both kinds of person.
    EXPECT_EQ(failureOf<keInvalidOperation>([&] { natural->makeDirectoryEntry(u"", u"b"); }, 2),
              "kvdoc::keInvalidOperation[002]: kvdoc library function 'NaturalPerson::makeDirectoryEntry()' invoked "
              "with invalid argument [address1]: 'argument cannot be empty'\n");
    EXPECT_NE(failureOf<keInvalidOperation>([&] { moral->makeDirectoryEntry(u"", u"b"); }, 2)
                  .find("'MoralPerson::makeDirectoryEntry()'"),
              std::string::npos);
    // newDirectoryEntry gives an entry of type 0, which is neither person type.
    EXPECT_EQ(natural->newDirectoryEntry()->getPersonType(), 0);
}

TEST(PersonFormatting, PersonsReadBackFromBytesKeepTheirText)
{
    auto natural = fullNatural();
    CompositeItem plain("NaturalPerson");
    // With a null schema the bytes still load into a plain composite, and the person rebuilt from
    // them formats the same at level 3.
    plain.setValueBytes(natural->getValueBytes(nullptr));
    EXPECT_EQ(NaturalPerson(plain).getFormatted(3), natural->getFormatted(3));

    // A copy is its own tree.
    NaturalPerson copy(*static_cast<NaturalPerson*>(natural.get()));
    copy.setPosition(u"Second", u"", u"");
    EXPECT_EQ(natural->count("Title"), 1);
    // setPosition on the copy adds a second Title rather than replacing the first, while the
    // source keeps its single Title.
    EXPECT_EQ(copy.count("Title"), 2);
}
