/*
 * Builds the program's main window and links it to its controller. The delegating constructor sets
 * up the language, its translations and the title bar's restart button, and leaves the window off
 * the desktop. attach then links the controller and, when the tabs header is present, adds the
 * tabs view as content, before placeAndShow puts the window on screen. The hidden views are built
 * later, either at once or queued behind the controller's earlier work. Clicks and dropped files
 * become action messages or controller calls.
 */
#include "app/application/RestartButtonImages.h"
#include "app/application/TarnilToolApplication.h"
#include "app/application/Translations.h"
#include "app/control/AppController.h"
#include "app/control/common/ActionMessage.h"
#include "app/control/common/DispatchRules.h"
#include "app/control/common/ShownCause.h"

#if __has_include("views/tabs/TabsView.h")
#include "views/tabs/TabsView.h"
#define TARNIL_HAS_TABS_VIEW 1
#endif

#include <cstdlib>

namespace
{
std::unique_ptr<juce::Drawable> pictureOf(const unsigned char* data, int size)
{
    return juce::Drawable::createFromImageData(data, size_t(size));
}
} // namespace

TarnilToolApplication::MainWindow::MainWindow(AppController* owner, HiddenViews hiddenViews,
                                              const juce::String& chosenLanguage)
    : MainWindow(chosenLanguage)
{
    // With no owner the window is shown empty; attach cannot follow later, since it asserts that
    // the window is not yet on the desktop.
    if (owner != nullptr)
        attach(*owner, hiddenViews);
    placeAndShow();
}

TarnilToolApplication::MainWindow::MainWindow(const juce::String& chosenLanguage)
    // Put on the desktop once made whole, by placeAndShow(): a window added at once is made twice by the display,
    // the second time when its title bar's buttons give it its final style.
    : juce::DocumentWindow("Tarnil", juce::Colour(0xffc0c0c0), juce::DocumentWindow::allButtons, false)
{
    // An empty choice falls back to chooseLanguage, which reads the environment first and then the
    // system.
    language = chosenLanguage.isNotEmpty() ? chosenLanguage : chooseLanguage();
    installTranslations(language);

    restartButton = std::make_unique<juce::DrawableButton>("restart", juce::DrawableButton::ImageRaw);
    auto normal = pictureOf(restartimages::normalPng, restartimages::normalPngSize);
    auto over = pictureOf(restartimages::overPng, restartimages::overPngSize);
    // JUCE's setImages keeps its own copies, so the pictures made above may go when the
    // constructor ends.
    restartButton->setImages(normal.get(), over.get());
    restartButton->addListener(this);
    Component::addAndMakeVisible(restartButton.get());
    restartButton->setTooltip(TRANS("Restart and fetch pending messages' list"));

    setUsingNativeTitleBar(false);
    setResizable(true, false);
}

void TarnilToolApplication::MainWindow::placeAndShow()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // A user area 1000 pixels high gives 850; with no primary display the window is 700 high.
    const int height = display != nullptr ? juce::roundToInt(0.85 * display->userArea.getHeight()) : 700;
    centreWithSize(1000, height);
    addToDesktop();
    // Shown once placed and sized: the display maps it once, where it stays.
    setVisible(true);
}

void TarnilToolApplication::MainWindow::attach(AppController& owner, HiddenViews hiddenViews)
{
    // Must run once, before placeAndShow: the tabs' look and feel and the content must be in place
    // before the window reaches the desktop.
    jassert(controller == nullptr && !isOnDesktop());
    controller = &owner;
    controller->views.mainWindow = this;
    addActionListener(controller);

#ifdef TARNIL_HAS_TABS_VIEW
    auto* tabs = new TabsView(*controller, language,
                              hiddenViews == HiddenViews::buildNow ? TabsView::HiddenViews::buildNow
                                                                   : TabsView::HiddenViews::buildOnRequest);
    // The tabs set the program's look and feel for the windows on the desktop; this one is not there yet.
    sendLookAndFeelChange();
    setContentOwned(tabs, true);
#else
    juce::ignoreUnused(hiddenViews);
#endif
}

