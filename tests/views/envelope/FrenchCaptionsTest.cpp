// The Envelope view in French: every button's caption is drawn at the
// program's font, squeezed a little at most, never shrunk to an unreadable size.

#include "app/application/Translations.h"
#include "tests/views/envelope/EnvelopeTestSupport.h"
#include "views/envelope/EnvelopeView.h"

#include <gtest/gtest.h>

namespace
{
// The framework squeezes a line that does not fit down to 0.7 of its width before it makes the font smaller;
// beyond this much the letters run together.
constexpr float readableSqueeze = 0.8f;

void collectButtons(juce::Component& parent, juce::Array<juce::TextButton*>& buttons)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            buttons.add(button);
        collectButtons(*child, buttons);
    }
}

TEST(FrenchCaptionsTest, EveryEnvelopeButtonShowsItsCaptionAtTheProgramsFont)
{
    envelopetest::ProgramLook look;
    envelopetest::DirectoryPortal portal;
    juce::LocalisedStrings::setCurrentMappings(
        new juce::LocalisedStrings(juce::String::fromUTF8(translations::frenchText), false));
    {
        EnvelopeView view(nullptr, portal.comms);
        view.setSize(800, 600);
        juce::Array<juce::TextButton*> buttons;
        collectButtons(view, buttons);
        ASSERT_GE(buttons.size(), 5);
        // The ids the controller gives the first action button, besides the captions the view starts with.
        juce::StringArray captions;
        for (auto* button : buttons)
            captions.add(button->getName() + "=" + button->getButtonText());
        for (const char* id : { "av_Open", "av_Seal", "av_re-Send", "av_Abort", "av_Exit", "av_Restart" })
            captions.add(juce::String("OPEN=") + TRANS(id));

        for (const auto& entry : captions)
        {
            SCOPED_TRACE(entry.toStdString());
            juce::TextButton* button = nullptr;
            for (auto* candidate : buttons)
                if (candidate->getName() == entry.upToFirstOccurrenceOf("=", false, false))
                    button = candidate;
            ASSERT_NE(button, nullptr);
            button->setButtonText(entry.fromFirstOccurrenceOf("=", false, false));
            const auto font = look.look.getTextButtonFont(*button, button->getHeight()).boldened();
            const float available = float(button->getWidth() - 10);
            EXPECT_LE(font.getStringWidthFloat(button->getButtonText()) * readableSqueeze, available)
                << button->getButtonText() << " in " << button->getWidth() << " pixels";
        }
        EXPECT_TRUE(guitest::saveSnapshot(view, "envelope_view_french").existsAsFile());
    }
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}
} // namespace
