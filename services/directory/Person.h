#pragma once

#include "services/directory/Community.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kvinterfaces
{
/**
    One person of the portal's directory as the look-up returns it: the
    display name and its lower-case form, then, when the entry had a
    banner, the community (CC and PX), the 40-bit user id and the three
    tail parts of banner bytes 13-15, and the public-key certificate text
    as the directory gave it. Held by shared pointers.

    Tail parts: high = the high nibble of byte 13; with v = the low nibble
    of byte 13 times 256 plus byte 14, middle = 0 below 256, 15 above 3839,
    else v; low = byte 15 alone when v lies from 256 to 3839, else byte 14
    times 256 plus byte 15.
*/
class Person
{
public:
    Person() = default;
    Person(std::u16string displayName, std::u16string lowerCaseName)
        : displayName(std::move(displayName)), lowerCaseName(std::move(lowerCaseName))
    {
    }

    std::u16string getDisplayName() const { return displayName; }
    std::u16string getLowerCaseName() const { return lowerCaseName; }
    std::shared_ptr<Community> getCommunity() const { return community; }
    uint64_t getUserId() const { return userId; }
    uint8_t getTailHigh() const { return tailHigh; }
    int32_t getTailMiddle() const { return tailMiddle; }
    int32_t getTailLow() const { return tailLow; }
    /** The two numbers every directory person carries (9 and 0 for a person with a banner). */
    int32_t getFirstNumber() const { return firstNumber; }
    int32_t getSecondNumber() const { return secondNumber; }
    std::string getCertificate() const { return certificate; }

    void setDisplayName(const std::u16string& value) { displayName = value; }
    void setLowerCaseName(const std::u16string& value) { lowerCaseName = value; }
    void setCommunity(const std::shared_ptr<Community>& value) { community = value; }
    void setUserId(uint64_t value) { userId = value; }
    void setTailHigh(uint8_t value) { tailHigh = value; }
    void setTailMiddle(int32_t value) { tailMiddle = value; }
    void setTailLow(int32_t value) { tailLow = value; }
    void setFirstNumber(int32_t value) { firstNumber = value; }
    void setSecondNumber(int32_t value) { secondNumber = value; }
    void setCertificate(const std::string& value) { certificate = value; }

private:
    std::u16string displayName;
    std::u16string lowerCaseName;
    std::shared_ptr<Community> community;
    uint64_t userId = 0;
    uint8_t tailHigh = 0;
    int32_t tailMiddle = 0;
    int32_t tailLow = 0;
    int32_t firstNumber = 0;
    int32_t secondNumber = 0;
    std::string certificate;
};
} // namespace kvinterfaces
