/*
 * Fills the identity record from the key=value text of EF 00C1. parseKeyValueText splits the text
 * into a map, then valueOrEmpty copies each of the five keys, so a re-read replaces every field.
 */
#include "security/card/CardBasicInfo.h"

#include <map>

#include "model/base/TextHelpers.h"
#include "security/card/CardRecordText.h"

namespace kvcard
{
void CardBasicInfo::assignFromRecord(const std::string& recordText)
{
    std::map<std::string, std::string> values;
    kvutils::parseKeyValueText(values, recordText);
    VERSION = valueOrEmpty(values, "CV");
    SERIAL_NUMBER = valueOrEmpty(values, "SN");
    PREFIX = valueOrEmpty(values, "PX");
    OWNER_ID = valueOrEmpty(values, "UU");
    DATE_CREATED = valueOrEmpty(values, "DC");
}
} // namespace kvcard
