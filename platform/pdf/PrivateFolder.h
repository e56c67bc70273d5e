#pragma once

#include <string>

namespace kvpdf
{
/**
    A fresh folder only its owner may enter (0700), under the system's
    temporary folder, removed with everything in it when the object goes.
    path() is empty when the folder could not be made.
*/
class PrivateFolder
{
public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return folder; }
    /** The path of a file named name inside the folder. */
    std::string file(const char* name) const;

private:
    std::string folder;
};
} // namespace kvpdf
