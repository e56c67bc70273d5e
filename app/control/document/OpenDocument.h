#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class BackgroundWork;
namespace kvinterfaces
{
class DocumentCopy;
class IDocumentParser;
} // namespace kvinterfaces

/**
    The document the window shows: its text, the copy read from it, the decrypted content, the file it is kept
    in, and what the holder may do with it (the flags).

    The text and the copy go together: every new text is a new document generation (BackgroundWork's), and a
    copy counts as the text's only when it was read from the text of that generation (copyOf). Text, content
    and copy are read and changed under the document's lock, from any thread; the path is the message thread's.
*/
class OpenDocument
{
public:
    /** What the document needs of the window. */
    struct Window
    {
        /** Warns the holder from a thread other than the message thread. */
        std::function<void(const juce::String& title, const juce::String& text)> warnLater;
    };

    OpenDocument(BackgroundWork& work, Window window);

    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    std::string text() const;
    /** The text shared, never copied: a job queued every few seconds must not copy a large document. */
    std::shared_ptr<const std::string> sharedText() const;
    /** Puts a new text in place, of a new generation: the copy of the former one no longer stands for it. */
    void setText(const std::string& text);
    std::string content() const;
    void setContent(const std::string& content);
    /** The summary of the document for the holder (may be null). */
    std::shared_ptr<kvinterfaces::DocumentCopy> copy() const;
    /** The copy read from the text now in place. */
    void setCopy(std::shared_ptr<kvinterfaces::DocumentCopy> copy);
    /** The current copy when it was made from the text of that generation; else null. */
    std::shared_ptr<kvinterfaces::DocumentCopy> copyOf(unsigned generation) const;
    /** The text now in place, shared, and the copy when it was read from that very text (else null); one look. */
    std::pair<std::shared_ptr<const std::string>, std::shared_ptr<kvinterfaces::DocumentCopy>> textAndCopy() const;
    /**
        Puts a job's result in place when the document is still the one of that generation: a new text (when
        given) moves the generation on, and the copy becomes the current one. False, nothing changed, otherwise.
    */
    bool replaceIfCurrent(unsigned& generation, std::shared_ptr<const std::string> text,
                          std::shared_ptr<kvinterfaces::DocumentCopy> copy);
    /** Text, content and copy go (the controller's end). */
    void forget();

    /** The document's file; empty while it has none. */
    juce::String path() const;
    void setPath(const juce::String& path);

    /** Text, content and file as they were, to be put back when what replaced them is not a document. */
    struct Kept
    {
        std::string text;
        std::string content;
        juce::String path;
    };
    Kept keep() const;
    void restore(const Kept& kept);

    /** Nobody has signed or sealed it yet: only such content may be rebuilt from the views. */
    bool isUnderPreparation() const;
    /**
        The copy whose reference, subject and participants the Envelope shows: under a seal, the sealed order's
        words as the parser reads them for the holder; else copy itself.
    */
    std::shared_ptr<kvinterfaces::DocumentCopy>
    sealedOrdersWords(const std::shared_ptr<kvinterfaces::DocumentCopy>& copy, kvinterfaces::IDocumentParser& parser,
                      const std::u16string& holderId) const;

    bool isUnsaved() const { return unsaved; }
    /** Set at each change; clear once the file holds the document or the changes are dropped. */
    void setUnsaved(bool value)
    {
        unsaved = value;
        if (value)
            ++changes;
    }
    /** The holder agreed to lose the unsaved changes as they stand: asked about once, never again. */
    void letChangesGo() { changesLetGo = changes.load(); }
    /** Unsaved changes the holder agreed to lose, with none made since. */
    bool areChangesLetGo() const { return unsaved && changesLetGo == changes; }
    /** The holder's cell in the document is not signed yet. */
    bool isInvited() const { return invited; }
    void setInvited(bool value) { invited = value; }
    bool isLastSignatory() const { return lastSignatory; }
    void setLastSignatory(bool value) { lastSignatory = value; }
    bool isPreparing() const { return preparing; }
    void setPreparing(bool value) { preparing = value; }
    /** The portal's copy is followed for the document's progress. */
    bool isMonitoring() const { return monitoring; }
    void setMonitoring(bool value) { monitoring = value; }

    /** A document file's bytes, or the alert that says why they cannot be taken. */
    struct Read
    {
        std::optional<std::string> bytes;
        juce::String title;
        juce::String failure;
    };
    /** Reads the document file at fullPath (asked for as path) whole, within the size a document may have. */
    static Read read(const juce::String& fullPath, const juce::String& path);

    /** Writes the text to the document's file; false, told to the holder, when it was not written. Any thread. */
    bool write();
    /** Writes bytes whole to path; a failure is told to the holder (from any thread) and answers false. */
    bool writeFileReporting(const juce::String& path, const std::string& bytes) const;
    /** Runs a write of the file at path; what it throws is told to the holder (from any thread): false. */
    bool writeFileReporting(const juce::String& path, const std::function<void()>& write) const;

private:
    void warn(const juce::String& title, const juce::String& text) const;

    BackgroundWork& work;
    Window window;

    mutable std::mutex mutex;
    std::shared_ptr<const std::string> documentText = std::make_shared<const std::string>();
    std::string decryptedContent;
    std::shared_ptr<kvinterfaces::DocumentCopy> currentCopy;
    /** The generation of the text the current copy was made from. */
    unsigned copyGeneration = 0;
    juce::String documentPath;

    std::atomic<bool> unsaved { false };
    /** Counts the changes: a change after the holder let the earlier ones go is asked about anew. */
    std::atomic<unsigned> changes { 0 };
    std::atomic<unsigned> changesLetGo { 0 };
    std::atomic<bool> invited { false };
    std::atomic<bool> lastSignatory { false };
    std::atomic<bool> preparing { false };
    std::atomic<bool> monitoring { false };
};
