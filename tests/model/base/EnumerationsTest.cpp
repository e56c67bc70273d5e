/*
 * Checks the value-to-name tables of seven enumerations, together with their parse functions and,
 * where they exist, their text functions. tables() puts each enumeration's size, a reader for its
 * entries, its parse function and its optional text function into a TableCase, so every test runs
 * the same checks over all seven. The tests expect entries of the form digit, '-', name, with the
 * digit equal to the value, entry 0 for any value outside a table, and parsing that reads only the
 * first character.
 */
#include "model/base/Enumerations.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace kvdoc;

namespace
{
// The std::function members hide each enumeration's own type behind int and u16string, so one loop
// can serve all tables.
struct TableCase
{
    const char* name;
    std::size_t size;
    std::function<std::u16string(int)> entry; // direct reading of the table
    std::function<int(const std::u16string&)> parse;
    std::function<std::u16string(int)> text; // empty when the enumeration has no text operation
};

std::vector<TableCase> tables()
{
    // Order matters: the list of sizes in TablesHoldTheirEntriesInValueOrder is matched to this
    // list by index.
    return {
        { "Involvement", involvementNames.size(), [](int v) { return involvementNames[v]; }, parseInvolvement,
          involvementText },
        { "PartyRole", partyRoleNames.size(), [](int v) { return partyRoleNames[v]; }, parsePartyRole, partyRoleText },
        { "SignatureType", signatureTypeNames.size(), [](int v) { return signatureTypeNames[v]; }, parseSignatureType,
          signatureTypeText },
        { "DocumentStatus", documentStatusNames.size(), [](int v) { return documentStatusNames[v]; },
          parseDocumentStatus, nullptr },
        { "AddresseeStatus", addresseeStatusNames.size(), [](int v) { return addresseeStatusNames[v]; },
          parseAddresseeStatus, nullptr },
        { "DocumentAction", documentActionNames.size(), [](int v) { return documentActionNames[v]; },
          parseDocumentAction, documentActionText },
        { "WorkMode", workModeNames.size(), [](int v) { return workModeNames[v]; }, parseWorkMode, workModeText },
    };
}
} // namespace

TEST(Enumerations, TablesHoldTheirEntriesInValueOrder)
{
    EXPECT_EQ(involvementNames[7], u"7-SignerOnly");
    EXPECT_EQ(involvementNames[Involvement_SeparateContractor], u"6-SeparateContractor");
    EXPECT_EQ(partyRoleNames[PartyRole_Consentor], u"1-Consentor");
    EXPECT_EQ(partyRoleNames[PartyRole_Sender], u"3-Sender");
    EXPECT_EQ(signatureTypeNames[SignatureType_InvitationToSign], u"1-InvitationToSign");
    EXPECT_EQ(signatureTypeNames[SignatureType_Civil], u"2-Civil");
    EXPECT_EQ(signatureTypeNames[SignatureType_Functional], u"3-Functional");
    EXPECT_EQ(documentStatusNames[DocumentStatus_Rejected], u"6-Rejected");
    EXPECT_EQ(addresseeStatusNames[AddresseeStatus_Undeliverable], u"7-Undeliverable");
    EXPECT_EQ(documentActionNames[DocumentAction_Invite], u"6-Invite");
    EXPECT_EQ(workModeNames[WorkMode_EditInPlace], u"3-EditInPlace");

    const std::vector<std::size_t> sizes = { 8, 7, 5, 7, 8, 7, 4 };
    const auto all = tables();
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].size, sizes[i]) << all[i].name;
}

TEST(Enumerations, EveryEntryMapsBothWays)
{
    for (const auto& table : tables())
    {
        for (int value = 0; value < int(table.size); ++value)
        {
            const std::u16string entry = table.entry(value);
            ASSERT_GE(entry.size(), 3u) << table.name;
            // The leading character equals u'0' plus the value, which only stays a digit while a
            // table has at most ten entries.
            EXPECT_EQ(entry[0], char16_t(u'0' + value)) << table.name;
            EXPECT_EQ(entry[1], u'-') << table.name;
            // Parsing the full entry must give back the value it was read at, so each table and
            // its parser agree.
            EXPECT_EQ(table.parse(entry), value) << table.name;
            if (table.text)
            {
                EXPECT_EQ(table.text(value), entry) << table.name;
            }
        }
        EXPECT_EQ(table.entry(0), u"0-Unknown") << table.name;
    }
}

TEST(Enumerations, ValuesOutsideTheTableGiveEntryZero)
{
    for (const auto& table : tables())
    {
        // Negative values, the first index past the end and both int extremes must all read as
        // entry 0 rather than outside the array.
        for (int value : { -1, int(table.size), int(table.size) + 1, 100, INT_MAX, INT_MIN })
        {
            EXPECT_EQ(table.entry(value), u"0-Unknown") << table.name << " " << value;
            if (table.text)
            {
                EXPECT_EQ(table.text(value), u"0-Unknown") << table.name << " " << value;
            }
        }
    }
}

TEST(Enumerations, ParsingReadsTheFirstCharacterOnly)
{
    for (const auto& table : tables())
    {
        EXPECT_EQ(table.parse(u""), 0) << table.name;
        EXPECT_EQ(table.parse(u"3"), 3) << table.name;
        // 9 is returned even where a table has fewer entries, so parsing does not check the range.
        EXPECT_EQ(table.parse(u"9-Whatever"), 9) << table.name;
        // 'A' minus '0' is 17, so the result is the first character's distance from '0', not a
        // checked digit.
        EXPECT_EQ(table.parse(u"Abc"), 17) << table.name;
    }
    EXPECT_EQ(parseWorkMode(u"1-DeleteSourceProduceTarget"), 1);
    EXPECT_EQ(parseDocumentStatus(u"3-Completed"), 3);
}
