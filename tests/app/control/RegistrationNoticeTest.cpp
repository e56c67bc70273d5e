// What the quit tells of sealed files without their registration: one file is
// told of in the singular, several in the plural, in English and in French.
#include "app/followup/RegistrationNotice.h"

#include "app/application/Translations.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
TEST(RegistrationNotice, OneFileIsToldOfInTheSingularSeveralInThePlural)
{
    const juce::StringArray one { "/home/alice/offer.kvx" };
    const juce::StringArray two { "/home/alice/offer.kvx", "/home/alice/lease.kvx" };
    const juce::StringArray none;
    const struct
    {
        bool french;
        const juce::StringArray& unanswered;
        const juce::StringArray& unwritten;
        const char* title;
        const char* said;   // in the text
        const char* unsaid; // not in it
    } rows[] = {
        { false, one, none, "Sealed document without its registration",
          "This sealed document was sent, and the portal has not answered yet:\n/home/alice/offer.kvx\n\nLoad the "
          "file again later",
          "These" },
        { false, two, none, "Sealed documents without their registration",
          "These sealed documents were sent, and the portal has not answered yet:\n/home/alice/offer.kvx\n"
          "/home/alice/lease.kvx\n\nLoad each file again later",
          "This sealed" },
        { false, none, one, "Sealed document without its registration",
          "This sealed document does not hold its registration yet:\n/home/alice/offer.kvx\n\nLoad the file again "
          "once its folder can be written",
          "has not answered" },
        { false, one, one, "Sealed documents without their registration",
          "Load the file again later: it is sent again, and the portal gives back the same registration.\n\nThis "
          "sealed document does not hold",
          "These" },
        { true, one, none, "Document scell\xc3\xa9 sans son enregistrement",
          "Ce document scell\xc3\xa9 a \xc3\xa9t\xc3\xa9 transmis, et le portail n'a pas encore r\xc3\xa9pondu :\n",
          "ont \xc3\xa9t\xc3\xa9" },
        { true, two, none, "Documents scell\xc3\xa9s sans leur enregistrement",
          "Ces documents scell\xc3\xa9s ont \xc3\xa9t\xc3\xa9 transmis", "Ce document" },
        { true, none, one, "Document scell\xc3\xa9 sans son enregistrement",
          "Ce document scell\xc3\xa9 ne porte pas encore son enregistrement :\n/home/alice/offer.kvx\n\nChargez "
          "\xc3\xa0 nouveau le fichier d\xc3\xa8s que",
          "chaque" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.title);
        juce::LocalisedStrings::setCurrentMappings(
            row.french ? new juce::LocalisedStrings(juce::String::fromUTF8(translations::frenchText), false) : nullptr);
        const auto notice = registrationnotice::of(row.unanswered, row.unwritten);
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        EXPECT_EQ(notice.title, juce::String::fromUTF8(row.title));
        EXPECT_TRUE(notice.text.contains(juce::String::fromUTF8(row.said))) << notice.text;
        EXPECT_FALSE(notice.text.contains(juce::String::fromUTF8(row.unsaid))) << notice.text;
    }
    const auto nothing = registrationnotice::of(none, none);
    EXPECT_TRUE(nothing.title.isEmpty() && nothing.text.isEmpty());
}
} // namespace

namespace
{
// A file whose sending ended before it left whole is told as not sent, under its own heading, beside the others.
TEST(RegistrationNotice, AFileThatNeverLeftIsToldAsNotSent)
{
    const juce::StringArray sent { "/home/alice/offer.kvx" };
    const juce::StringArray never { "/home/alice/lease.kvx" };
    const juce::StringArray both { "/home/alice/lease.kvx", "/home/alice/loan.kvx" };
    const juce::StringArray none;
    const struct
    {
        bool french;
        const juce::StringArray& unanswered;
        const juce::StringArray& notSent;
        const char* said;
        const char* unsaid;
    } rows[] = {
        { false, none, never,
          "This sealed document was not sent: its sending ended before the portal received it whole:\n"
          "/home/alice/lease.kvx\n\nLoad the file again to send it.",
          "has not answered" },
        { false, none, both,
          "These sealed documents were not sent: each sending ended before the portal received it whole:\n"
          "/home/alice/lease.kvx\n/home/alice/loan.kvx\n\nLoad each file again to send it.",
          "This sealed" },
        { false, sent, never,
          "has not answered yet:\n/home/alice/offer.kvx\n\nLoad the file again later: it is sent again, and the "
          "portal gives back the same registration.\n\nThis sealed document was not sent",
          "lease.kvx\n\nLoad the file again later" },
        { true, none, never,
          "Ce document scell\xc3\xa9 n'a pas \xc3\xa9t\xc3\xa9 transmis : son envoi s'est arr\xc3\xaat\xc3\xa9 avant "
          "que le portail le re\xc3\xa7oive en entier :\n/home/alice/lease.kvx\n\nChargez \xc3\xa0 nouveau le fichier "
          "pour le transmettre.",
          "pas encore r\xc3\xa9pondu" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.said);
        juce::LocalisedStrings::setCurrentMappings(
            row.french ? new juce::LocalisedStrings(juce::String::fromUTF8(translations::frenchText), false) : nullptr);
        const auto notice = registrationnotice::of(row.unanswered, none, row.notSent);
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        EXPECT_FALSE(notice.title.isEmpty());
        EXPECT_TRUE(notice.text.contains(juce::String::fromUTF8(row.said))) << notice.text;
        EXPECT_FALSE(notice.text.contains(juce::String::fromUTF8(row.unsaid))) << notice.text;
    }
}
} // namespace
