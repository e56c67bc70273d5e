#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    One tab's content: the view it shows, filling the page. The view is made
    by build(), at once for the tab shown first and later for the others, so
    that the window shows before views it does not show yet are made.
    Message thread.
*/
class TabPage : public juce::Component
{
public:
    using Maker = std::function<std::unique_ptr<juce::Component>()>;

    TabPage(const juce::String& name, Maker maker);
    ~TabPage() override;

    /** Makes the view unless it is made already. */
    void build();
    /** The view, or null before build(). */
    juce::Component* getView() const { return view.get(); }

    void resized() override;

private:
    Maker maker;
    std::unique_ptr<juce::Component> view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TabPage)
};
