#pragma once

#include <string>

namespace kvinterfaces
{
/**
    The current user as the authentication service reads it from the card:
    the dotted user id ("0.0.0.0.0" when the card was not read), the holder's
    display name (a card failure name beginning "ERROR_" when the read
    failed) and the holder's banner as 39-character text (a placeholder in
    e-mail form when the read failed).
*/
class KavroUser
{
public:
    KavroUser() = default;
    KavroUser(std::u16string userId, std::u16string name, std::u16string address);
    virtual ~KavroUser();

    KavroUser(const KavroUser&) = default;
    KavroUser& operator=(const KavroUser&) = default;

    std::u16string getUserId() const { return userId; }
    std::u16string getName() const { return name; }
    std::u16string getAddress() const { return address; }

    void setUserId(const std::u16string& value) { userId = value; }
    void setName(const std::u16string& value) { name = value; }
    void setAddress(const std::u16string& value) { address = value; }

private:
    std::u16string userId;
    std::u16string name;
    std::u16string address;
};
} // namespace kvinterfaces
