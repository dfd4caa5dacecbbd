#pragma once
// Whole-file reads and replacing writes for the file commands. Errors raise Failure
// naming the file and the system's reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Up to limit bytes from the start of the file (fewer when the file is shorter).
std::vector<std::uint8_t> ReadFileStart(const std::string& path, std::size_t limit);
// The whole file, which must fit in memory.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
// Writes a temporary file beside path and renames it over path once every byte is
// written, so a failed write leaves whatever path held before.
void ReplaceFile(const std::string& path, const std::uint8_t* data, std::size_t size);
