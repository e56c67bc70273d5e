// The seal question through the real controller, in both languages: the text
// that asks whether to sign before sealing reads in the lines it is written in,
// none of them broken again into a ragged one.

#include "app/application/TarnilToolApplication.h"
#include "app/control/common/ActionMessage.h"
#include "tests/app/control/ControllerTestSupport.h"
#include "views/look/ProgramDialogs.h"
#include "views/look/WrappedMessageText.h"

namespace
{
using controllertest::ControllerFixture;
using controllertest::DialogClicker;

class SealQuestionTest : public ControllerFixture
{
protected:
    void TearDown() override
    {
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        ControllerFixture::TearDown();
    }
};

TEST_F(SealQuestionTest, TheQuestionKeepsTheLinesItsTextIsWrittenIn)
{
    for (const char* language : { "en", "fr" })
    {
        SCOPED_TRACE(language);
        TarnilToolApplication::MainWindow::installTranslations(language);
        controller.reset();
        auto& controller = makeController();
        controller.document.setInvited(true);
        juce::String message, shown;
        DialogClicker clicker;
        clicker.answer(TRANS("Cancel"),
                       [&]
                       {
                           auto* question =
                               dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
                           auto* text = question == nullptr ? nullptr : programdialogs::messageTextOf(*question);
                           if (text == nullptr)
                               return;
                           message = text->getMessage();
                           shown = text->getText();
                           guitest::saveSnapshot(*question, juce::String("seal_question_") + language);
                       });
        controller.actionListenerCallback(actionmessage::make("CLICK", "av_Seal"));
        ASSERT_EQ(clicker.seen.size(), 1u);
        EXPECT_EQ(clicker.seen[0].title, TRANS("Sign and seal the Document"));
        EXPECT_EQ(message,
                  TRANS("Would you like to sign the document before sending?\n(signing is optional, sealing is "
                        "compulsory,\n transmission is automatic)"))
            << "the question's text is not laid out as the program's alerts are";
        EXPECT_EQ(shown, message) << "a line of the question was broken again";
    }
}
} // namespace
