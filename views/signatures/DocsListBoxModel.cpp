/*
 * Supplies the rows of the incoming-documents list box from one shared model that reads whichever
 * list it was last pointed at. refreshComponentForRow fills a DocItem for each row, reusing the
 * component the list box hands back when it is a DocItem and otherwise creating one and attaching
 * the single shared MouseOnRow listener. MouseOnRow flips a row's hover flag on enter and exit,
 * and on a press copies the row's component name, which holds its UID, into the owner view's
 * selectedDocUid. The owner and the list must be set before a list box asks for rows.
 */
#include "views/signatures/DocsListBoxModel.h"

#include "views/signatures/DocItem.h"
#include "views/signatures/RowWidgets.h"
#include "views/signatures/SignatureView.h"

#include <unordered_set>

namespace
{
// Gives placeholder rows their UID: row 3 gets "3".
std::u16string decimal(int number)
{
    return rowwidgets::fromJuce(juce::String(number));
}

// Null when the event's component is not a DocItem; the handlers then skip the row and only
// repaint the view.
DocItem* rowOf(const juce::MouseEvent& event)
{
    return dynamic_cast<DocItem*>(event.eventComponent);
}

void repaintView(SignatureView* view)
{
    if (view != nullptr)
        view->repaint();
}
} // namespace

DocsListBoxModel& DocsListBoxModel::instance()
{
    static DocsListBoxModel model;
    return model;
}

int DocsListBoxModel::getNumRows()
{
    // Never fewer than one row, so an empty or missing list still shows its placeholder: null or
    // empty gives 1, five entries give 5.
    return documents == nullptr ? 1 : juce::jmax(1, documents->size());
}

void DocsListBoxModel::paintListBoxItem(int, juce::Graphics&, int, int, bool)
{
    // Rows are components.
}

juce::Component* DocsListBoxModel::refreshComponentForRow(int rowNumber, bool,
                                                          juce::Component* existingComponentToUpdate)
{
    std::u16string uid = decimal(rowNumber);
    std::u16string subject;
    std::u16string reference;
    kvutils::GeoDateTime date;
    std::unordered_set<std::u16string> participants;

    // Placeholder rows keep the decimal row number as UID and carry only a subject.
    if (documents == nullptr || documents->isEmpty())
        subject = rowwidgets::fromJuce(TRANS("no new/incoming documents..."));
    else if (rowNumber >= 0 && rowNumber < documents->size())
    {
        // Unchecked access is covered by the bounds test just above.
        const IncomingDocumentEntry& entry = *documents->getUnchecked(rowNumber);
        uid = entry.docUid;
        subject = entry.title;
        reference = entry.senderReference;
        date = entry.registeredDate;
        // The set merges duplicate names, so a sender who is also an addressee or signatory
        // appears once; it keeps no order.
        participants.insert(entry.senderName);
        participants.insert(entry.addresseeNames.begin(), entry.addresseeNames.end());
        participants.insert(entry.signatoryNames.begin(), entry.signatoryNames.end());
    }
    else
        subject = rowwidgets::fromJuce(TRANS("... out of range ..."));

    auto* item = dynamic_cast<DocItem*>(existingComponentToUpdate);
    if (item != nullptr)
    {
        item->setDocument(uid, subject, reference, date, participants);
        // mouseDown reads the selection back from this name, so it must stay the UID.
        item->setName(rowwidgets::toJuce(uid));
        return item;
    }

    // Not ours to keep: the list box deletes what it hands back.
    delete existingComponentToUpdate;
    // A new row is bound to the owner current at creation; a later setOwner does not reach rows
    // already built.
    item = new DocItem(owner);
    item->setDocument(uid, subject, reference, date, participants);
    item->setName(rowwidgets::toJuce(uid));
    // Refreshed here so the shared listener follows the current owner.
    rowListener.view = owner;
    // false: only events on the row itself reach the listener, not those of its children.
    item->addMouseListener(&rowListener, false);
    return item;
}

void DocsListBoxModel::MouseOnRow::mouseEnter(const juce::MouseEvent& event)
{
    if (auto* row = rowOf(event))
    {
        row->hover = true;
        row->repaint();
    }
    // Repainted even when the event did not come from a row.
    repaintView(view);
}

void DocsListBoxModel::MouseOnRow::mouseExit(const juce::MouseEvent& event)
{
    if (auto* row = rowOf(event))
    {
        row->hover = false;
        row->repaint();
    }
    repaintView(view);
}

void DocsListBoxModel::MouseOnRow::mouseDown(const juce::MouseEvent& event)
{
    if (auto* row = rowOf(event))
    {
        // The name was set to the row's UID in refreshComponentForRow; with no owner the press
        // selects nothing.
        if (view != nullptr)
            view->selectedDocUid = row->getName();
    }
    repaintView(view);
}