void TarnilToolApplication::MainWindow::buildHiddenViews()
{
    // Asking the display something sends all that is queued for it first: the title shows before the work below.
    juce::ignoreUnused(juce::Desktop::getMousePosition());
#ifdef TARNIL_HAS_TABS_VIEW
    // The cast fails when attach added no tabs, and only the holder is then shown.
    if (auto* tabs = dynamic_cast<TabsView*>(getContentComponent()))
        tabs->buildHiddenViews();
#endif
    if (controller != nullptr)
        controller->showHolderInViews();
}

void TarnilToolApplication::MainWindow::buildHiddenViewsInTurn()
{
    // With no controller there is no queue to wait in, so the views are built at once.
    if (controller == nullptr)
    {
        buildHiddenViews();
        return;
    }
    // The title first: while the card is read the window is shown, and the hidden views wait for the holder.
    controller->runInTurn(
        [shown = juce::Component::SafePointer<MainWindow>(this)]
        {
            if (shown != nullptr)
                shown->buildHiddenViews();
        });
}

TarnilToolApplication::MainWindow::~MainWindow()
{
    // The listeners are unhooked before the button and the content go, so no click or action
    // message reaches a half-destroyed window.
    if (restartButton != nullptr)
        restartButton->removeListener(this);
    if (controller != nullptr)
        removeActionListener(controller);
    clearContentComponent();
}

juce::String TarnilToolApplication::MainWindow::chooseLanguage()
{
    const char* variable = std::getenv("KAVROLANG");
    // A value that is literally NOTSET counts as unset.
    juce::String value = variable != nullptr ? juce::String::fromUTF8(variable) : juce::String("NOTSET");
    if (value == "NOTSET")
    {
        auto code = juce::SystemStats::getUserLanguage();
        if (code.isEmpty())
            code = "en";
        const auto region = juce::SystemStats::getUserRegion();
        // For example, language "fr" and region "CA" give "fr-CA"; an empty language becomes "en".
        value = region.isEmpty() ? code : code + "-" + region;
    }
    return value;
}

void TarnilToolApplication::MainWindow::installTranslations(const juce::String& language)
{
    // Only the first two letters count, in any case: "FR-ca" and "fr" choose French, and every
    // other code chooses English.
    const bool french = language.substring(0, 2).toLowerCase() == "fr";
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
        juce::String::fromUTF8(french ? translations::frenchText : translations::englishText), false));
}

void TarnilToolApplication::MainWindow::closeButtonPressed()
{
    // Both paths end in the same av_Exit click, which the application sends from
    // systemRequestedQuit.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
    else
        sendActionMessage(actionmessage::make("CLICK", "av_Exit"));
}

void TarnilToolApplication::MainWindow::resized()
{
    juce::DocumentWindow::resized();
    if (restartButton == nullptr)
        return;
    auto* minimise = getMinimiseButton();
    auto* maximise = getMaximiseButton();
    if (minimise == nullptr || maximise == nullptr)
        return;
    // The button sits one spacing left of minimise, mirroring the spacing between minimise and
    // maximise: with minimise at x 900 and maximise at 930 it goes to 870.
    restartButton->setBounds(2 * minimise->getX() - maximise->getX(), minimise->getY(), minimise->getWidth(),
                             minimise->getHeight());
}

bool TarnilToolApplication::MainWindow::isInterestedInFileDrag(const juce::StringArray& files)
{
    // Only the first dropped file is checked, and only that one is opened.
    return !files.isEmpty() && dispatchrules::acceptsDrop(files[0]);
}

void TarnilToolApplication::MainWindow::filesDropped(const juce::StringArray& files, int, int)
{
    if (controller == nullptr || files.isEmpty())
        return;
    try
    {
        // Surrounding quotes and blanks are removed first. A failure is shown in an asynchronous
        // box, so the drop returns at once.
        controller->dropFile(files[0].unquoted().trim());
    }
    catch (const std::exception& failure)
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
                                               showncause::of(failure), TRANS("OK"));
    }
}

void TarnilToolApplication::MainWindow::buttonClicked(juce::Button* button)
{
    if (button == restartButton.get())
        sendActionMessage(actionmessage::make("CLICK", "av_Restart"));
}
