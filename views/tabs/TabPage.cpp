/*
 * Holds one tab's view. build() calls the stored maker once, adds the result as a visible child
 * and sizes it to the page, and resized() keeps it filling the page.
 */
#include "views/tabs/TabPage.h"

TabPage::TabPage(const juce::String& name, Maker makeView) : juce::Component(name), maker(std::move(makeView)) {}

TabPage::~TabPage()
{
    // The view goes while its page is still whole.
    view.reset();
}

void TabPage::build()
{
    if (view != nullptr || !maker)
        return;
    view = maker();
    // A null result leaves the page empty, and a later build() calls the maker again.
    if (view == nullptr)
        return;
    addAndMakeVisible(*view);
    view->setBounds(getLocalBounds());
}

void TabPage::resized()
{
    if (view != nullptr)
        view->setBounds(getLocalBounds());
}
