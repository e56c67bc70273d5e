// The participant rows of the Envelope view: filling them from a document
// and reading them back as the addressees of a new document.

#include "model/base/Enumerations.h"
#include "services/directory/Person.h"
#include "services/values/NaturalPerson.h"
#include "tests/views/envelope/EnvelopeTestSupport.h"
#include "views/buttons/MultiImageButton.h"
#include "views/envelope/ParticipantRow.h"

#include <gtest/gtest.h>

using envelopetest::findChild;

namespace
{

const std::string aliceBanner = "FEA0:0000:0000:00FA:0200:0000:0100:0000";
const std::u16string bobBanner = u"FEA0:0000:0000:00FA:0200:0000:0200:0000";

std::shared_ptr<kvinterfaces::Signatory> signatory(const std::u16string& name, bool signedIt,
                                                   const std::u16string& banner = u"")
{
    auto result = std::make_shared<kvinterfaces::Signatory>();
    result->setName(name);
    result->setBannerText(banner);
    if (signedIt)
    {
        kvutils::GeoDateTime date;
        date.parseIso("2026-12-01T10:00:00+01:00");
        result->setDateSigned(date);
    }
    return result;
}

/** What the controller gives once every signature checked valid: the dated rows. */
kvinterfaces::DocumentCopy::SignatoryList checkedOnes(const kvinterfaces::DocumentCopy::SignatoryList& signatories)
{
    kvinterfaces::DocumentCopy::SignatoryList signers;
    for (const auto& one : signatories)
        if (!one->getDateSigned().isNull())
            signers.push_back(one);
    return signers;
}

std::shared_ptr<kvinterfaces::Addressee> addressee(const std::u16string& displayText, int involvement,
                                                   const std::u16string& address = bobBanner)
{
    auto result = std::make_shared<kvinterfaces::Addressee>();
    result->setDisplayText(displayText);
    result->setInvolvement(involvement);
    result->setAddressText(address);
    return result;
}

struct RowState
{
    juce::String roleText;
    juce::String name;
    int role;
    int distribution;
    bool hasPerson;
};

std::vector<RowState> rowsOf(EnvelopeView& view)
{
    std::vector<RowState> rows;
    for (int i = 0; i < view.getNumParticipantRows(); ++i)
    {
        auto* row = view.getParticipantRow(i);
        rows.push_back({ row->roleLabel.getText(), row->nameField.getText(), row->roleButton->getImageIndex(),
                         row->distributionButton->getImageIndex(), row->person != nullptr });
    }
    return rows;
}

TEST(ParticipantRows, NewRowIsEmptyContractingAndMarkedForRemoval)
{
    EnvelopeView view(nullptr, nullptr);
    ASSERT_EQ(view.getNumParticipantRows(), 1);
    auto* row = view.getParticipantRow(0);
    EXPECT_TRUE(row->roleLabel.getText().isEmpty());
    EXPECT_EQ(row->roleButton->getImageIndex(), 0);
    EXPECT_EQ(row->roleButton->getTooltip(), "Contracting participant, invited to sign");
    EXPECT_EQ(row->distributionButton->getImageIndex(), 2);
    EXPECT_EQ(row->distributionButton->getTooltip(), "Remove this recipient");
    EXPECT_EQ(row->distributionButton->getNumImages(), 3);
    EXPECT_TRUE(row->nameField.isEmpty());
    EXPECT_FALSE(row->nameField.isReadOnly());
    EXPECT_EQ(row->person, nullptr);

    // clicks step the pictures with their tooltips
    const juce::StringArray distributionTips { "Send a common document to all grouped recipients",
                                               "Send a separate document copy to this one recipient",
                                               "Remove this recipient" };
    for (int expected : { 0, 1, 2, 0 })
    {
        row->distributionButton->triggerClick();
        guitest::pumpMessagesUntil([&] { return row->distributionButton->getImageIndex() == expected; }, 60000);
        EXPECT_EQ(row->distributionButton->getImageIndex(), expected);
        EXPECT_EQ(row->distributionButton->getTooltip(), distributionTips[expected]);
    }
}

TEST(ParticipantRows, ShowParticipantsBuildsRowsForSenderAddresseesAndSigners)
{
    struct Case
    {
        const char* title;
        std::u16string sender;
        kvinterfaces::DocumentCopy::SignatoryList signatories;
        kvinterfaces::DocumentCopy::AddresseeList addressees;
        std::vector<RowState> expected;
    };
    const Case cases[] = {
        { "sender who signed, one addressee per involvement kind",
          u"Mrs Alice Durand",
          { signatory(u"Mr Bob Martin", false), signatory(u"Mrs Alice Durand", true) },
          { addressee(u"Mr Bob Martin", kvdoc::Involvement_Separate),
            addressee(u"Ms Carol Petit", kvdoc::Involvement_Support), addressee(u"Dora", kvdoc::Involvement_Informed),
            addressee(u"Eve", kvdoc::Involvement_Contractor), addressee(u"Fay", kvdoc::Involvement_SeparateContractor),
            addressee(u"Gus", kvdoc::Involvement_SignerOnly), addressee(u"Hal", kvdoc::Involvement_Unknown),
            addressee(u"Ida", kvdoc::Involvement_Prime) },
          { { "sender", "Mrs Alice Durand", 0, 0, false },
            { "", "Mr Bob Martin", 1, 1, true },
            { "", "Ms Carol Petit", 2, 0, true },
            { "", "Dora", 2, 0, true },
            { "", "Eve", 0, 0, true },
            { "", "Fay", 0, 0, true },
            { "", "Gus", 0, 0, true },
            { "", "Hal", 1, 0, true },
            { "", "Ida", 1, 0, true } } },
        { "sender who did not sign; duplicates and signers",
          u"Mrs Alice Durand",
          { signatory(u"Mr Bob Martin", true), signatory(u"Zed", false), signatory(u"Yann", true, bobBanner),
            signatory(u"Yann", true) },
          { addressee(u"Mr Bob Martin", kvdoc::Involvement_Contractor),
            addressee(u"Mr Bob Martin", kvdoc::Involvement_Informed),
            addressee(u"Mrs Alice Durand", kvdoc::Involvement_Prime) },
          { { "sender", "Mrs Alice Durand", 2, 0, false },
            { "", "Mr Bob Martin", 0, 0, true },
            { "", "Yann", 0, 0, false } } },
        { "no sender: the first addressee is row 0",
          u"",
          {},
          { addressee(u"Mr Bob Martin", kvdoc::Involvement_Informed) },
          { { "", "Mr Bob Martin", 2, 0, true } } },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.title);
        EnvelopeView view(nullptr, nullptr);
        view.showParticipants(aliceBanner, testCase.sender, testCase.signatories, testCase.addressees);
        view.showSigners(checkedOnes(testCase.signatories));
        const auto rows = rowsOf(view);
        ASSERT_EQ(rows.size(), testCase.expected.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE(testCase.expected[i].name);
            EXPECT_EQ(rows[i].roleText, testCase.expected[i].roleText);
            EXPECT_EQ(rows[i].name, testCase.expected[i].name);
            EXPECT_EQ(rows[i].role, testCase.expected[i].role);
            EXPECT_EQ(rows[i].distribution, testCase.expected[i].distribution);
            EXPECT_EQ(rows[i].hasPerson, testCase.expected[i].hasPerson);
            EXPECT_NE(findChild(view, "PT" + juce::String((int)i)), nullptr);
        }
    }
}

