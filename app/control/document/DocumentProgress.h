#pragma once

#include "app/control/common/ControllerJobs.h"

#include <memory>
#include <string>

class BackgroundWork;
class OpenDocument;
class ShownSignatureCheck;
struct ControllerServices;
struct ShownViews;
namespace kvinterfaces
{
class DocumentCopy;
}

/**
    The progress of the shown registered document at the portal. A refresh compares the portal's copy with the
    document; what is new is merged only through the gate for copies from the portal and only into the document
    of the generation the refresh was queued for, and its file is owed the write (BackgroundWork::oweWrite) until
    the message thread has written it. The signatures of the result are shown checked, with the document's state.
*/
class DocumentProgress
{
public:
    DocumentProgress(ControllerServices& services, OpenDocument& document, BackgroundWork& work, ShownViews& views,
                     ShownSignatureCheck& signatureCheck, ControllerJobs& jobs);

    DocumentProgress(const DocumentProgress&) = delete;
    DocumentProgress& operator=(const DocumentProgress&) = delete;

    /** Refreshes the document from the portal's copy (worker thread); with monitor the Journal says it is followed. */
    void refresh(const JobInput& input, bool monitor);
    /**
        Shows the document of that generation, text and copy, as a refresh shows it: its rows checked, the tab's
        count, its state and progress; with merged, its file is written first (owed since the merge). Worker
        thread; answers the document's state.
    */
    int show(const JobInput& input, unsigned generation, const std::shared_ptr<kvinterfaces::DocumentCopy>& copy,
             const std::string& text, bool merged, bool monitor);

private:
    ControllerServices& services;
    OpenDocument& document;
    ShownViews& views;
    ControllerJobs& jobs;
    BackgroundWork& work;
    ShownSignatureCheck& signatureCheck;
};
