#include "tools/portal/WholeFiles.h"

#include "model/base/BinaryFile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kvportal
{
void writeFile(const std::filesystem::path& path, const std::string& data, std::optional<mode_t> mode)
{
    const kvutils::FileReplacement written = kvutils::replaceFileWhole(path.string(), data, mode);
    if (!written.succeeded())
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(written.error));
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
} // namespace kvportal