TEST(ParticipantRows, ShownRowsCarryBannersAndPersons)
{
    EnvelopeView view(nullptr, nullptr);
    view.showParticipants(aliceBanner, u"Mrs Alice Durand", { signatory(u"Yann", true, u"0000:1111") },
                          { addressee(u"Mr Bob MARTIN", kvdoc::Involvement_Prime) });
    view.showSigners({ signatory(u"Yann", true, u"0000:1111") });
    ASSERT_EQ(view.getNumParticipantRows(), 3);
    EXPECT_EQ(view.getParticipantRow(0)->bannerText, u"FEA0:0000:0000:00FA:0200:0000:0100:0000");
    EXPECT_EQ(view.getParticipantRow(1)->bannerText, bobBanner);
    ASSERT_NE(view.getParticipantRow(1)->person, nullptr);
    EXPECT_EQ(view.getParticipantRow(1)->person->getDisplayName(), u"Mr Bob MARTIN");
    EXPECT_EQ(view.getParticipantRow(1)->person->getLowerCaseName(), u"mr bob martin");
    EXPECT_EQ(view.getParticipantRow(2)->bannerText, u"0000:1111");

    // a new display of the same view replaces all rows
    view.showParticipants("", u"", {}, {});
    EXPECT_EQ(view.getNumParticipantRows(), 0);
}

