// The signature list's model and rows: entries from a real signed copy, the
// placeholder rows past the end, reuse of row components, and the QR code
// of each signature's verification link as the row paints it.

#include "tests/gui/GuiTestSupport.h"
#include "tests/views/signatures/SignatureTestSupport.h"
#include "views/signatures/SignatureItem.h"
#include "views/signatures/SignaturesListBoxModel.h"

#include <gtest/gtest.h>
#include <qrencode.h>

#include <memory>

namespace
{
using signaturetest::editorText;

/** The list as the controller owns it. */
SignatureList listOf(std::vector<std::unique_ptr<SignatureListEntry>> entries)
{
    SignatureList list;
    for (auto& entry : entries)
        list.add(entry.release());
    return list;
}

/**
    Checks that the image is the QR symbol of the text as the row must
    encode it: 4 pixels a module, a 16-pixel white quiet zone, dark modules
    black. Answers an empty text when it is, else what differs.
*/
std::string compareWithSymbol(const juce::Image& image, const std::string& text)
{
    // Version 5 and error-correction level L are what the row must use; libqrencode grows the
    // version when the text needs more room, and the deleter frees the symbol on every return
    // path.
    std::unique_ptr<QRcode, void (*)(QRcode*)> symbol(QRcode_encodeString(text.c_str(), 5, QR_ECLEVEL_L, QR_MODE_8, 1),
                                                      QRcode_free);
    if (!symbol)
        return "the text does not encode";
    // The quiet zone is four modules on each side, eight in all, at 4 pixels a module. A version-5
    // symbol is 37 modules wide, so it needs (37 + 8) * 4 = 180 pixels.
    const int side = (symbol->width + 8) * 4;
    if (image.getWidth() != side || image.getHeight() != side)
        return "image is " + std::to_string(image.getWidth()) + " x " + std::to_string(image.getHeight()) +
               ", symbol needs " + std::to_string(side);
    for (int y = 0; y < symbol->width; ++y)
        for (int x = 0; x < symbol->width; ++x)
        {
            // Bit 0 of each libqrencode data byte marks a dark module; the other bits carry flags
            // that are not compared.
            const bool dark = (symbol->data[y * symbol->width + x] & 1) != 0;
            // Samples the middle of each 4-pixel module: 16 pixels of quiet zone, then 4 per
            // module, plus 2. This keeps the sample away from smoothed module edges.
            const auto pixel = image.getPixelAt(16 + 4 * x + 2, 16 + 4 * y + 2);
            if ((pixel.getBrightness() < 0.5f) != dark)
                return "module " + std::to_string(x) + "," + std::to_string(y) + " differs";
        }
    // Pixels (2, 2) and (side - 3, side - 3) fall in opposite corners of the 16-pixel quiet zone.
    if (image.getPixelAt(2, 2) != juce::Colours::white || image.getPixelAt(side - 3, side - 3) != juce::Colours::white)
        return "quiet zone is not white";
    // An empty answer means a match, so the callers' EXPECT_EQ against "" prints the first
    // difference on failure.
    return {};
}

// The model is a single shared instance, so each test sets its list and the fixture clears it
// afterwards.
class SignaturesListModelTest : public ::testing::Test
{
protected:
    // Lists live on each test's stack, so the model's pointer would outlive them without this
    // reset.
    void TearDown() override { model.setList(nullptr); }

    // The test takes ownership of the row component and deletes it at scope end. EXPECT_NE records
    // a failed cast without stopping, so callers repeat the check as an ASSERT.
    std::unique_ptr<SignatureItem> rowFor(int row, juce::Component* existing = nullptr)
    {
        auto* component = model.refreshComponentForRow(row, false, existing);
        auto* item = dynamic_cast<SignatureItem*>(component);
        EXPECT_NE(item, nullptr);
        return std::unique_ptr<SignatureItem>(item);
    }

