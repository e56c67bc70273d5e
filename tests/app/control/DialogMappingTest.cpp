// Each opening of a dialog shows it over the main window, both where the
// program believes it is and where the X server shows it: a dialog mapped
// while the window manager still frames it at an older geometry, or believed
// where the framework read it mid-framing, sits at the screen's corner, where a
// click aimed at its buttons misses.
#include "app/control/common/FramedFileChooser.h"
#include "app/control/common/PortalCallWindow.h"
#include "tests/app/control/DemoDeskFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RealInput.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace
{
/** Where the X server shows windows, read on a connection of its own. */
class ServerGeometry
{
public:
    ServerGeometry() : display(XOpenDisplay(nullptr)) {}
    ~ServerGeometry()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    ServerGeometry(const ServerGeometry&) = delete;
    ServerGeometry& operator=(const ServerGeometry&) = delete;

    bool opened() const { return display != nullptr; }

    /** From now on, notes where each framed (not override-redirect) window the window manager maps is placed. */
    void watchMappings()
    {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }

    /** Where each window mapped since the last call was at the moment it was mapped, in the order mapped. */
    std::vector<juce::Rectangle<int>> takeMappings()
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify)
                places[event.xcreatewindow.window] = { event.xcreatewindow.x, event.xcreatewindow.y,
                                                       event.xcreatewindow.width, event.xcreatewindow.height };
            else if (event.type == ConfigureNotify)
                places[event.xconfigure.window] = { event.xconfigure.x, event.xconfigure.y, event.xconfigure.width,
                                                    event.xconfigure.height };
            else if (event.type == MapNotify && !event.xmap.override_redirect)
                mapped.push_back(places[event.xmap.window]);
            else if (event.type == DestroyNotify)
                places.erase(event.xdestroywindow.window);
        }
        return std::exchange(mapped, {});
    }

    /** The window's client area on the screen; empty while it is not viewable. */
    juce::Rectangle<int> shownBoundsOf(juce::Component& window) const
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return {};
        const auto handle = reinterpret_cast<::Window>(peer->getNativeHandle());
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(display, handle, &attributes) == 0 || attributes.map_state != IsViewable)
            return {};
        int x = 0;
        int y = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(display, handle, attributes.root, 0, 0, &x, &y, &child))
            return {};
        return { x, y, attributes.width, attributes.height };
    }

private:
    Display* display;
    std::map<::Window, juce::Rectangle<int>> places;
    std::vector<juce::Rectangle<int>> mapped;
};

/** The modal dialog of the kind, once it shows. */
template <typename Dialog> Dialog* modalShown(const juce::String& title = {})
{
    auto* dialog = dynamic_cast<Dialog*>(juce::Component::getCurrentlyModalComponent());
    if (dialog == nullptr || !dialog->isShowing() || (title.isNotEmpty() && dialog->getName() != title))
        return nullptr;
    return dialog;
}

juce::AlertWindow* sealQuestionShown()
{
    auto* question = modalShown<juce::AlertWindow>();
    if (question == nullptr)
        return nullptr;
    const auto title = question->getName();
    return title == TRANS("Seal the Document") || title == TRANS("Sign and seal the Document") ? question : nullptr;
}

class DialogMappingTest : public controllertest::DemoDeskFixture
{
protected:
    void SetUp() override
    {
        if (!guitest::windowManagerRuns())
            GTEST_SKIP() << "the race is in the window manager's framing, and the display runs none";
        ASSERT_TRUE(server.opened());
        startDaveDesk();
        ASSERT_TRUE(guitest::bringToFrontActive(*window));
        server.watchMappings();
    }

    /** Both centres within the frame the window manager puts around a window (its title bar). */
    static bool centredOn(juce::Rectangle<int> dialog, juce::Rectangle<int> over)
    {
        if (dialog.isEmpty() || over.isEmpty())
            return false;
        const auto offset = dialog.getCentre() - over.getCentre();
        return std::abs(offset.x) <= frameAllowance && std::abs(offset.y) <= frameAllowance;
    }

