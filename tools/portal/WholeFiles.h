#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kvportal
{
/** Replaces the file whole (atomically), with the mode given or the umask's; throws std::runtime_error on failure. */
void writeFile(const std::filesystem::path& path, const std::string& data, std::optional<mode_t> mode = std::nullopt);

/** The file's bytes; throws std::runtime_error when it cannot be read. */
std::string readFile(const std::filesystem::path& path);
} // namespace kvportal
