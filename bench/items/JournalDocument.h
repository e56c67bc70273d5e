/*
 * Builds the item trees that the item and memory benchmarks serialize and parse. documentWithBody
 * makes a root with one content part whose body holds a given number of bytes. journalDocument
 * starts from a small such document and adds signature composites and a journal of records as
 * further children of the root. All filler bytes come from randomBytes, whose fixed seed makes
 * every document of the same sizes identical from run to run.
 */
#pragma once

#include "model/items/BinaryItem.h"
#include "model/items/CompositeItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/TextItem.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

// The documents the item benchmarks read and write.
namespace tarnilbench
{
using kvdoc::BinaryItem;
using kvdoc::CompositeItem;
using kvdoc::DateTimeItem;
using kvdoc::IntegerItem;
using kvdoc::TextItem;

inline std::string randomBytes(std::size_t length)
{
    // The generator is seeded afresh on each call, so equal lengths give equal bytes, and every
    // marker, banner and certificate below repeats the same prefix.
    std::mt19937_64 generator(42);
    std::string bytes(length, '\0');
    // Only whole 8-byte words are filled, and a trailing partial word stays zero. For length 13,
    // bytes 8 to 12 are zero, and any length below 8 is all zeros.
    for (std::size_t index = 0; index + 8 <= length; index += 8)
    {
        const std::uint64_t word = generator();
        std::memcpy(&bytes[index], &word, 8);
    }
    return bytes;
}

inline std::unique_ptr<CompositeItem> versionTag(int version)
{
    auto tag = std::make_unique<CompositeItem>("VersionTag");
    tag->addChild(new IntegerItem("Version", version));
    tag->addChild(new DateTimeItem("Date"));
    // Four bytes are taken from an 8-byte draw because randomBytes(4) would return four zero
    // bytes.
    tag->addChild(new BinaryItem("Marker", randomBytes(8).substr(0, 4), 'H'));
    return tag;
}

/** A document whose content body holds bodySize bytes in the given representation. */
inline std::unique_ptr<CompositeItem> documentWithBody(std::size_t bodySize, int representation)
{
    auto mainPart = std::make_unique<CompositeItem>("MainPart");
    mainPart->addChild(new TextItem("Label", u"Contract"));
    mainPart->addChild(new TextItem("Syntax", u"application/pdf"));
    mainPart->addChild(new BinaryItem("Body", randomBytes(bodySize), representation));
    auto content = std::make_unique<CompositeItem>("Doc%Content");
    content->addChild(std::move(mainPart));
    auto root = std::make_unique<CompositeItem>("KVX");
    root->addChild(std::move(content));
    return root;
}

inline std::unique_ptr<CompositeItem> signature(int number)
{
    auto person = std::make_unique<CompositeItem>("NaturalPerson");
    person->addChild(new TextItem("FirstName", u"Signatory"));
    person->addChild(
        new TextItem("Surname", u"Number " + std::u16string(1, static_cast<char16_t>(u'A' + number % 26))));
    auto signatory = std::make_unique<CompositeItem>("Signatory");
    signatory->addChild(new BinaryItem("Banner", randomBytes(16), 'H'));
    signatory->addChild(std::move(person));
    auto cell = std::make_unique<CompositeItem>("SigningCell");
    cell->addChild(new TextItem("DocPath", u"/Doc%Content/MainPart"));
    cell->addChild(new IntegerItem("Sequence", number));
    cell->addChild(new TextItem("Role", u"1-Consentor"));
    auto item = std::make_unique<CompositeItem>("Doc%Signature");
    item->addChild(versionTag(1));
    item->addChild(new DateTimeItem("DateSigned"));
    item->addChild(std::move(signatory));
    item->addChild(new TextItem("SignatureType", u"2-Civil"));
    item->addChild(std::move(cell));
    item->addChild(new IntegerItem("Phase", 1));
    item->addChild(new BinaryItem("Certificate", randomBytes(640), '6'));
    item->addChild(new BinaryItem("Value", randomBytes(128), '6'));
    return item;
}

/** A document with a journal of records and many signatures. */
inline std::unique_ptr<CompositeItem> journalDocument(int records, int signatures)
{
    // Signatures and the journal are added beside Doc%Content, as direct children of the KVX root.
    auto root = documentWithBody(4096, 'B');
    for (int number = 1; number <= signatures; ++number)
    {
        root->addChild(signature(number));
    }
    auto log = std::make_unique<CompositeItem>("Log");
    for (int number = 1; number <= records; ++number)
    {
        char tag[32];
        // %% prints a literal percent, and %04d pads to four digits without truncating. 7 gives
        // Record%0007 and 10000 gives Record%10000, well within the 32-byte buffer.
        std::snprintf(tag, sizeof tag, "Record%%%04d", number);
        auto record = std::make_unique<CompositeItem>(tag);
        record->addChild(new DateTimeItem("At"));
        record->addChild(new TextItem("Context", u"Signer support"));
        record->addChild(new TextItem("Action", u"Document opened"));
        record->addChild(new IntegerItem("OnVersion", number));
        record->addChild(new BinaryItem("OnMarker", randomBytes(8).substr(0, 4), 'H'));
        log->addChild(std::move(record));
    }
    auto journal = std::make_unique<CompositeItem>("Local%Journal");
    // The journal's version tag is one past the last record number.
    journal->addChild(versionTag(records + 1));
    journal->addChild(std::move(log));
    root->addChild(std::move(journal));
    return root;
}

} // namespace tarnilbench
