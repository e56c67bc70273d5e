#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

class OpenDocument;
struct ShownViews;

/**
    Content the holder brings in from files and takes out: the choice of a file (from the folder chosen last), the
    import of a PDF or a text as a new document's content, a new text written in place, and the export of the
    shown content. Message thread.
*/
class ContentFiles
{
public:
    /** What the room asks of the controller around a file taken in. */
    class Controller
    {
    public:
        virtual ~Controller() = default;
        /** Whether the shown document may give way (the holder is asked when it has unsaved changes). */
        virtual bool mayReplaceDocument() = 0;
        virtual void stopBackgroundWork() = 0;
        virtual void loadDocumentFile(const juce::String& path) = 0;
        /** The incoming list and the signatures' list are emptied for a new document. */
        virtual void emptyLists() = 0;
        virtual juce::String getDisplayName() const = 0;
    };

    ContentFiles(OpenDocument& document, ShownViews& views, Controller& controller);

    ContentFiles(const ContentFiles&) = delete;
    ContentFiles& operator=(const ContentFiles&) = delete;

    /** Lets the holder choose a document (.kvx) to load, or a content (.pdf, .txt) to import. */
    void browse(const juce::String& title, const juce::String& patterns);
    /** The content at path becomes a new document under preparation; the open one stays when it was not taken. */
    void importFile(const juce::String& path);
    /** A new document whose content is a text the holder writes. */
    void editNewText();
    /** Writes the shown content to a file the holder chooses. */
    void exportContent();

    /** "n B", "n K" or "n M", rounded down. */
    static juce::String sizeText(std::size_t size);

private:
    OpenDocument& document;
    ShownViews& views;
    Controller& controller;
    /** Where the next choice of a file starts: the folder of the last file chosen. */
    juce::String folder;
};
