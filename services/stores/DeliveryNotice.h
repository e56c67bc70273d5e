#pragma once

#include <string>

namespace kvservice
{
/**
    True when a store trailer is a registered-delivery notice: longer than
    29 bytes, with its first '{' among the first 29 bytes and the 29 bytes
    from there reading "{Doc%RegisteredDeliveryNotice".
*/
bool isDeliveryNotice(const std::string& trailer);
} // namespace kvservice