TEST(ParticipantRows, GetParticipantsTakesResolvedRowsOnly)
{
    EnvelopeView view(nullptr, nullptr);
    view.showParticipants(
        aliceBanner, u"Mrs Alice Durand", { signatory(u"Mr Signed", true, bobBanner) },
        { addressee(u"Contracting", kvdoc::Involvement_Contractor), addressee(u"Main", kvdoc::Involvement_Prime),
          addressee(u"Informed", kvdoc::Involvement_Informed), addressee(u"Removed", kvdoc::Involvement_Prime),
          addressee(u"Emptied", kvdoc::Involvement_Prime), addressee(u"Separate", kvdoc::Involvement_Separate),
          addressee(u"Dotted", kvdoc::Involvement_Prime, u"8.0.0.0.2") });
    view.showSigners({ signatory(u"Mr Signed", true, bobBanner) });
    // rows: 0 sender, 1-7 addressees, 8 signer
    view.getParticipantRow(4)->distributionButton->setImageIndex(2);
    view.getParticipantRow(5)->nameField.clear();

    for (bool contractors : { true, false })
    {
        SCOPED_TRACE(contractors);
        const auto participants = view.getParticipants(contractors);
        ASSERT_EQ(participants.size(), 4u);
        const std::u16string names[] = { u"Contracting", u"Main", u"Informed", u"Separate" };
        const int involvements[] = { contractors ? kvdoc::Involvement_Contractor : kvdoc::Involvement_Prime,
                                     kvdoc::Involvement_Prime, kvdoc::Involvement_Informed, kvdoc::Involvement_Prime };
        for (size_t i = 0; i < participants.size(); ++i)
        {
            EXPECT_EQ(participants[i].getBannerText(), bobBanner);
            ASSERT_NE(participants[i].getPerson(), nullptr);
            EXPECT_TRUE(participants[i].getPerson()->isNatural());
            EXPECT_NE(participants[i].getPerson()->getDisplayName().find(names[i]), std::u16string::npos);
            EXPECT_EQ(participants[i].getInvolvement(), involvements[i]);
            EXPECT_EQ(participants[i].getRole(), u"Contractor");
        }
    }
}

// A dated row is no signer until the controller's check gives it: showParticipants gives signers no row,
// showSigners puts the rows of those it is given after the others, in place of the earlier ones.
TEST(ParticipantRows, SignersGetRowsOnlyWhenGiven)
{
    const auto checked = signatory(u"Yann", true, u"0000:1111");
    const auto forged = signatory(u"Zoe", true, u"0000:2222");
    EnvelopeView view(nullptr, nullptr);
    view.showParticipants(aliceBanner, u"Mrs Alice Durand", { checked, forged },
                          { addressee(u"Mr Bob MARTIN", kvdoc::Involvement_Prime) });
    ASSERT_EQ(view.getNumParticipantRows(), 2) << "a dated row shown before its check";
    view.setReadOnly(true);

    view.showSigners({ checked });
    ASSERT_EQ(view.getNumParticipantRows(), 3);
    EXPECT_EQ(view.getParticipantRow(2)->nameField.getText(), "Yann");
    EXPECT_EQ(view.getParticipantRow(2)->bannerText, u"0000:1111");
    EXPECT_TRUE(view.getParticipantRow(2)->nameField.isReadOnly());
    EXPECT_FALSE(view.getParticipantRow(2)->distributionButton->isVisible());

    // Verdicts that arrive again replace the rows; a signer named in an earlier row gets none.
    view.showSigners({ checked, signatory(u"Mr Bob MARTIN", true, bobBanner) });
    ASSERT_EQ(view.getNumParticipantRows(), 3);
    EXPECT_EQ(view.getParticipantRow(2)->nameField.getText(), "Yann");
    view.showSigners({});
    EXPECT_EQ(view.getNumParticipantRows(), 2);
    for (int row = 0; row < view.getNumParticipantRows(); ++row)
        EXPECT_NE(view.getParticipantRow(row)->nameField.getText(), "Zoe");
}

} // namespace
