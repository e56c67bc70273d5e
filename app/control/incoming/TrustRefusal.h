#pragma once

#include "app/control/gate/PortalCopyGate.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/**
    A portal copy the gate refused because a signature or the seal it carries did not check: a key the portal
    does not publish for the signer now (an earlier card of theirs, or a forgery), a directory that could not be
    read, a value that does not match. It is told as such, never as a failed connection. What the refusal rests
    on is the check's cause, never its words. A key question (restsOnDirectory) gets the same answer while the
    directory says the same: the accepted entry is held back in the record, on the key of what it rests on (the
    signer's banner and what the directory publishes for it), until that changes. A value that does not match
    may be a damaged copy, which asking again can change.
*/
namespace trustrefusal
{
enum class Cause
{
    /** Made with a key the portal does not publish for the signer now. */
    key,
    /** The portal publishes no certificate for the signer. */
    unpublished,
    /** The portal's directory could not be read (or not soundly). */
    directory,
    /** The portal lists the signer twice, with different keys. */
    listedTwice,
    /** The value does not match what it signs, or cannot be read as a signature. */
    forgery
};

struct Found
{
    /** The check's verdict on the first signature or seal that failed. */
    kvservice::SignerVerdict failed;
    /** The signer as the copy names them; may be empty. */
    juce::String party;
    /** The document as the copy names it; either may be empty. */
    juce::String reference;
    juce::String subject;
    /** What the refusal rests on (holdKey). */
    std::string holdKey;
    /** The refusal's own line, as the status line tells it. */
    juce::String line;
};

/** The refusal's finding when the gate refused the copy on trust; none for any other verdict. */
std::optional<Found> of(const PortalCopyGate::Verdict& verdict);
Cause causeOf(const kvservice::SignerVerdict& failed);
/**
    Whether the refusal rests on what the portal's directory says of a signer it names: only a change of the
    directory can change it. A forgery does not, nor a signer without a banner to ask the directory about.
*/
bool restsOnDirectory(const Found& found);

/**
    The key a hold rests on: the banner, '=', then what the directory publishes for it (publishedKeyOf), or
    "unread" when the refusal came from a directory that could not be read or it cannot be read now.
*/
std::string holdKey(const Found& found, const std::optional<std::string>& published);
/** The banner text a hold key names; empty for a refusal without a banner. */
std::u16string bannerOf(const std::string& holdKey);
/** Whether the directory's answer now (none: it cannot be read) lifts a hold made on key. */
bool lifts(const std::string& key, const std::optional<std::string>& publishedNow);

juce::String alertTitle();
/**
    The alert's words: the document (documentName, "reference, subject", else the copy's own words, and its
    uid), the person, what could not be checked and why, what comes next and what the holder can do; then the
    refusal's own line. next: what comes next when the refusal does not rest on the directory.
*/
juce::String alertMessage(const Found& found, const juce::String& uid, const juce::String& documentName,
                          const juce::String& next);
} // namespace trustrefusal
