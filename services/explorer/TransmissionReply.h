#pragma once

#include "model/document/Tarnil.h"

#include <string>

namespace kvservice
{
/**
    The portal's reply to a transmission, read and checked before it
    touches the sender's document: it must hold a "Doc%Journal" and a
    "Doc%RegisteredDeliveryNotice" that belong to this transmission. The
    notice's "Sender" is the seal's signatory, its "Subject", "DocType",
    "Reference", "Addressees" and "ServiceSchedule" are the service
    order's, and it names a submission. Any "PreSubmissionUID" the reply
    carries is the transmitted one.
    The journal has its "VersionTag" and its "Event%N%Kind" children are
    events (composites); their wording is the portal's and is not read, and
    a journal without a document event is taken. The
    registered document is the transmitted one with these two parts in
    place. Anything else is keCommunicationError 508 "bad server response:
    '%s'" with the path and what was wrong; the document is then unchanged.
*/
void applyTransmissionReply(kvdoc::Tarnil& transmitted, const std::string& reply, const std::string& path);
} // namespace kvservice
