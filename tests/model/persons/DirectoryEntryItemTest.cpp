/*
 * Checks that a DirectoryEntry keeps its fields after it becomes a DirectoryEntryItem, is written
 * to value bytes and is read back through a plain CompositeItem. The roundTrip helper is the
 * shared path: the constructor, getValueBytes with the process document schema, setValueBytes on a
 * plain composite, then the static toDirectoryEntry. The tests cover person types 1 and 2, other
 * types, an entry with nothing set, an empty position and a banner of the wrong length.
 */
#include "PersonsTestSupport.h"

#include "model/items/BinaryItem.h"
#include "model/persons/DirectoryEntryItem.h"

using namespace kvdoc;
using namespace doctest;

namespace
{
// Sets every field, so each test can see which fields its person type keeps; the certificate is a
// short byte string.
kvinterfaces::DirectoryEntry entryOfType(int type, const std::u16string& banner)
{
    kvinterfaces::DirectoryEntry entry;
    entry.setPersonType(type);
    entry.setBanner(banner);
    entry.setCivility(u"Mrs");
    entry.setFirstName(u"Anne");
    entry.setSurname(u"Martin");
    entry.setSuffix(u"SA");
    entry.setAlias(u"AM");
    entry.setFunction(u"Director");
    entry.setFunctionFor(u"Acme");
    entry.setDivision(u"Legal");
    entry.setRole(u"Witness");
    entry.setCertificate(std::string("\x30\x82\x01\x00", 4));
    return entry;
}

/** The entry through the item, its bytes and a plain composite read back from them. */
std::unique_ptr<kvinterfaces::DirectoryEntry> roundTrip(const kvinterfaces::DirectoryEntry& entry)
{
    DirectoryEntryItem item(entry);
    // A plain CompositeItem is used, not a DirectoryEntryItem, so toDirectoryEntry has only what
    // the bytes carry.
    CompositeItem plain("DirectoryEntry");
    plain.setValueBytes(item.getValueBytes(processDocumentSchema()));
    return DirectoryEntryItem::toDirectoryEntry(plain);
}

// The banner text of the bytes 0 to 15, as countingBanner describes.
const std::u16string banner = u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F";
} // namespace

TEST(DirectoryEntryItem, NaturalPersonComesBackWhole)
{
    // Type 2 is the natural person. No address was set on the entry, yet the address reads back
    // equal to the banner.
    auto back = roundTrip(entryOfType(2, banner));
    EXPECT_EQ(back->getPersonType(), 2);
    EXPECT_EQ(back->getBanner(), banner);
    EXPECT_EQ(back->getAddress(), banner);
    EXPECT_EQ(back->getCivility(), u"Mrs");
    EXPECT_EQ(back->getFirstName(), u"Anne");
    EXPECT_EQ(back->getSurname(), u"Martin");
    EXPECT_EQ(back->getSuffix(), u"SA");
    EXPECT_EQ(back->getAlias(), u"AM");
    EXPECT_EQ(back->getFunction(), u"Director");
    EXPECT_EQ(back->getFunctionFor(), u"Acme");
    EXPECT_EQ(back->getDivision(), u"Legal");
    EXPECT_EQ(back->getRole(), u"Witness");
    EXPECT_EQ(back->getCertificate(), std::string("\x30\x82\x01\x00", 4));
}

TEST(DirectoryEntryItem, MoralPersonKeepsNameFormAndPosition)
{
    // Type 1 builds a MoralPerson child and no NaturalPerson child. The first name and division
    // set on the entry are dropped, while the surname, suffix and position survive.
    DirectoryEntryItem item(entryOfType(1, banner));
    EXPECT_TRUE(item.contains("MoralPerson"));
    EXPECT_FALSE(item.contains("NaturalPerson"));
    auto back = roundTrip(entryOfType(1, banner));
    EXPECT_EQ(back->getPersonType(), 1);
    EXPECT_EQ(back->getSurname(), u"Martin");
    EXPECT_EQ(back->getSuffix(), u"SA");
    EXPECT_EQ(back->getFunction(), u"Director");
    EXPECT_EQ(back->getFunctionFor(), u"Acme");
    EXPECT_TRUE(back->getFirstName().empty());
    EXPECT_TRUE(back->getDivision().empty()) << "a moral person holds no division";
}

TEST(DirectoryEntryItem, AnonymousAndEmptyBanner)
{
    kvinterfaces::DirectoryEntry anonymous;
    // A default entry becomes an anonymous natural person: a banner of 16 zero bytes, the surname
    // ANONYMOUS, and no Role, Certificate or Title children.
    DirectoryEntryItem item(anonymous);
    EXPECT_EQ(item.getBinary("Banner"), std::string(16, '\0'));
    EXPECT_FALSE(item.contains("Role"));
    EXPECT_FALSE(item.contains("Certificate"));
    const auto& person = item.getChildAs<CompositeItem>("NaturalPerson");
    EXPECT_EQ(person.getText("Surname"), u"ANONYMOUS");
    EXPECT_FALSE(person.contains("Title"));

    // Read back, the zero banner turns into its text form and type 2 is reported, though no type
    // was set.
    auto back = roundTrip(anonymous);
    EXPECT_EQ(back->getPersonType(), 2);
    EXPECT_EQ(back->getSurname(), u"ANONYMOUS");
    EXPECT_EQ(back->getBanner(), u"0000:0000:0000:0000:0000:0000:0000:0000");
    EXPECT_EQ(back->getAddress(), back->getBanner());

    // Types other than 1 and 2 are anonymous too.
    EXPECT_EQ(roundTrip(entryOfType(7, banner))->getSurname(), u"ANONYMOUS");
}

TEST(DirectoryEntryItem, EmptyPositionStillMakesATitle)
{
    kvinterfaces::DirectoryEntry entry;
    entry.setPersonType(2);
    entry.setSurname(u"Lee");
    // With a type and a surname but no position, a Title child is still made; it holds Function
    // but not For.
    DirectoryEntryItem item(entry);
    const auto& title = item.getChildAs<CompositeItem>("NaturalPerson").getChildAs<CompositeItem>("Title");
    EXPECT_TRUE(title.contains("Function"));
    EXPECT_FALSE(title.contains("For"));
}

TEST(DirectoryEntryItem, ABannerOfAnotherLengthIsRefused)
{
    CompositeItem plain("DirectoryEntry");
    // The item is built by hand because toDirectoryEntry checks the banner length and refuses
    // anything but 16 bytes with code 2.
    plain.addChild(std::make_unique<BinaryItem>("Banner", std::string(15, '\0'), ByteRepresentation_Raw));
    EXPECT_EQ(failureOf<keInvalidOperation>([&] { DirectoryEntryItem::toDirectoryEntry(plain); }, 2),
              "kvdoc::keInvalidOperation[002]: kvdoc library function 'DirectoryEntryItem::toDirectoryEntry()' "
              "invoked with invalid argument [Banner]: 'a banner must be exactly 16 bytes long'\n");
}
