// An error reply's body as the comms manager quotes it for the user, and as the signer reads it.
#include "FuzzDocumentFormat.h"

#include "model/base/keException.h"
#include "services/comms/QuotedText.h"
#include "services/signer/SignerPortal.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string quoted = kvcomm::QuotedText::clean(body, 400);
    for (char character : quoted)
    {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F)
            fuzzsupport::fail("a control character reached the quoted text");
    }
    const std::string message = "HTTP_409 " + quoted;
    const kvdoc::keCommunicationError failure(506, "invalid parameters: '%s'", message.c_str());
    (void)kvservice::signerportal::isSignedAlready(failure);
    return 0;
}