    /**
        Opens the dialog the given number of times (open returns once it closed); each opening is closed once it
        shows over the main window, or when the cap passes, which counts it as misplaced. Fails when one never
        showed or when any was misplaced.
    */
    void expectEachOpeningOverTheMainWindow(int openings, const std::function<juce::Component*()>& shown,
                                            const std::function<void()>& open, const std::function<void()>& closing)
    {
        int misplaced = 0;
        juce::String firstMisplaced;
        for (int opening = 0; opening < openings; ++opening)
        {
            int ticksShown = 0;
            bool closed = false;
            controllertest::Script script;
            script.then(
                [&]
                {
                    auto* dialog = shown();
                    if (dialog == nullptr)
                        return false;
                    ++ticksShown;
                    const auto believed = dialog->getScreenBounds();
                    const auto dialogShown = server.shownBoundsOf(*dialog);
                    const auto mainShown = server.shownBoundsOf(*window);
                    const bool inPlace = centredOn(believed, window->getScreenBounds()) &&
                                         centredOn(dialogShown, mainShown) && centredOn(dialogShown, believed);
                    if (inPlace || ticksShown < capTicks)
                        return inPlace;
                    if (++misplaced == 1)
                        firstMisplaced = "opening " + juce::String(opening) + ": believed " + believed.toString() +
                                         " over " + window->getScreenBounds().toString() + ", shown " +
                                         dialogShown.toString() + " over " + mainShown.toString();
                    return true;
                },
                [&]
                {
                    closed = true;
                    closing();
                    shown()->exitModalState(0);
                });
            open();
            ASSERT_TRUE(closed) << "opening " << opening << ": the dialog never showed";
            // Mapped elsewhere first, the dialog showed away from the window however briefly, and the window
            // manager may keep it there.
            for (const auto& place : server.takeMappings())
                if (!centredOn(place, server.shownBoundsOf(*window)) && ++misplaced == 1)
                    firstMisplaced = "opening " + juce::String(opening) + ": mapped at " + place.toString() +
                                     " while the main window shows at " + server.shownBoundsOf(*window).toString();
            // The next opening starts once this one is gone, as the holder's next click does.
            ASSERT_TRUE(guitest::deliverPostedMessages());
        }
        EXPECT_EQ(misplaced, 0) << misplaced << " of " << openings << " openings away from the main window; "
                                << firstMisplaced;
    }

    // Of 20 ms: a dialog shown in its place takes a few; the cap only ends a stuck one.
    static constexpr int capTicks = 250;
    static constexpr int frameAllowance = 32;
    ServerGeometry server;
};

TEST_F(DialogMappingTest, TheSealQuestionOpensOverTheMainWindowEveryTime)
{
    expectEachOpeningOverTheMainWindow(
        60, [] { return sealQuestionShown(); }, [this] { click("av_Seal"); }, [] {});
}

TEST_F(DialogMappingTest, TheImportChooserOpensOverTheMainWindowEveryTime)
{
    const auto start = folder;
    expectEachOpeningOverTheMainWindow(
        30, [] { return modalShown<juce::FileChooserDialogBox>(); },
        [&start] { EXPECT_EQ(framedfilechooser::chooseFileToOpen("Import a File", start, "*"), juce::File()); }, [] {});
}

TEST_F(DialogMappingTest, TheProgressWindowOpensOverTheMainWindowEveryTime)
{
    std::atomic<bool> seen { false };
    expectEachOpeningOverTheMainWindow(
        30, [] { return modalShown<juce::AlertWindow>(PortalCallWindow::fetchingTitle()); },
        [&seen]
        {
            seen = false;
            // The call lasts until the window was seen; its cap only ends a hung test.
            try
            {
                PortalCallWindow::run(PortalCallWindow::fetchingTitle(),
                                      [&seen]
                                      {
                                          for (int turn = 0; turn < 6000 && !seen; ++turn)
                                              juce::Thread::sleep(10);
                                      });
            }
            catch (const PortalCallWindow::Cancelled&)
            {
                // Closing the window while the call still runs counts as a cancel.
            }
        },
        [&seen] { seen = true; });
}
} // namespace