    SignaturesListBoxModel& model = SignaturesListBoxModel::instance();
};

TEST_F(SignaturesListModelTest, CountsTheEntriesOfTheListItPointsTo)
{
    // Zero with no list relies on the previous test's TearDown having cleared the pointer; an
    // empty list also yields zero.
    EXPECT_EQ(model.getNumRows(), 0);
    SignatureList empty;
    model.setList(&empty);
    EXPECT_EQ(model.getNumRows(), 0);

    // The signed copy carries two signatures, so the model counts two rows.
    auto list = listOf(signaturetest::signatureEntries(*signaturetest::signedCopy()));
    model.setList(&list);
    EXPECT_EQ(model.getNumRows(), 2);
}

TEST_F(SignaturesListModelTest, RowOfARealSignatureShowsSignerDateAndTheQrCodeOfItsLink)
{
    const auto copy = signaturetest::signedCopy();
    auto list = listOf(signaturetest::signatureEntries(*copy));
    ASSERT_EQ(list.size(), 2);
    model.setList(&list);

    for (int row = 0; row < 2; ++row)
    {
        const SignatureListEntry& entry = *list[row];
        auto item = rowFor(row);
        ASSERT_NE(item, nullptr);
        // Each row's component is named SigItem_ followed by its row index.
        EXPECT_EQ(item->getName(), "SigItem_" + juce::String(row));
        EXPECT_EQ(editorText(*item, "nameText"), signaturetest::toJuce(entry.signerName));
        EXPECT_EQ(editorText(*item, "signedDate"), juce::String(entry.dateSigned.formatShort()));
        // Sixteen characters is the same width as the placeholder's "0000-00-00 00:00".
        EXPECT_EQ(editorText(*item, "signedDate").length(), 16);

        // The link is built as base, "/D/", document id, "/S/", the banner text and "/V".
        const std::string link =
            signatureVerificationBase() + "/D/" + entry.documentId + "/S/" + entry.signerBannerText + "/V";
        EXPECT_EQ(signatureVerificationLink(entry), link);
        EXPECT_NE(entry.documentId.find("0123456789ABCDEF.00001"), std::string::npos);
        ASSERT_TRUE(item->qrImage.isValid());
        EXPECT_EQ(compareWithSymbol(item->qrImage, link), "") << link;
    }
    EXPECT_FALSE(list[0]->signerName.empty());
    // Distinct, non-empty signer names show that each row reads its own entry.
    EXPECT_NE(list[0]->signerName, list[1]->signerName);
}

TEST_F(SignaturesListModelTest, OnlyARowCheckedValidSaysSignedAndCarriesTheCode)
{
    struct Case
    {
        SignatureListEntry::Check check;
        const char* label;
        bool code;
    };
    const Case cases[] = {
        { SignatureListEntry::Check::checking, "Checking:", false },
        { SignatureListEntry::Check::valid, "Signed:", true },
        { SignatureListEntry::Check::invalid, "Not valid:", false },
        { SignatureListEntry::Check::unchecked, "Unchecked:", false },
    };
    auto list = listOf(signaturetest::signatureEntries(*signaturetest::signedCopy()));
    model.setList(&list);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The same entry is changed and its row rebuilt for each case, so the label and code
        // follow the check state at refresh time.
        list[0]->check = c.check;
        auto item = rowFor(0);
        ASSERT_NE(item, nullptr);
        // Looks up the label by component ID first, then falls back to its name.
        auto* label = dynamic_cast<juce::Label*>(item->findChildWithID("signedLabel"));
        if (label == nullptr)
            for (auto* child : item->getChildren())
                if (child->getName() == "signedLabel")
                    label = dynamic_cast<juce::Label*>(child);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getText(), c.label);
        EXPECT_EQ(item->qrImage.isValid(), c.code);
    }
}

TEST_F(SignaturesListModelTest, RowPastTheLastSignatureIsAPlaceholderWithItsOwnLink)
{
    auto list = listOf(signaturetest::signatureEntries(*signaturetest::signedCopy()));
    struct Case
    {
        SignatureList* list;
        int row;
    };
    // A null list and rows 2 and 7 past a two-entry list all give a placeholder row.
    for (const Case& c : { Case { nullptr, 0 }, Case { &list, 2 }, Case { &list, 7 } })
    {
        model.setList(c.list);
        auto item = rowFor(c.row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getName(), "SigItem_" + juce::String(c.row));
        EXPECT_EQ(editorText(*item, "nameText"), "");
        EXPECT_EQ(editorText(*item, "signedDate"), "0000-00-00 00:00");

        // Both editors named "mandatedByText": the one under the name holds the detail.
        juce::StringArray texts;
        for (auto* child : item->getChildren())
            if (child->getName() == "mandatedByText")
                texts.add(dynamic_cast<juce::TextEditor*>(child)->getText() + "@" + juce::String(child->getY()));
        // sort(false) sorts case-sensitively. '.' comes before '@', so the detail text sorts first
        // whatever the children's order.
        texts.sort(false);
        EXPECT_EQ(texts.joinIntoString("|"), "...no signatures on this document...@100|@152");

        // In a placeholder row, the row number stands in the document id and zero groups stand in
        // the banner text.
        const std::string link =
            signatureVerificationBase() + "/D/" + std::to_string(c.row) + "/S/0000.0000.0000.0000.0000/V";
        EXPECT_EQ(compareWithSymbol(item->qrImage, link), "") << link;
    }
}

