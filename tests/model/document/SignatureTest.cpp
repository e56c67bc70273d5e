/*
 * Tests the parts a signature is built from. SigningCell leaves out Weight, Threshold and
 * ParentCell when they hold their defaults. Signature::cellNumber turns a dotted cell reference
 * into the number of its last part. Signature builds an invitation from a signatory, a role and a
 * reference. Token normalises its owner and leaves out empty optional parts.
 */
#include "DocumentTestSupport.h"

#include "model/base/keException.h"
#include "model/document/Signature.h"
#include "model/document/SigningCell.h"
#include "model/document/Token.h"
#include "model/items/BinaryItem.h"
#include "model/persons/NaturalPerson.h"

using namespace kvdoc;

TEST(SigningCell, DefaultsAreNotStored)
{
    struct Case
    {
        int weight, threshold;
        std::string parent;
        bool hasWeight, hasThreshold, hasParent;
    };
    // Weight and threshold are stored only when they differ from 100, and a parent only when it is
    // non-empty.
    const Case cases[] = {
        { 100, 100, "", false, false, false },
        { 100, 50, "", false, true, false },
        { 30, 100, "2", true, false, true },
    };
    for (const auto& c : cases)
    {
        SigningCell cell(1, u"Witness", "/Doc%Content/MainPart", c.parent, c.weight, c.threshold);
        EXPECT_EQ(cell.getPath("DocPath"), "/Doc%Content/MainPart");
        EXPECT_EQ(cell.getInteger("Sequence"), 1);
        EXPECT_EQ(cell.getText("Role"), u"Witness");
        EXPECT_EQ(cell.contains("Weight"), c.hasWeight);
        EXPECT_EQ(cell.contains("Threshold"), c.hasThreshold);
        EXPECT_EQ(cell.contains("ParentCell"), c.hasParent);
        if (c.hasThreshold)
        {
            EXPECT_EQ(cell.getInteger("Threshold"), c.threshold);
        }
        if (c.hasWeight)
        {
            EXPECT_EQ(cell.getInteger("Weight"), c.weight);
        }
    }
}

TEST(Signature, CellReferenceTable)
{
    struct Case
    {
        std::string reference;
        int cell; // 0: refused
    };
    // The number is the last dot-separated part read as decimal, so "2.1.3" gives 3, "007" gives 7
    // and "2..5" gives 5 despite its empty inner part; an empty reference, a leading or trailing
    // dot, a space, a line feed or a letter is refused.
    const Case cases[] = {
        { "1", 1 },  { "4", 4 },  { "2.1.3", 3 }, { "007", 7 }, { "2..5", 5 }, { "", 0 },
        { ".1", 0 }, { "1.", 0 }, { "1 2", 0 },   { "a", 0 },   { "1.b", 0 },  { "1\n2", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        if (c.cell == 0)
        {
            try
            {
                Signature::cellNumber(c.reference);
                ADD_FAILURE() << "accepted";
            }
            catch (const keInvalidPath& failure)
            {
                // Each refused shape raises keInvalidPath with code 224.
                EXPECT_EQ(failure.getCode(), 224);
            }
        }
        else
        {
            EXPECT_EQ(Signature::cellNumber(c.reference), c.cell);
        }
    }
    // A number too large for int escapes as std::out_of_range, not as keInvalidPath.
    EXPECT_THROW(Signature::cellNumber("99999999999"), std::out_of_range);
}

TEST(Signature, InvitationShape)
{
    auto signatory = std::make_unique<CompositeItem>("RegisteredPerson");
    signatory->addChild(std::make_unique<BinaryItem>("Banner", std::string(16, '\x01'), ByteRepresentation_Raw));
    signatory->addChild(std::make_unique<NaturalPerson>(u"", u"Roy", u"", u"", u""));
    Signature signature(2, std::move(signatory), u"Witness", "2.1.3");
    EXPECT_EQ(signature.getTag(), "Doc%Signature");
    // The constructor's first argument becomes the stamp's Sequence.
    EXPECT_EQ(signature.getChildAs<CompositeItem>("VersionTag").getInteger("Sequence"), 2);
    EXPECT_EQ(signature.getText("SignatureType"), u"1-InvitationToSign");
    EXPECT_EQ(signature.getText("Phase"), u"1-Consentor");
    EXPECT_TRUE(signature.getChildAs<CompositeItem>("Signatory").contains("NaturalPerson"));
    const auto& cell = signature.getChildAs<CompositeItem>("SigningCell");
    // The cell takes the last part of the reference, 3 from "2.1.3", and stores no ParentCell even
    // though the reference is dotted.
    EXPECT_EQ(cell.getInteger("Sequence"), 3);
    EXPECT_EQ(cell.getText("Role"), u"Witness");
    EXPECT_FALSE(cell.contains("ParentCell"));

    // Written against the schema, as a document writes it.
    EXPECT_NO_THROW(signature.getValueBytes(processDocumentSchema()));
    // A malformed reference is refused as soon as the Signature is constructed.
    EXPECT_THROW(Signature(1, std::make_unique<CompositeItem>("X1"), u"r", "1."), keInvalidPath);
}

TEST(Token, OwnerIsNormalisedAndEmptyPartsAreLeftOut)
{
    // A banner owner with the standalone bit clear keeps its prefix.
    Token token("Local%Token", u"", u"EditorSelf", u"FEA0:0000:0000:00FA:0000:0000:0100:0000", nullptr, 0);
    // The owner is stored in its normalised form, not as given.
    EXPECT_EQ(token.getText("Owner"), u"FEA0:0000~0.0.0.0.1");
    // Empty text, a null key and a zero sequence are all left out of the token.
    EXPECT_FALSE(token.contains("Text"));
    EXPECT_EQ(token.getText("Context"), u"EditorSelf");
    EXPECT_FALSE(token.contains("Key"));
    EXPECT_FALSE(token.getChildAs<CompositeItem>("VersionTag").contains("Sequence"));

    Token keyed("Rcp%Token", u"read me", u"", u"1.2.3.4.5", std::make_unique<CompositeItem>("Anything"), 4);
    EXPECT_EQ(keyed.getText("Owner"), u"1.2.3.4.5");
    EXPECT_EQ(keyed.getText("Text"), u"read me");
    EXPECT_FALSE(keyed.contains("Context"));
    EXPECT_TRUE(keyed.contains("Key"));
    // A non-zero sequence is stored in the token's stamp.
    EXPECT_EQ(keyed.getChildAs<CompositeItem>("VersionTag").getInteger("Sequence"), 4);
}
