#include "services/values/KavroUser.h"

#include <utility>

namespace kvinterfaces
{
KavroUser::KavroUser(std::u16string userIdText, std::u16string nameText, std::u16string addressText)
    : userId(std::move(userIdText)), name(std::move(nameText)), address(std::move(addressText))
{
}

KavroUser::~KavroUser() = default;
} // namespace kvinterfaces
