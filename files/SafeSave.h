#pragma once
// The one way every file is saved. A regular file is replaced whole and at once: the new
// bytes go to a file of their own in the same folder (unnamed where the file system allows
// it) that takes the place of the old one only when complete and synced, so a failure or a
// kill at any moment leaves the old file or the new one, never a mixture. Errors raise
// Failure saying which step failed, on which file, and why.
#include <cstddef>
#include <cstdint>
#include <string>

// Saves size bytes at path. "-" is standard output. A symbolic link is followed to its final
// target, which is replaced (a dangling link creates it); a device, FIFO or socket is written
// directly; a replaced file keeps its permission bits (and, as root, its owner and group).
void SaveFile(const std::string& path, const std::uint8_t* data, std::size_t size);
