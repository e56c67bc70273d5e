#pragma once

#include <functional>
#include <string>

namespace kvservice
{
/**
    True when a store trailer is a registered-delivery notice: longer than
    29 bytes, with its first '{' among the first 29 bytes and the 29 bytes
    from there reading "{Doc%RegisteredDeliveryNotice".
*/
bool isDeliveryNotice(const std::string& trailer);

/**
    The store's getDeliveryNotice: the trailer that readTrailer gives, into notice when it is a delivery
    notice. A read that throws, or another trailer, leaves notice empty and gives false.
*/
bool readDeliveryNotice(const std::function<std::string()>& readTrailer, std::string& notice);
} // namespace kvservice
