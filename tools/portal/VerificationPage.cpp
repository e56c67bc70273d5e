#include "tools/portal/VerificationPage.h"

#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "model/document/Tarnil.h"
#include "model/persons/PartyText.h"
#include "tools/portal/ItemBytes.h"
#include "tools/portal/PortalError.h"

#include <memory>
#include <vector>

namespace kvportal
{
namespace
{
struct SignerLine
{
    std::string name;
    std::string signedAt;
    std::string registered;
};

std::string escaped(const std::string& text)
{
    std::string html;
    for (const char byte : text)
    {
        switch (byte)
        {
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '&':
            html += "&amp;";
            break;
        case '"':
            html += "&quot;";
            break;
        default:
            html += byte;
        }
    }
    return html;
}

bool signedBy(const kvdoc::CompositeItem& signer, const std::string& bannerBytes)
{
    if (!signer.contains("Signatory"))
        return false;
    const auto* signatory = dynamic_cast<const kvdoc::CompositeItem*>(&signer.findChild("Signatory"));
    return signatory != nullptr && signatory->getBinary("Banner") == bannerBytes;
}

SignerLine lineOf(const kvdoc::CompositeItem& signer, const char* dateTag, const char* registered)
{
    const auto& signatory = signer.getChildAs<kvdoc::CompositeItem>("Signatory");
    const kvutils::GeoDateTime date = signer.getDateTime(dateTag);
    return { kvutils::toUtf8(kvdoc::formatPartyText(signatory)), date.isNull() ? "-" : date.formatIso(), registered };
}

bool findSigner(const RegisteredDocument& document, const std::string& bannerBytes, SignerLine& found)
{
    kvdoc::Tarnil sealed;
    sealed.setValueBytes(document.sealedText);
    const auto& seal = sealed.getChildAs<kvdoc::CompositeItem>("Snd%SenderSeal");
    if (signedBy(seal, bannerBytes))
    {
        found = lineOf(seal, "DateSealed", "yes, the sender's seal");
        return true;
    }
    const auto signatures = sealed.getChildren().equal_range("Doc%Signature");
    for (auto child = signatures.first; child != signatures.second; ++child)
    {
        const auto* signature = dynamic_cast<const kvdoc::CompositeItem*>(child->second.get());
        if (signature != nullptr && signedBy(*signature, bannerBytes))
        {
            found = lineOf(*signature, "DateSigned", "yes, verified at registration");
            return true;
        }
    }
    for (const std::string& bytes : document.signatures)
    {
        const auto signature = readComposite(bytes);
        if (signedBy(*signature, bannerBytes))
        {
            found = lineOf(*signature, "DateSigned", "yes, a remote signature");
            return true;
        }
    }
    for (const RegisteredCopy& copy : document.copies)
    {
        if (copy.invitation.empty())
            continue;
        const auto invitation = readComposite(copy.invitation);
        if (signedBy(*invitation, bannerBytes))
        {
            found = lineOf(*invitation, "DateSigned", "no, invited to sign");
            return true;
        }
    }
    return false;
}
} // namespace

std::string verificationPage(const RegisteredDocument& document, const std::string& signerBannerBytes)
{
    SignerLine signer;
    if (!findSigner(document, signerBannerBytes, signer))
        throw PortalError(404, "no such signer of document " + document.submissionUid);
    const std::string status = kvutils::toUtf8(kvdoc::documentStatusNames[document.status]);
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Signature verification</title>"
                       "</head>\n<body>\n<h1>Signature verification</h1>\n";
    page += "<p>Document: " + escaped(document.subject) + " (" + escaped(document.reference) + ")</p>\n";
    page += "<p>Status: " + escaped(status) + "</p>\n";
    page += "<p>Registered: " + document.registeredAt.formatIso() + "</p>\n";
    page += "<p>Signer: " + escaped(signer.name) + "</p>\n";
    page += "<p>Signed: " + signer.signedAt + "</p>\n";
    page += "<p>Registered signature: " + escaped(signer.registered) + "</p>\n</body></html>\n";
    return page;
}
} // namespace kvportal
