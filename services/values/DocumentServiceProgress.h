#pragma once

#include <cstdint>

namespace kvinterfaces
{
/**
    The progress of a document's distribution, counted over its addressees
    by status. Phase: 0 not started, 1 ongoing, 2 completed. Opened
    addressees count as final when they are not asked to sign (involvement
    below 5), else as not yet signed.
*/
class DocumentServiceProgress
{
public:
    DocumentServiceProgress() = default;
    virtual ~DocumentServiceProgress() = default;

    DocumentServiceProgress(const DocumentServiceProgress&) = default;
    DocumentServiceProgress& operator=(const DocumentServiceProgress&) = default;

    std::int32_t getPhase() const { return phase; }
    std::int32_t getUndeliverable() const { return undeliverable; }
    std::int32_t getPending() const { return pending; }
    std::int32_t getRefused() const { return refused; }
    std::int32_t getContracted() const { return contracted; }
    std::int32_t getExpired() const { return expired; }
    std::int32_t getOpenedFinal() const { return openedFinal; }
    std::int32_t getOpenedNotYetSigned() const { return openedNotYetSigned; }
    std::int32_t getAccepted() const { return accepted; }

    void setPhase(std::int32_t value) { phase = value; }
    void setUndeliverable(std::int32_t value) { undeliverable = value; }
    void setPending(std::int32_t value) { pending = value; }
    void setRefused(std::int32_t value) { refused = value; }
    void setContracted(std::int32_t value) { contracted = value; }
    void setExpired(std::int32_t value) { expired = value; }
    void setOpenedFinal(std::int32_t value) { openedFinal = value; }
    void setOpenedNotYetSigned(std::int32_t value) { openedNotYetSigned = value; }
    void setAccepted(std::int32_t value) { accepted = value; }

private:
    std::int32_t phase = 0;
    std::int32_t undeliverable = 0;
    std::int32_t pending = 0;
    std::int32_t refused = 0;
    std::int32_t contracted = 0;
    std::int32_t expired = 0;
    std::int32_t openedFinal = 0;
    std::int32_t openedNotYetSigned = 0;
    std::int32_t accepted = 0;
};
} // namespace kvinterfaces
