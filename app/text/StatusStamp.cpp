/*
 * Builds local-time stamps for status lines, where each "@" form is "@" placed before its plain
 * counterpart.
 */
#include "app/text/StatusStamp.h"

#include "app/text/WideText.h"
#include "model/base/GeoDateTime.h"

juce::String statusstamp::now()
{
    return "@" + shortTime();
}

juce::String statusstamp::shortTime()
{
    // The model clock's short format is read as UTF-8.
    return widetext::fromUtf8(kvutils::GeoDateTime().setNow().formatShort());
}

juce::String statusstamp::timeOfDay()
{
    return juce::Time::getCurrentTime().formatted("%H:%M:%S");
}

juce::String statusstamp::atTimeOfDay()
{
    return "@" + timeOfDay();
}
