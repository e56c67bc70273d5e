#include "app/followup/RegistrationNotice.h"

namespace registrationnotice
{
namespace
{
juce::String unansweredPart(const juce::StringArray& paths)
{
    if (paths.size() == 1)
        return TRANS("This sealed document was sent, and the portal has not answered yet:\n") + paths[0] +
               TRANS("\n\nLoad the file again later: it is sent again, and the portal gives back the same "
                     "registration.");
    return TRANS("These sealed documents were sent, and the portal has not answered yet:\n") +
           paths.joinIntoString("\n") +
           TRANS("\n\nLoad each file again later: it is sent again, and the portal gives back the same "
                 "registration.");
}

juce::String unwrittenPart(const juce::StringArray& paths)
{
    if (paths.size() == 1)
        return TRANS("This sealed document does not hold its registration yet:\n") + paths[0] +
               TRANS("\n\nLoad the file again once its folder can be written: it is sent again, and the portal "
                     "gives back the same registration.");
    return TRANS("These sealed documents do not hold their registration yet:\n") + paths.joinIntoString("\n") +
           TRANS("\n\nLoad each file again once its folder can be written: it is sent again, and the portal "
                 "gives back the same registration.");
}
juce::String notSentPart(const juce::StringArray& paths)
{
    if (paths.size() == 1)
        return TRANS("This sealed document was not sent: its sending ended before the portal received it whole:\n") +
               paths[0] + TRANS("\n\nLoad the file again to send it.");
    return TRANS("These sealed documents were not sent: each sending ended before the portal received it whole:\n") +
           paths.joinIntoString("\n") + TRANS("\n\nLoad each file again to send it.");
}
} // namespace

Notice of(const juce::StringArray& unanswered, const juce::StringArray& unwritten, const juce::StringArray& notSent)
{
    Notice notice;
    const int files = unanswered.size() + unwritten.size() + notSent.size();
    if (files == 0)
        return notice;
    notice.title = files == 1 ? TRANS("Sealed document without its registration")
                              : TRANS("Sealed documents without their registration");
    if (!unanswered.isEmpty())
        notice.text += unansweredPart(unanswered);
    if (!notSent.isEmpty())
        notice.text += (notice.text.isEmpty() ? juce::String() : juce::String("\n\n")) + notSentPart(notSent);
    if (!unwritten.isEmpty())
        notice.text += (notice.text.isEmpty() ? juce::String() : juce::String("\n\n")) + unwrittenPart(unwritten);
    return notice;
}
} // namespace registrationnotice
