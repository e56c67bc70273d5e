#pragma once

#include <string>

namespace kvdoc
{
/**
    Key material held for one operation (a cipher credential, a token key):
    wiped with the library's cleanse when the holder goes out of scope, on
    every path, exceptions included. Not copyable.
*/
class SecretBytes
{
public:
    SecretBytes() = default;
    ~SecretBytes();

    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::string& bytes() { return value; }
    const std::string& bytes() const { return value; }

private:
    std::string value;
};
} // namespace kvdoc