TEST_F(SignaturesListModelTest, ExistingRowComponentIsRefilledNotReplaced)
{
    auto list = listOf(signaturetest::signatureEntries(*signaturetest::signedCopy()));
    model.setList(&list);
    auto first = rowFor(0);
    // Kept before the component is refilled, so the later comparison is against the first row's
    // code.
    const auto firstQr = first->qrImage;
    // Released so that only the second unique_ptr owns the reused component and it is deleted
    // once.
    SignatureItem* reused = first.release();
    auto second = rowFor(1, reused);
    EXPECT_EQ(second.get(), reused);
    EXPECT_EQ(second->getName(), "SigItem_1");
    EXPECT_EQ(editorText(*second, "nameText"), signaturetest::toJuce(list[1]->signerName));

    // The two signers' links differ, so their codes do.
    bool differs = false;
    // Stops at the first differing pixel.
    for (int y = 0; y < firstQr.getHeight() && !differs; ++y)
        for (int x = 0; x < firstQr.getWidth() && !differs; ++x)
            differs = firstQr.getPixelAt(x, y) != second->qrImage.getPixelAt(x, y);
    EXPECT_TRUE(differs);

    // A component of another kind is not reused.
    auto* stranger = new juce::Label("stranger");
    auto replaced = rowFor(0, stranger);
    EXPECT_NE(static_cast<juce::Component*>(replaced.get()), static_cast<juce::Component*>(stranger));
}

TEST_F(SignaturesListModelTest, RowLaysOutFromItsWidthAndPaintsCardBackingAndCode)
{
    auto list = listOf(signaturetest::signatureEntries(*signaturetest::signedCopy()));
    model.setList(&list);
    auto item = rowFor(0);
    // A freshly made row is 600 x 204 until the list box sizes it.
    EXPECT_EQ(item->getWidth(), 600);
    EXPECT_EQ(item->getHeight(), 204);
    // At 760 wide the right-hand children track the width: nameText ends at 200 + 536 = 736, 24
    // pixels from the edge. signedDate ends at 560 + 180 = 740.
    item->setSize(760, 220);

    struct Bounds
    {
        const char* name;
        juce::Rectangle<int> expected;
    };
    for (const Bounds& b :
         { Bounds { "signedDate", { 560, 16, 180, 24 } }, Bounds { "signedLabel", { 402, 16, 150, 24 } },
           Bounds { "nameLabel", { 200, 48, 120, 24 } }, Bounds { "nameText", { 200, 72, 536, 24 } },
           Bounds { "mandatedByLabel", { 200, 128, 120, 24 } } })
    {
        auto* child = signaturetest::findChild(*item, b.name);
        ASSERT_NE(child, nullptr) << b.name;
        EXPECT_EQ(child->getBounds(), b.expected) << b.name;
    }

    const auto image = signaturetest::render(*item);
    // Outside the rounded card: transparent; on the card: white; the outline colour on its edge.
    EXPECT_EQ(image.getPixelAt(2, 110).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(190, 190), juce::Colours::white);
    const auto outline = image.getPixelAt(8, 110);
    // The outline colour is checked only as bluer than it is green.
    EXPECT_GT(outline.getBlue(), outline.getGreen());
    // A 164-pixel square: the 180-pixel code is reduced into it, so its white quiet zone covers the
    // whole square, while the backing shows only where the code leaves room.
    EXPECT_EQ(image.getPixelAt(22, 22), juce::Colours::white);
    int dark = 0;
    // Every second pixel of the 132-pixel interior gives 66 * 66 = 4356 samples; more than 100
    // dark ones shows the code's modules were drawn.
    for (int y = 36; y < 168; y += 2)
        for (int x = 36; x < 168; x += 2)
            dark += image.getPixelAt(x, y).getBrightness() < 0.3f ? 1 : 0;
    EXPECT_GT(dark, 100);
    // Saves the rendered row for visual inspection alongside the pixel checks.
    guitest::saveSnapshot(*item, "signatures_signature_row");
}
} // namespace
