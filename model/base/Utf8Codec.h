#pragma once

#include <cwchar>
#include <locale>
#include <string>

namespace kvutils
{
/**
    Result codes and queries of a conversion facet that a locale can own.
*/
class codecvt_base : public std::locale::facet
{
public:
    enum result
    {
        ok = 0,      // input consumed up to the reported position
        partial = 1, // nothing could be converted in this step
        error = 2,
        noconv = 3 // no conversion needed
    };

    bool always_noconv() const noexcept { return do_always_noconv(); }
    int max_length() const noexcept { return do_max_length(); }
    int encoding() const noexcept { return do_encoding(); }

protected:
    explicit codecvt_base(std::size_t refs = 0) : std::locale::facet(refs) {}
    ~codecvt_base() override = default;

    virtual bool do_always_noconv() const noexcept = 0;
    virtual int do_max_length() const noexcept = 0;
    virtual int do_encoding() const noexcept = 0;
};

/**
    The conversion steps between external bytes and internal 16-bit units.
    Each step converts what fits of [from, fromEnd) into [to, toEnd) and
    reports where it stopped in fromNext and toNext.
*/
class codecvt : public codecvt_base
{
public:
    using state_type = std::mbstate_t;

    result in(state_type& state, const char* from, const char* fromEnd, const char*& fromNext, char16_t* to,
              char16_t* toEnd, char16_t*& toNext) const
    {
        return do_in(state, from, fromEnd, fromNext, to, toEnd, toNext);
    }

    result out(state_type& state, const char16_t* from, const char16_t* fromEnd, const char16_t*& fromNext, char* to,
               char* toEnd, char*& toNext) const
    {
        return do_out(state, from, fromEnd, fromNext, to, toEnd, toNext);
    }

    result unshift(state_type& state, char* to, char* toEnd, char*& toNext) const
    {
        return do_unshift(state, to, toEnd, toNext);
    }

    int length(state_type& state, const char* from, const char* fromEnd, std::size_t maxUnits) const
    {
        return do_length(state, from, fromEnd, maxUnits);
    }

    static std::locale::id id;

protected:
    explicit codecvt(std::size_t refs = 0) : codecvt_base(refs) {}
    ~codecvt() override = default;

    virtual result do_in(state_type& state, const char* from, const char* fromEnd, const char*& fromNext, char16_t* to,
                         char16_t* toEnd, char16_t*& toNext) const = 0;
    virtual result do_out(state_type& state, const char16_t* from, const char16_t* fromEnd, const char16_t*& fromNext,
                          char* to, char* toEnd, char*& toNext) const = 0;
    virtual result do_unshift(state_type& state, char* to, char* toEnd, char*& toNext) const = 0;
    virtual int do_length(state_type& state, const char* from, const char* fromEnd, std::size_t maxUnits) const = 0;
};

/**
    UTF-8 bytes to and from 16-bit units. Encoding writes every unit on its
    own (one to three bytes, surrogates included), so any unit string reads
    back unchanged. Decoding is lenient about overlong forms and encoded
    surrogates, turns values from U+10000 into a surrogate pair, and rejects
    stray continuation bytes, bad continuations and values above U+10FFFF.
    No byte-order mark is written or skipped.
*/
class codecvt_utf8 : public codecvt
{
public:
    explicit codecvt_utf8(std::size_t refs = 0) : codecvt(refs) {}

protected:
    ~codecvt_utf8() override = default;

    bool do_always_noconv() const noexcept override { return false; }
    int do_max_length() const noexcept override { return 6; }
    int do_encoding() const noexcept override { return 0; }

    result do_in(state_type& state, const char* from, const char* fromEnd, const char*& fromNext, char16_t* to,
                 char16_t* toEnd, char16_t*& toNext) const override;
    result do_out(state_type& state, const char16_t* from, const char16_t* fromEnd, const char16_t*& fromNext, char* to,
                  char* toEnd, char*& toNext) const override;
    result do_unshift(state_type& state, char* to, char* toEnd, char*& toNext) const override;
    int do_length(state_type& state, const char* from, const char* fromEnd, std::size_t maxUnits) const override;
};

/**
    A converter between UTF-8 bytes and wide text, created for one use.
    Every failed conversion throws std::range_error "bad conversion"; there
    are no fallback texts.
*/
class wstring_convert
{
public:
    wstring_convert();
    virtual ~wstring_convert();

    wstring_convert(const wstring_convert&) = delete;
    wstring_convert& operator=(const wstring_convert&) = delete;

    /** The units that [first, last) decodes to; zero bytes included. */
    std::u16string from_bytes(const char* first, const char* last);
    /** The whole string, zero bytes included. */
    std::u16string from_bytes(const std::string& bytes)
    {
        return from_bytes(bytes.data(), bytes.data() + bytes.size());
    }
    /** A C string up to its first zero byte. */
    std::u16string from_bytes(const char* text);
    /**
        The whole string, zero bytes included, where each byte that does not begin a character this converter
        decodes (a stray or missing continuation, a value beyond U+10FFFF, a sequence cut short) gives U+FFFD
        and decoding goes on after it. Never fails.
    */
    std::u16string from_bytes_replacing(const std::string& bytes);

    /** The UTF-8 bytes of [first, last); cannot fail. */
    std::string to_bytes(const char16_t* first, const char16_t* last);
    std::string to_bytes(const std::u16string& text) { return to_bytes(text.data(), text.data() + text.size()); }

private:
    std::locale locale;
    const codecvt& facet;
    codecvt::state_type state {};
};

/** Appends what to_bytes gives for text to out, in place, without a converter or a buffer of its own. */
void appendUtf8(std::string& out, const std::u16string& text);

/** UTF-8 of the whole wide text. */
std::string toUtf8(const std::u16string& text);

/** The wide text of the bytes before the first zero byte; throws std::range_error "bad conversion". */
std::u16string fromUtf8(const std::string& bytes);

/** The wide text of all the bytes, U+FFFD for each byte that is not UTF-8 (wstring_convert::from_bytes_replacing). */
std::u16string fromUtf8Replacing(const std::string& bytes);
} // namespace kvutils
