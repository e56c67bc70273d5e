#pragma once

// Dave's desk in the demo contract world, whose one incoming document is
// Alice's contract, against a portal that a test may make hold or fail
// requests: whatever it holds or fails is let go before the desk goes.

#include "app/control/common/ViewCalls.h"
#include "app/text/WideText.h"
#include "tests/app/control/DemoContractWorld.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RealInput.h"
#include "views/signatures/IncomingDocumentEntry.h"

#include <gtest/gtest.h>

namespace controllertest
{
/** The first component named so, the root included, depth first; nullptr when there is none. */
inline juce::Component* findNamed(juce::Component& root, const juce::String& name)
{
    if (root.getName() == name)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findNamed(*child, name))
            return found;
    return nullptr;
}

class DemoDeskFixture : public PortalDeskFixture
{
protected:
    /** The waits' cap: it only ends a hung test. */
    static constexpr int patience = 60000;

    /** How the listed row is clicked: as the window's peer hands a click on, or with the pointer through X. */
    enum class RowClick
    {
        throughPeer,
        withPointer
    };

    void startDaveDesk() { startDesk(demoWorld(), "dave"); }

    void TearDown() override
    {
        if (portal != nullptr)
            release();
        PortalDeskFixture::TearDown();
    }

    /** Lets every held request go and ends the faults. */
    void release()
    {
        portal->clearFaults();
        portal->releaseHeld();
    }

    /** The incoming listing shown with Dave's document (of the row rowNumber) selected in it by a click on its row. */
    void selectListedDocument(RowClick how, int rowNumber = 0)
    {
        controller->getIncoming().show();
        juce::Component* row = nullptr;
        ASSERT_TRUE(guitest::pumpMessagesUntil(
            [&]
            {
                auto* list = dynamic_cast<juce::ListBox*>(findNamed(*window, "incomingDocs"));
                row = list == nullptr ? nullptr : list->getComponentForRowNumber(rowNumber);
                return row != nullptr && row->isShowing();
            },
            patience));
        if (how == RowClick::withPointer)
            ASSERT_TRUE(guitest::clickOn(*row));
        else
            ASSERT_NO_FATAL_FAILURE(guitest::clickThroughPeer(*row));
        const auto* rows = controller->getIncoming().entries();
        uid = rows->size() > 1 ? widetext::toJuce((*rows)[rowNumber]->docUid) : listedUid();
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return viewcalls::getSelectedDocUid(controller->views) == uid; },
                                               patience));
    }
};
} // namespace controllertest
