#include "tools/portal/PortalState.h"

#include <algorithm>
#include <cstdio>

namespace kvportal
{
std::string RegisteredCopy::numberText() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%05d", number);
    return text;
}

bool RegisteredCopy::isContractor() const
{
    return !sender && involvement >= 5 && involvement <= 7;
}

std::string RegisteredDocument::nameOf(const RegisteredCopy& copy) const
{
    return submissionUid + "." + copy.numberText();
}

RegisteredCopy* RegisteredDocument::copyByNumber(int number)
{
    for (RegisteredCopy& copy : copies)
    {
        if (copy.number == number)
            return &copy;
    }
    return nullptr;
}

const RegisteredCopy* RegisteredDocument::copyByNumber(int number) const
{
    return const_cast<RegisteredDocument*>(this)->copyByNumber(number);
}

Account* PortalState::accountByUserId(std::uint64_t userId)
{
    const auto found = accounts.find(userId);
    return found == accounts.end() ? nullptr : &found->second;
}

const Account* PortalState::accountByUserId(std::uint64_t userId) const
{
    return const_cast<PortalState*>(this)->accountByUserId(userId);
}

const Account* PortalState::accountByBanner(const std::string& bannerBytes) const
{
    for (const auto& entry : accounts)
    {
        if (entry.second.bannerBytes == bannerBytes)
            return &entry.second;
    }
    return nullptr;
}

RegisteredDocument* PortalState::document(const std::string& submissionUid)
{
    for (RegisteredDocument& candidate : documents)
    {
        if (candidate.submissionUid == submissionUid)
            return &candidate;
    }
    return nullptr;
}

const RegisteredDocument* PortalState::document(const std::string& submissionUid) const
{
    return const_cast<PortalState*>(this)->document(submissionUid);
}

std::pair<RegisteredDocument*, RegisteredCopy*> PortalState::copy(const std::string& registeredName)
{
    // SUBMISSIONUID (16) "." NNNNN (5): nothing else is a registered name.
    if (registeredName.size() != 22 || registeredName[16] != '.')
        return { nullptr, nullptr };
    RegisteredDocument* found = document(registeredName.substr(0, 16));
    if (found == nullptr)
        return { nullptr, nullptr };
    for (RegisteredCopy& candidate : found->copies)
    {
        if (found->nameOf(candidate) == registeredName)
            return { found, &candidate };
    }
    return { nullptr, nullptr };
}

std::pair<const RegisteredDocument*, const RegisteredCopy*> PortalState::copy(const std::string& registeredName) const
{
    const auto found = const_cast<PortalState*>(this)->copy(registeredName);
    return { found.first, found.second };
}

std::vector<std::pair<const RegisteredDocument*, const RegisteredCopy*>>
PortalState::storeContents(std::uint64_t userId, int store) const
{
    std::vector<std::pair<const RegisteredDocument*, const RegisteredCopy*>> contents;
    for (const RegisteredDocument& document : documents)
    {
        for (const RegisteredCopy& candidate : document.copies)
        {
            if (candidate.holder == userId && candidate.store == store)
                contents.emplace_back(&document, &candidate);
        }
    }
    std::sort(contents.begin(), contents.end(),
              [](const auto& left, const auto& right) { return left.second->storeOrder < right.second->storeOrder; });
    return contents;
}

void PortalState::place(RegisteredCopy& copy, int store)
{
    copy.store = store;
    copy.enteredStore.setNow();
    copy.storeOrder = ++storeCounter;
}
} // namespace kvportal
