#pragma once

#include <cstdint>

namespace kvdoc
{
namespace detail
{
/**
    The generator behind kvutils::secureRandomFill: OpenSSL's private
    generator (RAND_priv_bytes, RAND_add). Tests swap it for one that fails
    on demand with ScopedRandomSource; nothing else does.
*/
struct RandomSource
{
    int (*generate)(unsigned char* buffer, int length);
    void (*mix)(const void* bytes, int length, double entropy);
};

const RandomSource& currentRandomSource();

/** Replaces the generator for its lifetime; single-threaded tests only. */
class ScopedRandomSource
{
public:
    explicit ScopedRandomSource(const RandomSource& replacement);
    ~ScopedRandomSource();
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

private:
    RandomSource installed;
    const RandomSource* previous;
};
} // namespace detail
} // namespace kvdoc
