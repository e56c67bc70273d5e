#pragma once

// Helpers of the Document view tests: a small valid PDF made by code, a
// catcher that records and closes alert windows (waited for or not), a look
// and feel that counts alert sounds, and a scratch folder that is also the
// working directory while a test runs.

#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace doctest
{

/** A PDF 1.4 of the given number of A6 pages, each with a coloured band and its page number. */
inline std::string makePdf(int pageCount)
{
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int page = 0; page < pageCount; ++page)
        kids += std::to_string(4 + 2 * page) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int page = 0; page < pageCount; ++page)
    {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 298 420] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " +
                          std::to_string(5 + 2 * page) + " 0 R >>");
        const std::string stream = "0.2 0.4 0.8 rg 20 300 258 80 re f 0 0 0 rg BT /F1 28 Tf 40 200 Td (Page " +
                                   std::to_string(page + 1) + ") Tj ET";
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < objects.size(); ++index)
    {
        offsets.push_back(pdf.size());
        pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const auto xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const auto offset : offsets)
    {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

struct CaughtAlert
{
    juce::String title;
    juce::String message;
    juce::MessageBoxIconType icon;
};

/** Closes every alert window that becomes modal, keeping its title, message and icon. */
class AlertCatcher : private juce::Timer
{
public:
    // The timer closes the alerts that a call shows and waits for inside its own modal loop.
    AlertCatcher() { startTimer(20); }
    ~AlertCatcher() override { stopTimer(); }

    std::vector<CaughtAlert> alerts;

    /** Lets what is on its way arrive and closes every alert shown by then, and any that closing one brings. */
    void settle()
    {
        EXPECT_TRUE(guitest::deliverPostedMessages());
        while (closeShownAlert())
            EXPECT_TRUE(guitest::deliverPostedMessages());
    }

private:
    void timerCallback() override { closeShownAlert(); }

    bool closeShownAlert()
    {
        for (int index = juce::Component::getNumCurrentlyModalComponents(); --index >= 0;)
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent(index)))
            {
                // The window describes itself as its title, ". " and its message.
                const auto title = alert->getName();
                alerts.push_back(
                    { title, alert->getDescription().substring(title.length() + 2), alert->getAlertType() });
                alert->exitModalState(0);
                return true;
            }
        return false;
    }
};

class BeepCountingLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void playAlertSound() override { ++beeps; }
    int beeps = 0;
};

/** A fresh folder that is the working directory for the object's lifetime. */
class ScratchFolder
{
public:
    explicit ScratchFolder(const juce::String& name)
        : previous(juce::File::getCurrentWorkingDirectory()),
          folder(
              juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("tarnil-doc-" + name + "-" + juce::String(juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
        folder.setAsCurrentWorkingDirectory();
    }
    ~ScratchFolder()
    {
        previous.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
    juce::File write(const juce::String& name, const std::string& bytes) const
    {
        auto target = folder.getChildFile(name);
        target.getParentDirectory().createDirectory();
        target.replaceWithData(bytes.data(), bytes.size());
        target.create(); // the framework deletes a file replaced by no bytes
        return target;
    }

    const juce::File previous;
    const juce::File folder;
};

/** A child (at any depth) by component name. */
template <typename ComponentType> ComponentType* findChild(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            if (auto* typed = dynamic_cast<ComponentType*>(child))
                return typed;
        if (auto* deeper = findChild<ComponentType>(*child, name))
            return deeper;
    }
    return nullptr;
}

/** Records the action messages of a broadcaster. */
class ActionRecorder : public juce::ActionListener
{
public:
    void actionListenerCallback(const juce::String& message) override { messages.add(message); }
    juce::StringArray messages;
};

} // namespace doctest
