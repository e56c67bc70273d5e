#pragma once

#include "model/base/GeoDateTime.h"

#include <cstdint>
#include <string>

namespace kvinterfaces
{
/**
    One signature cell of a document as a producer read it: who signs (the
    dotted user id from the parser, the banner text from verification),
    when (a null date for an invitation not yet signed), in which cell and
    role, in which phase (1 consentor, 2 later, 0 none), and the outcome of
    a verification. Every text starts empty, the date and numbers at zero.
*/
class Signatory
{
public:
    Signatory() = default;
    virtual ~Signatory() = default;

    Signatory(const Signatory&) = default;
    Signatory& operator=(const Signatory&) = default;

    virtual std::u16string getUserId() const { return userId; }
    virtual std::u16string getBannerText() const { return bannerText; }
    virtual std::u16string getName() const { return name; }
    virtual kvutils::GeoDateTime getDateSigned() const { return dateSigned; }
    virtual std::u16string getCellReference() const { return cellReference; }
    virtual std::u16string getRole() const { return role; }
    virtual std::int32_t getPhase() const { return phase; }
    /** No producer sets it: always empty in practice. */
    virtual std::u16string getAuxiliaryText() const { return auxiliaryText; }
    virtual std::u16string getExOfficio() const { return exOfficio; }
    virtual std::int32_t getVerificationLevel() const { return verificationLevel; }
    virtual std::int32_t getVerificationStatus() const { return verificationStatus; }
    virtual std::u16string getVerificationMessage() const { return verificationMessage; }

    void setUserId(const std::u16string& value) { userId = value; }
    void setBannerText(const std::u16string& value) { bannerText = value; }
    void setName(const std::u16string& value) { name = value; }
    void setDateSigned(const kvutils::GeoDateTime& value) { dateSigned = value; }
    void setCellReference(const std::u16string& value) { cellReference = value; }
    void setRole(const std::u16string& value) { role = value; }
    void setPhase(std::int32_t value) { phase = value; }
    void setAuxiliaryText(const std::u16string& value) { auxiliaryText = value; }
    void setExOfficio(const std::u16string& value) { exOfficio = value; }
    void setVerificationLevel(std::int32_t value) { verificationLevel = value; }
    void setVerificationStatus(std::int32_t value) { verificationStatus = value; }
    void setVerificationMessage(const std::u16string& value) { verificationMessage = value; }

private:
    std::u16string userId;
    std::u16string bannerText;
    std::u16string name;
    kvutils::GeoDateTime dateSigned;
    std::u16string cellReference;
    std::u16string role;
    std::int32_t phase = 0;
    std::u16string auxiliaryText;
    std::u16string exOfficio;
    std::int32_t verificationLevel = 0;
    std::int32_t verificationStatus = 0;
    std::u16string verificationMessage;
};
} // namespace kvinterfaces
