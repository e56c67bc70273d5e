#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvcardkit
{
/** A reader as a backend lists it; the id is the backend's own and never reused. */
struct ReaderDescription
{
    uint64_t id = 0;
    std::string name;
    int32_t model = 0;
};

/**
    Where the kit's readers come from: in-process emulated readers now, PC/SC
    readers later. Every operation returns a kit status (0 or a negative
    DA3ZARO_E_* code). A card is named by its reader and its insertion, a
    number that changes whenever a card enters the reader, so that commands
    meant for a removed card never reach its successor.

    The kit serialises its calls; a backend shared with test code guards its
    own state.
*/
class ReaderBackend
{
public:
    virtual ~ReaderBackend() = default;

    /** Called by every manager initialisation; DA3ZARO_E_NO_SERVICE when there is no reader service. */
    virtual int32_t start() = 0;

    virtual int32_t listReaders(std::vector<ReaderDescription>& readers) = 0;

    /** The card in the reader now: its insertion (0 when the slot is empty) and model. */
    virtual int32_t cardInsertion(uint64_t reader, uint64_t& insertion, int32_t& model) = 0;

    /** Powers or joins the card; protocols is a DA3ZARO_PROTOCOL_* set. */
    virtual int32_t connect(uint64_t reader, uint64_t insertion, int32_t shareMode, int32_t protocols) = 0;

    /** DA3ZARO_LEAVE_CARD or DA3ZARO_RESET_CARD. */
    virtual int32_t disconnect(uint64_t reader, uint64_t insertion, int32_t disposition) = 0;

    /** One exchange: the command bytes out, the response (data, SW1, SW2) back. */
    virtual int32_t transmit(uint64_t reader, uint64_t insertion, const std::string& command,
                             std::string& response) = 0;

    /** Fingerprint capture; DA3ZARO_E_NO_CAPTURE on readers without a sensor. */
    virtual int32_t startCapture(uint64_t reader) = 0;
    virtual int32_t isCapturing(uint64_t reader, bool& capturing) = 0;
    virtual int32_t abortCapture(uint64_t reader) = 0;
    /** The template captured last; empty when none was captured since the last start. */
    virtual int32_t capturedTemplate(uint64_t reader, std::string& fingerTemplate) = 0;
};
} // namespace kvcardkit
