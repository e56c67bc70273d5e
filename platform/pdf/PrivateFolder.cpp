#include "platform/pdf/PrivateFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kvpdf
{
PrivateFolder::PrivateFolder()
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    base = std::filesystem::absolute(base, error);
    if (error)
        return;
    std::string pattern = (base / "tarnil-pdfa-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr)
        folder = buffer.data();
}

PrivateFolder::~PrivateFolder()
{
    if (!folder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

std::string PrivateFolder::file(const char* name) const
{
    return folder + "/" + name;
}
} // namespace kvpdf
