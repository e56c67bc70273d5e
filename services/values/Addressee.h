#pragma once

#include "model/base/GeoDateTime.h"

#include <cstdint>
#include <string>

namespace kvinterfaces
{
/**
    One addressee of a document copy: its address at display level 1 (the
    dotted user id for a banner address, compared with user ids) and 3, its
    display text, its kvdoc::AddresseeStatus with the date and reason it was
    reached, and its kvdoc::Involvement. Starts with empty texts, a null
    date and zero numbers.
*/
class Addressee
{
public:
    std::u16string getAddressId() const { return addressId; }
    std::u16string getAddressText() const { return addressText; }
    std::u16string getDisplayText() const { return displayText; }
    std::int32_t getStatus() const { return status; }
    kvutils::GeoDateTime getStatusDate() const { return statusDate; }
    std::u16string getStatusReason() const { return statusReason; }
    std::int32_t getInvolvement() const { return involvement; }

    void setAddressId(const std::u16string& value) { addressId = value; }
    void setAddressText(const std::u16string& value) { addressText = value; }
    void setDisplayText(const std::u16string& value) { displayText = value; }
    void setStatus(std::int32_t value) { status = value; }
    void setStatusDate(const kvutils::GeoDateTime& value) { statusDate = value; }
    void setStatusReason(const std::u16string& value) { statusReason = value; }
    void setInvolvement(std::int32_t value) { involvement = value; }

private:
    std::u16string addressId;
    std::u16string addressText;
    std::u16string displayText;
    std::int32_t status = 0;
    kvutils::GeoDateTime statusDate;
    std::u16string statusReason;
    std::int32_t involvement = 0;
};
} // namespace kvinterfaces
