/*
 * Tests appendNoteText. It puts a new entry in front of a note's text, followed by a dashed header
 * naming the previous context and, when the stamp has one, its date to the minute, and then the
 * old text. It returns the stamp's version after bumping it. noteDated builds a note through
 * Token, replaces or removes the stamp's Date, and reads the bytes back into a plain
 * CompositeItem, so the function is exercised on generic items.
 */
#include "DocumentTestSupport.h"

#include "model/base/Utf8Codec.h"
#include "model/document/NoteText.h"
#include "model/document/Token.h"
#include "model/items/DateTimeItem.h"
#include "model/items/TextItem.h"

using namespace kvdoc;

namespace
{
/** A note read back from bytes whose stamp is dated at (null: no "Date"). */
std::unique_ptr<CompositeItem> noteDated(const char* at, const std::u16string& text, const std::u16string& context)
{
    Token token("Local%Note", text, context, u"*", nullptr, 0);
    auto& versionTag = token.getChildAs<CompositeItem>("VersionTag");
    // Any Date the Token set is removed first, so the stamp holds at most the one added below.
    versionTag.removeAll("Date");
    if (at != nullptr)
    {
        auto date = std::make_unique<DateTimeItem>("Date");
        date->setValueBytes(at);
        versionTag.addChild(std::move(date));
    }
    auto plain = std::make_unique<CompositeItem>("Local%Note");
    // Round-tripping through bytes drops the Token type and leaves an ordinary composite item.
    plain->setValueBytes(token.getValueBytes(nullptr));
    return plain;
}
} // namespace

TEST(NoteText, NewestEntryFirstWithDatedHeader)
{
    auto note = noteDated("2021-03-04T09:05:59+01:00", u"old text", u"Creator");
    EXPECT_EQ(appendNoteText(*note, u"new text", u"Signer"), 2);
    // The header names the old context, Creator, and the old date cut to minutes, so 09:05:59
    // becomes 09:05.
    EXPECT_EQ(note->getText("Text"), u"new text\n---------- [Creator,2021-03-04 09:05]:\nold text");
    EXPECT_EQ(note->getText("Context"), u"Signer");
    const auto& stamp = note->getChildAs<CompositeItem>("VersionTag");
    EXPECT_EQ(stamp.getInteger("Version"), 2);
    // Appending redates the stamp, so its date no longer matches the old one.
    EXPECT_NE(stamp.getDateTime("Date").formatShort(), "2021-03-04 09:05");
}

TEST(NoteText, HeaderWithoutDateAndFirstEntry)
{
    auto undated = noteDated(nullptr, u"old", u"C");
    appendNoteText(*undated, u"new", u"K");
    EXPECT_EQ(undated->getText("Text"), u"new\n---------- [C]:\nold");

    // A note without text or context.
    auto empty = noteDated("2020-01-02T03:04:05+00:00", u"", u"");
    appendNoteText(*empty, u"first", u"");
    // An empty old text and context still produce a header, with nothing before the comma and
    // nothing after the header line.
    EXPECT_EQ(empty->getText("Text"), u"first\n---------- [,2020-01-02 03:04]:\n");
    // An empty new context removes Context instead of storing empty text.
    EXPECT_FALSE(empty->contains("Context"));
}

TEST(NoteText, OtherItemsAreReplacedAndGetAStamp)
{
    CompositeItem token("Rcp%Token");
    token.addChild(std::make_unique<TextItem>("Text", u"before"));
    token.addChild(std::make_unique<TextItem>("Context", u"ctx"));
    // For this Rcp%Token the text is replaced outright with no header, and a stamp missing until
    // now is created and bumped.
    EXPECT_EQ(appendNoteText(token, u"after", u"new ctx"), 2) << "a new stamp, then bumped";
    EXPECT_EQ(token.getText("Text"), u"after");
    EXPECT_EQ(token.getText("Context"), u"new ctx");

    appendNoteText(token, u"", u"");
    // Empty text and context remove both children, yet the stamp is still bumped to 3.
    EXPECT_FALSE(token.contains("Text"));
    EXPECT_FALSE(token.contains("Context"));
    EXPECT_EQ(token.getChildAs<CompositeItem>("VersionTag").getInteger("Version"), 3);
}
