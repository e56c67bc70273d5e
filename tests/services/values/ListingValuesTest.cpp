#include "services/values/DocumentServiceProgress.h"
#include "services/values/FileProperties.h"
#include "services/values/KavroUser.h"
#include "services/values/Signatory.h"
#include "services/values/StringProperty.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kvinterfaces;

TEST(ListingValues, FilePropertiesKeepsTheDateWithoutItsOffset)
{
    kvutils::GeoDateTime listed;
    listed.parseIso("2021-03-04T05:06:07+01:30");
    FileProperties entry;
    entry.setName(u"SUB1.2");
    entry.setSize(4096);
    entry.setDate(listed);

    kvutils::GeoDateTime out;
    out.tzOffsetMinutes = -120;
    entry.getDate(out);
    EXPECT_EQ(out.year, 2021);
    EXPECT_EQ(out.month, 3);
    EXPECT_EQ(out.day, 4);
    EXPECT_EQ(out.hour, 5);
    EXPECT_EQ(out.minute, 6);
    EXPECT_EQ(out.second, 7);
    EXPECT_EQ(out.tzOffsetMinutes, -120) << "the caller's offset is left alone";
    EXPECT_EQ(entry.getName(), u"SUB1.2");
    EXPECT_EQ(entry.getSize(), 4096u);

    FileProperties copy = entry;
    kvutils::GeoDateTime copied;
    copy.getDate(copied);
    EXPECT_EQ(copied.formatIso(), "2021-03-04T05:06:07+00:00");
}

TEST(ListingValues, UserSignatoryProgressAndPropertyStartEmptyAndCopy)
{
    KavroUser user(u"1.2.3.4.5", u"Anne Martin", u"0000:0001:0000:0000:0000:0000:0000:0001");
    KavroUser copy = user;
    EXPECT_EQ(copy.getUserId(), u"1.2.3.4.5");
    EXPECT_EQ(copy.getName(), u"Anne Martin");
    EXPECT_EQ(copy.getAddress(), u"0000:0001:0000:0000:0000:0000:0000:0001");

    Signatory signatory;
    EXPECT_TRUE(signatory.getDateSigned().isNull());
    EXPECT_EQ(signatory.getPhase(), 0);
    EXPECT_EQ(signatory.getVerificationStatus(), 0);
    EXPECT_TRUE(signatory.getAuxiliaryText().empty());

    DocumentServiceProgress progress;
    EXPECT_EQ(progress.getPhase() + progress.getPending() + progress.getAccepted() + progress.getOpenedFinal() +
                  progress.getOpenedNotYetSigned() + progress.getRefused() + progress.getContracted() +
                  progress.getExpired() + progress.getUndeliverable(),
              0);

    std::unique_ptr<Property> property = std::make_unique<StringProperty>();
    auto* text = static_cast<StringProperty*>(property.get());
    text->setValue(u"note");
    EXPECT_EQ(property->getKind(), 1);
    EXPECT_EQ(text->getValue(), u"note");
    property->clear();
    EXPECT_TRUE(text->getValue().empty());
}
