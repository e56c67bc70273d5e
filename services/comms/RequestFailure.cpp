#include "services/comms/RequestFailure.h"

namespace kvcomm
{
RequestFailure::RequestFailure(const kvdoc::keCommunicationError& failure, TransferRecord transfer)
    : kvdoc::keCommunicationError(failure), record(transfer)
{
}

RequestFailure RequestFailure::ofReply(const kvdoc::keCommunicationError& failure)
{
    // Taken as a success by the comms manager: one of 200-202, whichever it was.
    return RequestFailure(failure, { true, 200, true });
}

bool bodyLeftWhole(const std::exception& failure)
{
    const auto* request = dynamic_cast<const RequestFailure*>(&failure);
    return request != nullptr && request->bodyLeftWhole();
}
} // namespace kvcomm
