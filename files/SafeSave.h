#pragma once
// The one way every file is saved. A regular file is replaced whole and at once: the new
// bytes go to a file of their own in the same folder (unnamed where the file system allows
// it) that takes the place of the old one only when complete and synced, so a failure or a
// kill at any moment leaves the old file or the new one, never a mixture. Errors raise
// Failure saying which step failed, on which file, and why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Saves size bytes at path. "-" is standard output. A symbolic link is followed to its final
// target, which is replaced (a dangling link creates it); a device, FIFO or socket is written
// directly; a replaced file keeps its permission bits (and, as root, its owner and group).
void SaveFile(const std::string& path, const std::uint8_t* data, std::size_t size);

struct FileToSave {
  std::string path;
  const std::uint8_t* data;
  std::size_t size;
};

// Saves files as one set, each as SaveFile would: every one is written whole beside its
// target first, so that a failure or a kill while writing leaves every old file; then each
// takes its place in turn, which is a rename apiece. A file that cannot take its place is
// named in the error, and the others still take theirs, so only that one is out of step.
void SaveFiles(const std::vector<FileToSave>& files);

// While one lives, the saves of this process do not wait for the disc: each new file still
// takes the old one's place whole as every program sees it, but its bytes and its name are
// sure to outlast a crash of the system only once Finish has returned. For a program that
// saves many files in one run and then says it is done. The files that its saves replace are
// freed on a thread of its own, beside the caller's work, and all are by the time Finish
// returns. One at a time.
class SyncsDeferred {
 public:
  SyncsDeferred();
  ~SyncsDeferred();  // syncs what is left without a word: call Finish to hear of a failure
  SyncsDeferred(const SyncsDeferred&) = delete;
  SyncsDeferred& operator=(const SyncsDeferred&) = delete;
  // Syncs every file saved since, then their folders; raises Failure naming the first that
  // could not be synced, after trying every one.
  void Finish();
};
