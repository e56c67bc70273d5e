#include "app/application/StartOrder.h"

namespace startorder
{
void StartOrder::beforeFramework()
{
    fontScan = std::make_unique<fontfolder::DefaultFontScan>();
    fontScan->start();
    cryptoSetUp = std::make_unique<cryptostart::EarlyCryptoSetUp>();
}

void StartOrder::endEarly()
{
    if (cryptoSetUp != nullptr)
        cryptoSetUp->wait();
    if (fontScan != nullptr)
        fontScan->finish();
}

juce::String StartOrder::onceDisplayIsOpen(const std::function<juce::String()>& chooseLanguage)
{
    endEarly();
    const juce::String language = chooseLanguage();
    textCursor = std::make_unique<cursorstart::EarlyTextCursor>();
    return language;
}
} // namespace startorder
