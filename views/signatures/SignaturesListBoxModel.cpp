/*
 * Gives the list box a row count from the signature list the model points at, and one
 * SignatureItem component per row. refreshComponentForRow reuses the component the list box passes
 * in when it is a SignatureItem and fills it from that row's entry. When no list is set or the row
 * is out of range, it fills it from a local placeholder entry instead. Components draw the rows.
 */
#include "views/signatures/SignaturesListBoxModel.h"

#include "views/signatures/RowWidgets.h"
#include "views/signatures/SignatureItem.h"

SignaturesListBoxModel& SignaturesListBoxModel::instance()
{
    // Function-local static: made on the first call and kept until the program ends.
    static SignaturesListBoxModel model;
    return model;
}

int SignaturesListBoxModel::getNumRows()
{
    // No list means 0 rows, so the list box asks for no components.
    return signatures == nullptr ? 0 : signatures->size();
}

void SignaturesListBoxModel::paintListBoxItem(int, juce::Graphics&, int, int, bool)
{
    // Rows are components.
}

juce::Component* SignaturesListBoxModel::refreshComponentForRow(int rowNumber, bool,
                                                                juce::Component* existingComponentToUpdate)
{
    // Lives only for this call; entry points either into the list or at this.
    SignatureListEntry placeholder;
    const SignatureListEntry* entry = nullptr;
    // With 3 signatures, row 3 fails the check and gets a placeholder whose document id is "3".
    if (signatures != nullptr && rowNumber >= 0 && rowNumber < signatures->size())
        entry = signatures->getUnchecked(rowNumber);
    else
    {
        placeholder.signerBannerText = "0000.0000.0000.0000.0000";
        placeholder.nameDetail = rowwidgets::fromJuce(TRANS("...no signatures on this document..."));
        placeholder.documentId = std::to_string(rowNumber);
        // Names no signer: it keeps the row's usual face.
        placeholder.check = SignatureListEntry::Check::valid;
        entry = &placeholder;
    }

    // Gives null both for no component and for a component of another kind.
    auto* item = dynamic_cast<SignatureItem*>(existingComponentToUpdate);
    if (item == nullptr)
    {
        // Not ours to keep: the list box deletes what it hands back.
        delete existingComponentToUpdate;
        item = new SignatureItem();
    }
    item->setSignature(*entry);
    // For example "SigItem_4" for row 4.
    item->setName("SigItem_" + juce::String(rowNumber));
    return item;
}
