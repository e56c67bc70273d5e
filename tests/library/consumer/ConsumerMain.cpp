// Uses the installed Tarnil document library as another program would: parses
// two copies of one document, compares and merges them, and reads a damaged
// copy. Prints what it found; exits 1 when any check fails.
#include <model/base/keException.h>
#include <services/parser/DocumentParser.h>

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
