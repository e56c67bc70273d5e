#pragma once

// A desk whose accepted document the portal completes with a forged trailer:
// the forger's newer items made from the holder's file, and the table of
// forgeries each of which the controller must refuse, leaving the file and the
// document in memory as they were, before the genuine copy merges.

#include "app/control/common/ViewCalls.h"
#include "model/base/Enumerations.h"
#include "model/document/Tarnil.h"
#include "model/document/VersionTag.h"
#include "services/parser/DocumentUserState.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tools/portal/PortalEmulator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace refusedcopies
{
/** The waits' cap: it only ends a hung test (a progress tick comes every few seconds). */
constexpr int refusedCopyPatience = 120000;

/** Every item of the tree written plain, as the merge writes what it takes, but the encrypted ones. */
inline void writtenPlain(kvdoc::Item& item)
{
    if (item.marker != kvdoc::ItemMarker_Encrypted)
        item.marker = kvdoc::ItemMarker_Plain;
    if (const auto* composite = item.asComposite())
        for (std::size_t index = 0; index < composite->getChildren().size(); ++index)
            writtenPlain(composite->getChildren().childAtIndex(index));
}

/** A trailer the portal serves in place of the genuine one. */
struct ForgedTrailer
{
    const char* name;
    /** The emulator's rewrite of its reply. */
    std::string transform;
    /** What the Journal line says of it. */
    juce::String said;
};

class RefusedCopyDesk : public controllertest::PortalDeskFixture
{
protected:
    /** The file's item of that tag (the first by default), changed by edit, its stamp made newer and written plain. */
    std::string newerOfFile(const std::string& tag, const std::function<void(kvdoc::CompositeItem&)>& edit,
                            std::size_t index = 0) const
    {
        kvdoc::Tarnil document;
        document.setValueBytes(controllertest::bytesOf(file));
        const auto range = document.getChildren().equal_range(tag);
        auto found = range.first;
        for (std::size_t skipped = 0; skipped < index && found != range.second; ++skipped)
            ++found;
        if (found == range.second)
        {
            ADD_FAILURE() << "the holder's file holds no " << tag << " #" << index;
            return {};
        }
        auto item = found->second->clone();
        auto& composite = dynamic_cast<kvdoc::CompositeItem&>(*item);
        edit(composite);
        kvdoc::VersionTag::bump(composite.getChildAs<kvdoc::CompositeItem>("VersionTag"));
        writtenPlain(composite);
        return kvdoc::serializeItem(composite, nullptr);
    }

    /**
        Waits until the worker ended a job that the portal served the trailer after the mark (forged or not, as
        asked), and what that job posted was handled: what the controller makes of that copy is then shown, so a
        check fails at once rather than at the cap. The cap only ends a hung test.
    */
    bool aTickTookTheTrailerSince(std::uint64_t mark, bool forged)
    {
        const auto served = [&]
        {
            for (const auto& record : portal->requestsSince(mark))
                if (record.route == kvportal::Route::StoreTrailer && record.completed && record.fault.empty() != forged)
                    return true;
            return false;
        };
        return guitest::pumpMessagesUntil([&] { return served() && controller->background().pool().getNumJobs() == 0; },
                                          refusedCopyPatience) &&
               guitest::deliverPostedMessages();
    }

    /**
        The portal completes the document and serves each forged trailer in turn: each is refused, with a Journal
        line that says so and what it found, the file and the document in memory as they were (and whatever else
        alsoExpect checks). A row's verdict is taken once a tick has dealt with its forgery.
    */
    void expectEachRefused(const std::vector<ForgedTrailer>& forgeries,
                           const std::function<void(const ForgedTrailer&)>& alsoExpect = {})
    {
        const auto before = controllertest::bytesOf(file);
        portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Completed);
        for (const auto& forgery : forgeries)
        {
            SCOPED_TRACE(forgery.name);
            portal->clearFaults();
            viewcalls::setJournalInfo(controller->views, {});
            fault(kvportal::Route::StoreTrailer, kvportal::FaultAction::transformReply(forgery.transform));
            ASSERT_TRUE(aTickTookTheTrailerSince(portal->lastRequestSequence(), true))
                << "no tick took the forged copy";
            EXPECT_TRUE(journalTexts().contains(forgery.said)) << journalTexts();
            EXPECT_TRUE(journalTexts().contains(TRANS("The portal's copy of the document was refused: ")))
                << journalTexts();
            EXPECT_EQ(controllertest::bytesOf(file), before) << "the refused copy changed nothing";
            EXPECT_EQ(controller->document.text(), before);
            if (alsoExpect)
                alsoExpect(forgery);
        }
    }

    /** Once the portal serves its genuine copy again, that is merged. */
    void expectTheGenuineMerged()
    {
        portal->clearFaults();
        ASSERT_TRUE(aTickTookTheTrailerSince(portal->lastRequestSequence(), false)) << "no tick took the genuine copy";
        EXPECT_EQ(stateOf(controllertest::bytesOf(file)), kvinterfaces::DocumentUserState::Final)
            << "the genuine copy is merged; told: " << journalTexts();
    }
};
} // namespace refusedcopies
