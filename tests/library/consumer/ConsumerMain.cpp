// Uses the installed Tarnil document library as another program would: parses
// two copies of one document, compares and merges them, and reads a damaged
// copy; and it uses every other function that the installed headers declare
// (the value objects, the exception family), so that each one is known to
// link. Prints what it found; exits 1 when any check fails.
#include <tarnil/model/base/keException.h>
#include <tarnil/services/parser/DocumentParser.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
using kvinterfaces::DocumentComparison;
using kvinterfaces::DocumentCopy;

int failures = 0;

void check(bool holds, const char* what)
{
    if (!holds)
    {
        std::cerr << "FAILED: " << what << '\n';
        ++failures;
    }
}

std::string readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        std::cerr << "cannot read " << path << '\n';
        std::exit(2);
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/** UTF-8 of each 16-bit unit on its own: enough to print the texts. */
std::string printable(const std::u16string& text)
{
    std::string out;
    for (const char16_t unit : text)
    {
        if (unit < 0x80)
        {
            out += static_cast<char>(unit);
        }
        else if (unit < 0x800)
        {
            out += static_cast<char>(0xC0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

std::string printable(const kvutils::GeoDateTime& date)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d %+d min", date.year, date.month, date.day,
                  date.hour, date.minute, date.second, date.tzOffsetMinutes);
    return text;
}

bool isNull(const kvutils::GeoDateTime& date)
{
    return date.year == 0 && date.month == 0 && date.day == 0 && date.hour == 0 && date.minute == 0 &&
           date.second == 0 && date.tzOffsetMinutes == 0;
}

/** Reads every exported getter, the way a report of the copy would. */
void describe(const char* name, const DocumentCopy& copy)
{
    const std::u16string journal = copy.getJournal();
    std::cout << name << ":\n"
              << "  presubmission id   " << printable(copy.getPresubmissionId()) << '\n'
              << "  partition id       " << printable(copy.getPartitionId()) << '\n'
              << "  submission id      " << printable(copy.getSubmissionId()) << '\n'
              << "  copy number        " << printable(copy.getRegisteredCopyNumber()) << '\n'
              << "  reference          " << printable(copy.getSenderReference()) << '\n'
              << "  created            " << printable(copy.getDateCreated()) << '\n'
              << "  sent               " << printable(copy.getDateSent()) << '\n'
              << "  registered         " << printable(copy.getRegisteredDate()) << '\n'
              << "  title              " << printable(copy.getTitle()) << '\n'
              << "  notes              " << printable(copy.getNotes()) << '\n'
              << "  journal lines      " << std::count(journal.begin(), journal.end(), u'\n') << '\n'
              << "  sender             " << printable(copy.getSenderId()) << " "
              << printable(copy.getSenderBannerIPV6()) << " " << printable(copy.getSenderNameOnDocument()) << '\n'
              << "  document type      " << printable(copy.getFunctionalDocumentType()) << " / "
              << printable(copy.getTechnicalDocumentType()) << '\n'
              << "  signatories        " << copy.getSignatories().size() << " (" << copy.getConsentorCount()
              << " consented)\n"
              << "  addressees         " << copy.getAddresseesTotalCount() << '\n'
              << "  directory entries  " << copy.getDirectoryEntries().size() << '\n'
              << "  properties         " << copy.getProperties().size() << '\n'
              << "  user               " << printable(copy.getCurrentKavroUserId()) << '\n'
              << "  state              " << static_cast<int>(copy.getDocumentState()) << '\n'
              << "  hash               " << printable(copy.getHash()) << '\n';
    for (const auto& signatory : copy.getSignatories())
        std::cout << "  signed by          " << printable(signatory->getName()) << " ("
                  << printable(signatory->getUserId()) << ") " << printable(signatory->getDateSigned()) << '\n';
}

/** A property of the consumer's own: the property base is open to other programs. */
class CountProperty : public kvinterfaces::Property
{
public:
    int getKind() const override { return 7; }
    void clear() override { count = 0; }
    int count = 3;
};

kvutils::GeoDateTime dateOf(int year, int minutes)
{
    kvutils::GeoDateTime date;
    date.year = year;
    date.month = 12;
    date.day = 31;
    date.hour = 23;
    date.minute = 59;
    date.second = 58;
    date.tzOffsetMinutes = minutes;
    return date;
}

bool sameDate(const kvutils::GeoDateTime& first, const kvutils::GeoDateTime& second)
{
    return printable(first) == printable(second);
}

/** The value objects as a program would build its own: every setter, then every getter on a copy. */
void checkValueObjects()
{
    kvinterfaces::Signatory signatory;
    check(signatory.getUserId().empty() && signatory.getPhase() == 0 && isNull(signatory.getDateSigned()),
          "a new signatory is empty");
    signatory.setUserId(u"1.2.3.4.5");
    signatory.setBannerText(u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F");
    signatory.setName(u"Ana \u00c9ric");
    signatory.setDateSigned(dateOf(2024, -90));
    signatory.setCellReference(u"S1");
    signatory.setRole(u"1-Consentor");
    signatory.setPhase(1);
    signatory.setAuxiliaryText(u"aux");
    signatory.setExOfficio(u"ex officio");
    signatory.setVerificationLevel(2);
    signatory.setVerificationStatus(3);
    signatory.setVerificationMessage(u"verified");
    kvinterfaces::Signatory copied(signatory);
    kvinterfaces::Signatory assigned;
    assigned = copied;
    check(assigned.getUserId() == u"1.2.3.4.5" && assigned.getBannerText().size() == 39 &&
              assigned.getName() == u"Ana \u00c9ric" && sameDate(assigned.getDateSigned(), dateOf(2024, -90)) &&
              assigned.getCellReference() == u"S1" && assigned.getRole() == u"1-Consentor" &&
              assigned.getPhase() == 1 && assigned.getAuxiliaryText() == u"aux" &&
              assigned.getExOfficio() == u"ex officio" && assigned.getVerificationLevel() == 2 &&
              assigned.getVerificationStatus() == 3 && assigned.getVerificationMessage() == u"verified",
          "a signatory keeps what was set through copies");

    kvinterfaces::Addressee addressee;
    addressee.setAddressId(u"1.2.3.4.6");
    addressee.setAddressText(u"bob@example.org");
    addressee.setDisplayText(u"Bob");
    addressee.setStatus(6);
    addressee.setStatusDate(dateOf(2025, 60));
    addressee.setStatusReason(u"pending");
    addressee.setInvolvement(5);
    const kvinterfaces::Addressee addresseeCopy = addressee;
    check(addresseeCopy.getAddressId() == u"1.2.3.4.6" && addresseeCopy.getAddressText() == u"bob@example.org" &&
              addresseeCopy.getDisplayText() == u"Bob" && addresseeCopy.getStatus() == 6 &&
              sameDate(addresseeCopy.getStatusDate(), dateOf(2025, 60)) &&
              addresseeCopy.getStatusReason() == u"pending" && addresseeCopy.getInvolvement() == 5,
          "an addressee keeps what was set");

    kvinterfaces::DirectoryEntry entry;
    check(entry.getPersonType() == 0 && entry.getSurname().empty(), "a new directory entry is empty");
    entry.setBanner(u"banner");
    entry.setAddress(u"address");
    entry.setCivility(u"Mrs");
    entry.setFirstName(u"Ana");
    entry.setSurname(u"Eric");
    entry.setSuffix(u"Jr");
    entry.setFunction(u"Director");
    entry.setDivision(u"Sales");
    entry.setFunctionFor(u"Acme");
    entry.setAlias(u"ae");
    entry.setPersonType(kvinterfaces::DirectoryEntry::naturalPersonType);
    entry.setRole(u"2-Addressee");
    entry.setCertificate(std::string("\x30\x82\x00", 3));
    entry.setSigningCell(u"S2");
    kvinterfaces::DirectoryEntry entryCopy(entry);
    kvinterfaces::DirectoryEntry entryAssigned;
    entryAssigned = entryCopy;
    check(entryAssigned.getBanner() == u"banner" && entryAssigned.getAddress() == u"address" &&
              entryAssigned.getCivility() == u"Mrs" && entryAssigned.getFirstName() == u"Ana" &&
              entryAssigned.getSurname() == u"Eric" && entryAssigned.getSuffix() == u"Jr" &&
              entryAssigned.getFunction() == u"Director" && entryAssigned.getDivision() == u"Sales" &&
              entryAssigned.getFunctionFor() == u"Acme" && entryAssigned.getAlias() == u"ae" &&
              entryAssigned.getPersonType() == 2 && entryAssigned.getRole() == u"2-Addressee" &&
              entryAssigned.getCertificate().size() == 3 && entryAssigned.getSigningCell() == u"S2" &&
              kvinterfaces::DirectoryEntry::moralPersonType == 1,
          "a directory entry keeps what was set through copies");

    CountProperty property;
    CountProperty propertyCopy(property);
    propertyCopy = property;
    kvinterfaces::Property& asProperty = propertyCopy;
    asProperty.clear();
    check(asProperty.getKind() == 7 && propertyCopy.count == 0 && property.count == 3,
          "a property of the consumer's own works through the base");
}

/** A failure and its copy carry the expected message. */
template <typename Failure> void checkFailure(const Failure& made, const char* expected)
{
    const Failure copied(made);
    check(std::string(made.what()) == expected && copied.getMessage() == expected, expected);
}

/** Every exception the library throws, built and copied as a caller of the family would. */
void checkExceptionFamily()
{
    const kvdoc::keException plain;
    check(plain.getCode() == 0 && plain.getClassName() == "exception", "a plain exception has no code");

    checkFailure(kvdoc::keInvalidOperation(1, "%s", "operation"), "kvdoc::keInvalidOperation[001]: operation\n");
    checkFailure(kvdoc::keCorruptedDocument(202, "%s", "document"), "kvdoc::keCorruptedDocument[202]: document\n");
    checkFailure(kvdoc::keSchemaViolation(211, "%s", "schema"), "kvdoc::keSchemaViolation[211]: schema\n");
    checkFailure(kvdoc::keInvalidPath(221, "%s", "path"), "kvdoc::keInvalidPath[221]: path\n");
    checkFailure(kvdoc::keSystemError(301, "%s", "system"), "kvdoc::keSystemError[301]: system\n");
    checkFailure(kvdoc::keSecurityBreach(601, "%s", "security"), "kvdoc::keSecurityBreach[601]: security\n");

    const kvdoc::keSchemaViolation original(212, "%s %u", "count", 5u);
    const kvdoc::keSchemaViolation copied(original);
    kvdoc::keException assigned;
    assigned = copied;
    check(assigned.getCode() == 212 && assigned.getClassName() == "keSchemaViolation" &&
              std::string(assigned.what()) == "kvdoc::keSchemaViolation[212]: count 5\n",
          "a copied exception keeps its code, class and message");
    try
    {
        throw kvdoc::keInvalidPath(222, "%s", "thrown");
    }
    catch (const kvdoc::keException& failure)
    {
        check(dynamic_cast<const kvdoc::keInvalidPath*>(&failure) != nullptr,
              "a thrown subclass is caught by its base");
    }
}

bool holdsAllOf(DocumentComparison relation)
{
    return relation == DocumentComparison::Same || relation == DocumentComparison::FirstNewer;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: " << argv[0] << " FIRST-COPY SECOND-COPY DAMAGED-COPY\n";
        return 2;
    }
    const std::string firstText = readFile(argv[1]);
    const std::string secondText = readFile(argv[2]);
    const std::string damagedText = readFile(argv[3]);

    const kvutils::GeoDateTime noDate;
    check(isNull(noDate), "a new date is all zero");
    const DocumentCopy emptyCopy;
    check(emptyCopy.getDocumentState() == kvinterfaces::DocumentUserState::Unknown && emptyCopy.getTitle().empty() &&
              emptyCopy.getAddresseesTotalCount() == 0 && emptyCopy.getConsentorCount() == 0 &&
              isNull(emptyCopy.getDateCreated()),
          "a new copy is empty");

    checkValueObjects();
    checkExceptionFamily();

    kvservice::DocumentParser parser;
    const std::shared_ptr<const DocumentCopy> first = parser.parseDocumentCopy(firstText, u"");
    const std::shared_ptr<const DocumentCopy> second = parser.parseDocumentCopy(secondText, u"");
    describe("first copy", *first);
    describe("second copy", *second);

    check(first->getTechnicalDocumentType() == u"KVX", "the document root is KVX");
    check(!first->getPresubmissionId().empty(), "the sender's pre-submission id is read");
    check(!isNull(first->getDateCreated()), "the creation date is read");
    check(first->getDocumentState() != kvinterfaces::DocumentUserState::Unknown, "the copy has a state");
    check(first->getAddresseesTotalCount() == static_cast<std::int32_t>(first->getAddressees().size()),
          "the addressee count is the number of addressees");
    check(first->getHash().empty() || first->getHash().size() == 40, "the hash is 40 hexadecimal digits or none");

    check(parser.compareDocumentCopies(first, first) == DocumentComparison::Same, "a copy is the same as itself");
    const DocumentComparison relation = parser.compareDocumentCopies(first, second);
    std::cout << "first against second: " << static_cast<int>(relation) << '\n';
    check(relation != DocumentComparison::DifferentDocuments, "both copies are of one document");
    check(parser.compareDocumentCopies(firstText, secondText) == relation, "texts compare as their copies do");
    // The same parser seen through its interface, as the program itself holds it.
    kvinterfaces::IDocumentParser& asInterface = parser;
    check(asInterface.compareDocumentCopies(second, first) != DocumentComparison::DifferentDocuments,
          "the interface compares as the parser does");

    // A copy of a copy is independent of it and reads the same.
    DocumentCopy kept(*first);
    DocumentCopy assignedCopy;
    assignedCopy = kept;
    check(assignedCopy.getPresubmissionId() == first->getPresubmissionId() &&
              assignedCopy.getSignatories().size() == first->getSignatories().size(),
          "a copied document copy reads as the original");

    std::string mergedText = "left over";
    parser.mergeDocumentCopies(firstText, secondText, mergedText);
    check(!mergedText.empty(), "the merge gives a document");
    const std::shared_ptr<const DocumentCopy> merged = parser.parseDocumentCopy(mergedText, u"");
    describe("merged copy", *merged);
    check(merged->getPresubmissionId() == first->getPresubmissionId(), "the merged copy is the same document");
    check(holdsAllOf(parser.compareDocumentCopies(merged, first)), "the merged copy holds all of the first");
    check(holdsAllOf(parser.compareDocumentCopies(merged, second)), "the merged copy holds all of the second");

    try
    {
        (void)parser.parseDocumentCopy(damagedText, u"");
        check(false, "a damaged copy is refused");
    }
    catch (const kvdoc::keCorruptedDocument& error)
    {
        std::cout << "damaged copy: " << error.what();
        check(std::string(error.what()).rfind("kvdoc::keCorruptedDocument[", 0) == 0,
              "the failure names its class and code");
    }

    // A caller may catch the whole family by its base; a failed merge leaves no output.
    std::string notMerged = "left over";
    try
    {
        parser.mergeDocumentCopies(damagedText, secondText, notMerged);
        check(false, "a damaged copy is not merged");
    }
    catch (const kvdoc::keException& error)
    {
        check(error.getClassName() == "keCorruptedDocument", "the merge fails as a corrupted document");
        check(notMerged.empty(), "a failed merge leaves the output empty");
    }

    std::cout << (failures == 0 ? "all checks hold\n" : "some checks failed\n");
    return failures == 0 ? 0 : 1;
}
