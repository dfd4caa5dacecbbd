#pragma once
// The one way every file is saved. A regular file is replaced whole and at once: the new
// bytes go to a file of their own in the same folder (unnamed where the file system allows
// it) that takes the place of the old one only when complete and synced, so a failure or a
// kill at any moment leaves the old file or the new one, never a mixture. Errors raise
// Failure saying which step failed, on which file, and why.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "Failure.h"

// For the whole process, a write past the file size limit (ulimit -f) fails with EFBIG, to be
// reported as any failed write is, instead of ending the program by SIGXFSZ: text printed and
// settings kept are written outside SaveFile too. The signal is caught by a handler that does
// nothing, which (unlike one ignored) the programs this one starts do not inherit. A program
// calls this first thing in main.
void CatchFileSizeSignal();

// Saves size bytes at path. "-" is standard output. A symbolic link is followed to its final
// target, which is replaced (a dangling link creates it); a device, FIFO or socket is written
// directly; a replaced file keeps its permission bits (and, as root, its owner and group).
void SaveFile(const std::string& path, const std::uint8_t* data, std::size_t size);

// Runs save, which makes a file's bytes and saves them at path, with want of memory for it
// raised as Failure "Not enough memory to save PATH" (nothing is saved then).
template <typename Save>
void SavingWithMemory(const std::string& path, const Save& save) {
  try {
    save();
  } catch (const std::bad_alloc&) {
    throw Failure("Not enough memory to save " + path);
  }
}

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

// While one lives, inside a SyncsDeferred, the saves of this process are made on a thread of
// their own, one after another in the order they were asked for, each as it would have been
// made at once; SaveFiles returns once it has a copy of the bytes. For a program whose saves
// would hold up the work between them. A save that fails is heard of from Wait, and the saves
// asked for after it are not made. A save to standard output is made at once, after the saves
// before it. A child made by fork makes its own saves at once. One at a time.
class SavesInTurn {
 public:
  SavesInTurn();
  ~SavesInTurn();  // waits for the saves without a word: call Wait to hear of a failure
  SavesInTurn(const SavesInTurn&) = delete;
  SavesInTurn& operator=(const SavesInTurn&) = delete;
  // The saves (calls of SaveFiles) asked for so far.
  std::uint64_t Asked() const;
  // Returns once every save asked for is made; raises SaveInTurnFailed when one failed.
  void Wait();
  // Whether a save has failed that Wait has not raised yet.
  bool Failed() const;
  // Whether a save not made yet may change what reading path finds: one of them goes into the
  // folder that path names a file of, or which folder that is cannot be told.
  bool MayChange(const std::string& path) const;
};

// The first save in turn that failed since the last Wait: its message, and which it was.
class SaveInTurnFailed : public Failure {
 public:
  SaveInTurnFailed(const std::string& message, std::uint64_t number) : Failure(message), number(number) {}
  std::uint64_t number;  // counted from 1 as Asked counts
};
