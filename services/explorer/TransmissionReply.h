#pragma once

#include "model/document/Tarnil.h"

#include <string>

namespace kvservice
{
/**
    The portal's reply to a transmission, read and checked before it
    touches the sender's document: it must hold a "Doc%Journal" and a
    "Doc%RegisteredDeliveryNotice" that belongs to the transmitted document
    (its "Sender" is the seal's signatory, its "Subject", "Reference" and
    "Addressees" are the service order's, and it names a submission). The
    registered document is the transmitted one with these two parts in
    place. Anything else is keCommunicationError 508 "bad server response:
    '%s'" with the path and what was wrong; the document is then unchanged.
*/
void applyTransmissionReply(kvdoc::Tarnil& transmitted, const std::string& reply, const std::string& path);
} // namespace kvservice
