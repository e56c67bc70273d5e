/*
 * Fills the holder record from the key=value text of EF 1D00, one key per field through
 * valueOrEmpty, so a re-read overwrites earlier values and a missing key empties its field.
 */
#include "security/card/CardHolderInfo.h"

#include <map>

#include "model/base/TextHelpers.h"
#include "security/card/CardRecordText.h"

namespace kvcard
{
void CardHolderInfo::assignFromRecord(const std::string& recordText)
{
    std::map<std::string, std::string> values;
    kvutils::parseKeyValueText(values, recordText);
    IDENTIFICATION_QUALIFIER = valueOrEmpty(values, "IQ");
    IDENTIFICATION_NUMBER = valueOrEmpty(values, "IN");
    NUMERIC_COUNTRY_CODE = valueOrEmpty(values, "CC");
    CIVILITY = valueOrEmpty(values, "CT");
    FIRST_NAME = valueOrEmpty(values, "N1");
    SECOND_NAME = valueOrEmpty(values, "N2");
    THIRD_NAME = valueOrEmpty(values, "N3");
    SURNAME = valueOrEmpty(values, "S1");
    SURNAME_EXTENSION = valueOrEmpty(values, "S2");
    SUFFIX = valueOrEmpty(values, "SX");
    ALIAS = valueOrEmpty(values, "AS");
    DATE_CREATED = valueOrEmpty(values, "DC");
    VALID_UNTIL = valueOrEmpty(values, "DU");
    MN = valueOrEmpty(values, "MN");
    // NOTIFY1 to NOTIFY3 are not assigned, so values set by a national-identity read survive this
    // call.
    CP = valueOrEmpty(values, "CP");
}
} // namespace kvcard
