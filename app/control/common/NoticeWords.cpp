/*
 * Turns notice field names and differing fields into translated warning lines; each function
 * builds its line from its arguments alone.
 */
#include "app/control/common/NoticeWords.h"

namespace noticewords
{
juce::String fieldName(const std::string& field)
{
    if (field == "Subject")
        return TRANS("the subject");
    if (field == "Reference")
        return TRANS("the reference");
    if (field == "DocType")
        return TRANS("the document type");
    // Every name not matched above reads as the addressees, "Addressees" or any other.
    return TRANS("the addressees");
}

juce::String noticeWarning(const std::vector<std::string>& fields)
{
    if (fields.empty())
        return {};
    juce::StringArray names;
    for (const auto& field : fields)
        names.add(fieldName(field));
    return TRANS("The registered notice differs from the sealed service order, whose words are shown: ") +
           names.joinIntoString(", ");
}

juce::String acceptedWarning(const AcceptedWords& accepted, const AcceptedWords& sealed)
{
    // Compared exactly as UTF-16 text and listed in a fixed order: subject, reference, sender. A
    // difference in letter case alone counts.
    juce::StringArray names;
    if (accepted.subject != sealed.subject)
        names.add(TRANS("the subject"));
    if (accepted.reference != sealed.reference)
        names.add(TRANS("the reference"));
    if (accepted.senderName != sealed.senderName)
        names.add(TRANS("the sender"));
    if (names.isEmpty())
        return {};
    return TRANS("The sealed document differs from the row you accepted: ") + names.joinIntoString(", ");
}
} // namespace noticewords
