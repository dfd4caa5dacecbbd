#include "SafeSave.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Failure.h"

namespace {

constexpr long kProcMagic = 0x9fa0;  // f_type of /proc, whose fd links are not paths to replace
constexpr int kMostLinks = 40;       // as many as the kernel follows in one path

// "Cannot <step><name>: <reason>"; the error is taken before any string is built.
[[noreturn]] void Fail(const char* step, const std::string& name, int error) {
  throw Failure(std::string("Cannot ") + step + name + ": " + std::strerror(error));
}

// Owns one open descriptor; -1 for none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  operator int() const { return fd_; }

 private:
  int fd_ = -1;
};

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a save to path really goes, with what stands there.
struct Target {
  std::string path;
  bool exists = false;
  struct stat info {};
  bool throughProc = false;  // reached through a /proc descriptor link: write to what it opens
};

Target Resolve(const std::string& path) {
  Target target;
  target.path = path;
  for (int links = 0;; ++links) {
    if (::lstat(target.path.c_str(), &target.info) != 0) {
      if (errno != ENOENT) Fail("write ", target.path, errno);
      return target;  // a missing folder is reported when the file is created
    }
    if (!S_ISLNK(target.info.st_mode)) break;
    if (links == kMostLinks) Fail("follow the links from ", path, ELOOP);
    struct statfs where {};
    if (::statfs(FolderOf(target.path).c_str(), &where) == 0 && where.f_type == kProcMagic) {
      if (::stat(target.path.c_str(), &target.info) != 0) Fail("write ", target.path, errno);
      target.throughProc = true;
      break;
    }
    std::string to(static_cast<std::size_t>(target.info.st_size) + 256, '\0');
    const ssize_t n = ::readlink(target.path.c_str(), to.data(), to.size());
    if (n < 0) Fail("follow the link ", target.path, errno);
    to.resize(static_cast<std::size_t>(n));
    const bool relative = !to.empty() && to[0] != '/' && target.path.find('/') != std::string::npos;
    target.path = relative ? FolderOf(target.path) + "/" + to : to;
  }
  target.exists = true;
  return target;
}

// A signal that a failing write raises, held back in this thread while it lives and dropped
// if raised meanwhile, so that the write fails with an error to report instead of ending the
// program. SIGPIPE: a reader that has gone away, on what may be a pipe or a socket (a regular
// file never raises it, so a save's temporary goes without). SIGXFSZ, a file grown past the
// size limit, is caught for the whole process instead (CatchFileSizeSignal).
class SignalHeld {
 public:
  explicit SignalHeld(int signal) : signal_(signal) {
    sigemptyset(&held_);
    sigaddset(&held_, signal);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, signal) == 1;
    pthread_sigmask(SIG_BLOCK, &held_, &before_);
  }
  ~SignalHeld() {
    const timespec now{};
    if (!wasPending_)
      while (sigtimedwait(&held_, nullptr, &now) == signal_) {}
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  int signal_;
  sigset_t held_, before_;
  bool wasPending_ = false;
};

// Every byte or the reason why not (0 when all were written).
int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// What cannot be synced (a terminal, a pipe) has nothing to sync.
bool Synced(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

// A thread that works beside the savers on what they hand it, started when first needed, and
// what the savers share with it. Where no thread can be had, the savers do the work themselves.
struct Worker {
  std::mutex mutex;
  std::condition_variable wake;  // something to do, or stopping
  bool stopping = false, unstarted = false;
  std::thread thread;

  // With mutex held: whether the thread runs, started now with run when it does not yet.
  template <typename Run>
  bool Started(Run run) {
    if (!thread.joinable() && !unstarted) {
      try {
        thread = std::thread(std::move(run));
      } catch (const std::system_error&) {
        unstarted = true;
      }
    }
    return !unstarted;
  }

  // Returns once the thread has done what it was handed and ended; the next Started starts another.
  void Stop() {
    if (!thread.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    thread.join();
    stopping = false;
  }
};

// Lets go of the files that saves replaced, on a thread of its own. The last close of a file
// with no name left frees its blocks, which on ext4 takes several times as long as making a
// small file (mounted with discard, it waits for the disc); a run that replaces many files
// does that beside its other work instead of in each save. Where no thread can be had, or
// too many wait, they are let go of at once. A child made by fork has none of its parent's
// threads, and the lock they share may have been held at the fork: the child leaves what the
// parent's thread shares alone, lets go of the files that were waiting for it, and starts
// afresh.
class Releaser {
 public:
  Releaser() = default;
  Releaser(const Releaser&) = delete;
  Releaser& operator=(const Releaser&) = delete;
  ~Releaser() {
    Drain();
    delete shared_;
  }

  void Add(Fd file) {
    Shared& shared = Ours();
    std::unique_lock<std::mutex> lock(shared.mutex);
    if (!shared.Started([&shared] { Run(shared); }) || shared.waiting.size() >= kMostWaiting) {
      lock.unlock();
      file = Fd();  // let go of here and now
      return;
    }
    shared.waiting.push_back(std::move(file));
    lock.unlock();
    shared.wake.notify_one();
  }

  // Returns once every file added has been let go of.
  void Drain() {
    if (shared_) Ours().Stop();
  }

 private:
  static constexpr std::size_t kMostWaiting = 64;  // waiting at once, at most (as many may be closing)

  struct Shared : Worker {
    std::vector<Fd> waiting;
  };

  // This process's share, made when first needed, and made again in a child made by fork.
  Shared& Ours() {
    if (shared_ && owner_ != ::getpid()) {
      // No other thread of this process can touch it: its thread was the parent's. It is left
      // as it is (its thread cannot be joined here), but for the files that were waiting.
      const std::vector<Fd> waiting = std::move(shared_->waiting);
      shared_ = nullptr;
    }
    if (!shared_) {
      shared_ = new Shared;
      owner_ = ::getpid();
    }
    return *shared_;
  }

  static void Run(Shared& shared) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    for (;;) {
      shared.wake.wait(lock, [&shared] { return shared.stopping || !shared.waiting.empty(); });
      if (shared.waiting.empty()) return;
      std::vector<Fd> closing = std::move(shared.waiting);
      shared.waiting.clear();
      lock.unlock();
      closing.clear();
      lock.lock();
    }
  }

  Shared* shared_ = nullptr;
  pid_t owner_ = 0;  // the process that made shared_
};

// The syncs that SyncsDeferred leaves for later: each saved file's descriptor with the path it
// was saved at, and each folder's once; and the replaced files still to be let go of.
struct Deferred {
  std::vector<std::pair<Fd, std::string>> files, folders;
  Releaser replaced;
};
Deferred* deferred = nullptr;
// So many descriptors are held open at most; then they are synced and closed.
constexpr std::size_t kMostDeferred = 256;

// Makes every deferred file and name last: one sync of each file system that holds them,
// which waits for the disc once for all of them (a sync of each file would wait once for
// each), then each file asked for a failure of its own to reach the disc, so that the message
// can name it. The first failure's message, or "" when all were synced.
std::string SyncAll(Deferred& syncs) {
  syncs.replaced.Drain();  // the room they took is free by the time the run says it is done
  std::string folderFailed, fileFailed;
  std::vector<dev_t> synced;
  for (const auto& [fd, folder] : syncs.folders) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && std::find(synced.begin(), synced.end(), info.st_dev) != synced.end()) continue;
    synced.push_back(info.st_dev);
    if (::syncfs(fd) != 0 && folderFailed.empty())
      folderFailed = "Cannot sync the folder " + folder + ": " + std::strerror(errno);
  }
  for (const auto& [fd, path] : syncs.files)
    if (::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE) != 0 && fileFailed.empty())
      fileFailed = "Cannot write " + path + ": " + std::strerror(errno);
  syncs.files.clear();
  syncs.folders.clear();
  return fileFailed.empty() ? folderFailed : fileFailed;
}

// open() (a descriptor, or -1 with errno set) tried again where the process had none to spare,
// once the deferred syncs have let go of theirs (synced, and the replaced files freed): a run
// that defers many saves never fails for what it holds. A failure to sync them is the save's.
template <typename Open>
int OpenSparing(const Open& open) {
  const int fd = open();
  if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !deferred) return fd;
  if (const std::string failed = SyncAll(*deferred); !failed.empty()) throw Failure(failed);
  return open();
}

void WriteOrFail(int fd, const std::string& name, const std::uint8_t* data, std::size_t size) {
  if (const int error = WriteAll(fd, data, size)) Fail("write ", name, error);
}

void WriteSyncedOrFail(int fd, const std::string& name, const std::uint8_t* data, std::size_t size) {
  WriteOrFail(fd, name, data, size);
  if (!Synced(fd)) Fail("write ", name, errno);
}

// A socket is connected to rather than opened; through /proc so that any length of name will do.
int ConnectSocket(const std::string& path) {
  Fd node(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (node < 0) Fail("write ", path, errno);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail("write ", path, errno);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d", static_cast<int>(node));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    Fail("write ", path, error);
  }
  return fd;
}

// The descriptor of this process open for writing that target, reached through /proc, names
// (/dev/stdout, /dev/fd/3, /proc/self/fd/1), or -1. Written to itself, it keeps its place in
// the file as a shell opened it; a file opened afresh would start at the end, where this
// process's own later writes to the descriptor would then land over the save. One open for
// reading only is opened afresh, as before.
int OwnDescriptor(const Target& target) {
  if (!target.throughProc) return -1;
  const std::string name = NameOf(target.path);
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
  char* folder = ::realpath(FolderOf(target.path).c_str(), nullptr);
  if (!folder) return -1;
  const bool ours = std::string(folder) == "/proc/" + std::to_string(::getpid()) + "/fd";
  std::free(folder);
  const int fd = std::stoi(name);
  const int flags = ours ? ::fcntl(fd, F_GETFL) : -1;
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY ? fd : -1;
}

// Whether a save to path goes to a descriptor of this process, as "-" goes to standard output.
bool NamesOwnDescriptor(const std::string& path) {
  try {
    return path == "-" || OwnDescriptor(Resolve(path)) >= 0;
  } catch (const Failure&) {
    return false;
  }
}

// A device, FIFO or socket, or whatever a /proc descriptor link opens: no temporary, no rename.
void WriteDirectly(const Target& target, const std::uint8_t* data, std::size_t size) {
  if (const int own = OwnDescriptor(target); own >= 0) {
    // Text already printed comes first, as for "-".
    std::cout.flush();
    std::fflush(nullptr);
    const SignalHeld pipeGone(SIGPIPE);
    WriteSyncedOrFail(own, target.path, data, size);
    return;
  }
  const mode_t kind = target.info.st_mode & S_IFMT;
  int fd = -1;
  if (kind == S_IFSOCK) {
    fd = ConnectSocket(target.path);
  } else {
    // Without O_NONBLOCK a FIFO that nobody reads would hang the save for ever; it is
    // refused instead. A regular file opened through /proc is appended to, as a shell's
    // ">" or ">>" asked.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (kind == S_IFREG ? O_APPEND : 0);
    fd = ::open(target.path.c_str(), flags);
    if (fd < 0 && errno == ENXIO && kind == S_IFIFO)
      throw Failure("Cannot write " + target.path + ": no program is reading from this FIFO");
    if (fd < 0) Fail("write ", target.path, errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  Fd file(fd);
  const SignalHeld pipeGone(SIGPIPE);
  WriteSyncedOrFail(file, target.path, data, size);
}

// The temporary's name for the target `name`: short whatever name's length, and the same at
// every save of it, so that one a killed save left is found and cleared by the next.
std::string TemporaryNameFor(const std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  std::string temporary = ".vorn-";
  for (int i = 0; i < 10; ++i, hash /= 36) temporary += kLetters[hash % 36];
  return temporary + ".tmp";
}

// A named temporary is shared by every saver of its target, and a saver owns it only while
// it holds the lock of the file the name stands for and has seen, holding it, that the name
// still stands for that file. No system call makes a file and locks it in one step, so a
// file just made under the name is free for a moment: another saver may take it then for
// one that a killed save left and remove it; its maker, once it has the lock, finds the name
// gone or another's and starts again. Removing a temporary takes the same lock and the same
// look, so no saver ever removes, fills or renames a temporary that another saver owns; and
// a temporary whose lock is free once taken is nobody's: its saver died, or has not looked
// yet and will find it gone.
using Clock = std::chrono::steady_clock;
// A live saver holds the name for one save; one stopped for this long is waited for no longer.
constexpr auto kPatience = std::chrono::seconds(10);

// Takes fd's lock, waiting for it until deadline; false with errno set when it cannot
// (EWOULDBLOCK: the deadline passed).
bool LockBefore(int fd, Clock::time_point deadline) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (Clock::now() > deadline) return errno = EWOULDBLOCK, false;
    ::usleep(200);
  }
  return true;
}

// Whether name in folder still stands for the file open as fd.
bool StillNamed(int folder, const std::string& name, int fd) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open.st_ino == named.st_ino && open.st_dev == named.st_dev;
}

// Removes the temporary `name` in folder if it is nobody's. Returns 0 when the name may be
// tried again, else the reason it may not.
int ClearStaleTemporary(int folder, const std::string& name, Clock::time_point deadline) {
  Fd other(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (other < 0) return errno == ENOENT ? 0 : errno;
  if (!LockBefore(other, deadline)) return errno;
  if (StillNamed(folder, name, other) && ::unlinkat(folder, name.c_str(), 0) != 0) return errno;
  return 0;
}

// Runs place (which makes the name `name` in folder and owns it, false with errno set when it
// cannot) until it succeeds, clearing a stale temporary in the way; false with errno set
// otherwise. A name that another saver holds for kPatience raises Failure on saving target.
template <typename Place>
bool TakeName(int folder, const std::string& folderName, const std::string& name, const std::string& target,
              Place place) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  for (;;) {
    if (place(deadline)) return true;
    int error = errno;
    if (error == EEXIST) error = ClearStaleTemporary(folder, name, deadline);
    if (error == 0 && Clock::now() <= deadline) continue;
    if (error == 0 || error == EWOULDBLOCK)
      throw Failure("Cannot save " + target + ": another save has held " + folderName + "/" + name + " for " +
                    std::to_string(kPatience.count()) + " seconds");
    errno = error;
    return false;
  }
}

// The complete unnamed file fd given the name `name` in folder; false with errno set when it cannot.
bool LinkUnnamed(int fd, int folder, const std::string& name) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc, a caller allowed to search everything may name the descriptor itself.
  return errno == ENOENT && ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// A new file in folder that no other program can see yet: unnamed, or where the file system
// cannot do that, under its temporary name. Either way it is locked before it has a name.
struct Temporary {
  Fd fd;
  bool named = false;
};

Temporary CreateTemporary(int folder, const std::string& folderName, const std::string& name,
                          const std::string& target, mode_t mode) {
  Temporary temporary{Fd(OpenSparing([&] { return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }))};
  if (temporary.fd >= 0) {
    ::flock(temporary.fd, LOCK_EX);  // a file nobody can open yet: this does not wait
    return temporary;
  }
  // A file system without unnamed files says so in one of these two ways.
  if (errno == EOPNOTSUPP || errno == EISDIR) {
    temporary.named = TakeName(folder, folderName, name, target, [&](Clock::time_point deadline) {
      Fd made(OpenSparing(
          [&] { return ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode); }));
      if (made < 0 || !LockBefore(made, deadline)) return false;
      if (!StillNamed(folder, name, made)) return errno = EEXIST, false;  // taken meanwhile for a stale one
      temporary.fd = std::move(made);
      return true;
    });
  }
  if (temporary.fd < 0) Fail("create a file in ", folderName, errno);
  return temporary;
}


// The replaced file's permission bits, and its owner and group as far as the saver may give them.
// What the new file already has is not set again: a file system that stores neither (FAT)
// refuses even a change to the same value.
void KeepOwnerAndMode(int fd, const Target& target) {
  const struct stat& old = target.info;
  struct stat now {};
  if (::fstat(fd, &now) != 0) Fail("keep the permissions of ", target.path, errno);
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (::geteuid() == 0) {
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) Fail("keep the owner and group of ", target.path, errno);
    } else {
      (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);  // allowed only to a member of the group
    }
    ::fstat(fd, &now);  // fchown clears the set-user and set-group bits
  }
  if ((now.st_mode & 07777) != (old.st_mode & 07777) && ::fchmod(fd, old.st_mode & 07777) != 0)
    Fail("keep the permissions of ", target.path, errno);
}

// A regular file on its way to its target: complete under its temporary, not yet in place.
struct Prepared {
  Target target;
  std::string folderName, temporaryName;
  Fd folder;
  Temporary temporary;
  bool placed = false;
};

// Removes what a save that will not be placed left.
void Abandon(Prepared& file) {
  if (file.temporary.named) ::unlinkat(file.folder, file.temporaryName.c_str(), 0);
  file.temporary.named = false;
}

// Writes the new bytes under a temporary beside the target, synced unless that is deferred.
Prepared Prepare(const Target& target, const std::uint8_t* data, std::size_t size) {
  Prepared file;
  file.target = target;
  file.folderName = FolderOf(target.path);
  file.temporaryName = TemporaryNameFor(NameOf(target.path));
  // A file its owner made read-only is not replaced behind that back, though the folder would allow it.
  if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    Fail("write ", target.path, errno);
  file.folder = Fd(OpenSparing([&] { return ::open(file.folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (file.folder < 0) Fail("create a file in ", file.folderName, errno);
  // A file that will replace another starts private and takes the old one's permissions;
  // a new one gets the usual permissions that the umask allows.
  file.temporary =
      CreateTemporary(file.folder, file.folderName, file.temporaryName, target.path, target.exists ? 0600 : 0666);
  try {
    if (target.exists) KeepOwnerAndMode(file.temporary.fd, target);
    if (deferred)
      WriteOrFail(file.temporary.fd, target.path, data, size);
    else
      WriteSyncedOrFail(file.temporary.fd, target.path, data, size);
  } catch (const Failure&) {
    Abandon(file);
    throw;
  }
  return file;
}

// Puts the complete temporary in the target's place.
void Place(Prepared& file) {
  const Target& target = file.target;
  const std::string name = NameOf(target.path);
  try {
    if (!file.temporary.named) {
      // A new file takes its name in one step; only a file that must replace another needs a
      // name of its own for the moment before the rename.
      if (!target.exists && LinkUnnamed(file.temporary.fd, file.folder, name)) {
        file.placed = true;
        return;
      }
      if (!target.exists && errno != EEXIST) Fail("create ", target.path, errno);
      file.temporary.named =
          TakeName(file.folder, file.folderName, file.temporaryName, target.path,
                   [&](Clock::time_point) { return LinkUnnamed(file.temporary.fd, file.folder, file.temporaryName); });
      if (!file.temporary.named) Fail("replace ", target.path, errno);
    }
    // Held open, the file that the rename replaces keeps its blocks until deferred->replaced
    // lets go of it, instead of freeing them in the rename. The rename itself is the same, so
    // a crash of the system leaves the old file or the new one as before.
    Fd old;
    if (deferred && target.exists) old = Fd(::openat(file.folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (::renameat(file.folder, file.temporaryName.c_str(), file.folder, name.c_str()) != 0)
      Fail(target.exists ? "replace " : "create ", target.path, errno);
    if (old >= 0) deferred->replaced.Add(std::move(old));
  } catch (const Failure&) {
    Abandon(file);
    throw;
  }
  file.temporary.named = false;
  file.placed = true;
}

// Makes the placed files' names last: each folder synced once, or kept with the files for the
// deferred sync. The first failure's message, or "".
std::string Settle(std::vector<Prepared>& files) {
  std::string first;
  std::vector<std::string> folders;
  for (Prepared& file : files) {
    if (!file.placed) continue;
    if (deferred) {
      ::flock(file.temporary.fd, LOCK_UN);  // in place: nobody is to wait for it now
      deferred->files.emplace_back(std::move(file.temporary.fd), file.target.path);
    }
    if (std::find(folders.begin(), folders.end(), file.folderName) != folders.end()) continue;
    folders.push_back(file.folderName);
    // The new name is only as lasting as the folder that holds it.
    if (deferred) {
      const auto& pending = deferred->folders;
      if (std::none_of(pending.begin(), pending.end(), [&](const auto& folder) { return folder.second == file.folderName; }))
        deferred->folders.emplace_back(std::move(file.folder), file.folderName);
    } else if (!Synced(file.folder) && first.empty())
      first = "Cannot sync the folder " + file.folderName + ": " + std::strerror(errno);
  }
  if (deferred && deferred->files.size() >= kMostDeferred && first.empty()) first = SyncAll(*deferred);
  return first;
}

void WriteStandardOutput(const std::uint8_t* data, std::size_t size) {
  // Text already printed comes first.
  std::cout.flush();
  std::fflush(stdout);
  const SignalHeld pipeGone(SIGPIPE);
  if (const int error = WriteAll(STDOUT_FILENO, data, size)) Fail("write ", "standard output", error);
}

// "the other 3 files saved with it are in place", "1 of the other 2 files saved with it is in place"
std::string OthersPlaced(std::size_t placed, std::size_t others) {
  const std::string files = others == 1 ? " file saved with it " : " files saved with it ";
  const std::string verb = placed == 1 ? "is" : "are";
  if (placed == others) return "the other " + std::to_string(others) + files + verb + " in place";
  return std::to_string(placed) + " of the other " + std::to_string(others) + files + verb + " in place";
}

void SaveFilesNow(const std::vector<FileToSave>& files) {
  // What can fail, or take long enough to be killed in (writing, syncing), is done while
  // every old file still stands; a device, a FIFO or standard output, which cannot be written
  // aside, is written when its turn to be placed comes.
  std::vector<Target> targets(files.size());
  std::vector<Prepared> prepared;
  std::vector<std::size_t> preparedAs(files.size(), files.size());
  try {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].path == "-") continue;
      if (files[i].path.empty()) throw Failure("Cannot save a file without a name");
      targets[i] = Resolve(files[i].path);
      if (targets[i].exists && (targets[i].throughProc || !S_ISREG(targets[i].info.st_mode))) continue;
      prepared.push_back(Prepare(targets[i], files[i].data, files[i].size));
      preparedAs[i] = prepared.size() - 1;
    }
  } catch (const Failure&) {
    for (Prepared& file : prepared) Abandon(file);
    throw;
  }
  std::string failed;
  std::size_t failures = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    try {
      if (files[i].path == "-")
        WriteStandardOutput(files[i].data, files[i].size);
      else if (preparedAs[i] == files.size())
        WriteDirectly(targets[i], files[i].data, files[i].size);
      else
        Place(prepared[preparedAs[i]]);
    } catch (const Failure& failure) {
      if (failures++ == 0) failed = failure.what();
    }
  }
  const std::string unsynced = Settle(prepared);
  if (failures > 0 && files.size() > 1)
    throw Failure(failed + "; " + OthersPlaced(files.size() - failures, files.size() - 1));
  if (failures > 0) throw Failure(failed);
  if (!unsynced.empty()) throw Failure(unsynced);
}

// The folder that a file at path is in, once the links are followed as a save follows them;
// false where that cannot be told.
bool FolderOfFile(const std::string& path, std::pair<dev_t, ino_t>& folder) {
  try {
    const Target target = Resolve(path);
    struct stat info {};
    if (target.throughProc || ::stat(FolderOf(target.path).c_str(), &info) != 0) return false;
    folder = {info.st_dev, info.st_ino};
    return true;
  } catch (const Failure&) {
    return false;
  }
}

// The saves that SavesInTurn has asked for and not yet made, and the thread that makes them.
// The first in the line is the one being made; it leaves the line once made.
struct Turns : Worker {
  struct Save {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<FileToSave> files;  // their bytes in `bytes`
    std::vector<std::pair<dev_t, ino_t>> folders;
    bool foldersKnown = true;
    std::uint64_t number = 0;
  };
  std::condition_variable done;  // a save made
  std::deque<Save> line;
  std::uint64_t asked = 0;
  std::uint64_t failedAt = 0;  // the number of the save that failed, 0 for none
  std::string failure;
  pid_t owner = 0;
};
Turns* turns = nullptr;
// So many saves wait at most; a save beyond them waits for room.
constexpr std::size_t kMostInTurn = 64;

// The turns of this process, or null: none, or a child made by fork, whose saves are made at once.
Turns* OurTurns() { return turns && turns->owner == ::getpid() ? turns : nullptr; }

void MakeTurns(Turns& turns) {
  std::unique_lock<std::mutex> lock(turns.mutex);
  for (;;) {
    turns.wake.wait(lock, [&turns] { return turns.stopping || !turns.line.empty(); });
    if (turns.line.empty()) return;
    const Turns::Save& save = turns.line.front();  // stays where it is while the line grows
    if (turns.failedAt == 0) {
      lock.unlock();
      std::string failure;
      bool failed = false;
      try {
        SaveFilesNow(save.files);
      } catch (const std::exception& error) {
        failure = error.what();
        failed = true;
      }
      lock.lock();
      if (failed) turns.failedAt = save.number, turns.failure = failure;
    }
    turns.line.pop_front();
    turns.done.notify_all();
  }
}

// Returns once the line is empty.
void WaitForTurns(Turns& turns) {
  std::unique_lock<std::mutex> lock(turns.mutex);
  turns.done.wait(lock, [&turns] { return turns.line.empty(); });
}

// A fork waits for the saves in line, so that the child finds no save half made, nor the
// line's lock held; the child leaves the line to the parent and makes its own saves at once.
Turns* heldForFork = nullptr;
void BeforeFork() {
  if (Turns* ours = OurTurns()) {
    std::unique_lock<std::mutex> lock(ours->mutex);
    ours->done.wait(lock, [ours] { return ours->line.empty(); });
    lock.release();  // until the fork is made
    heldForFork = ours;
  }
}
void AfterFork() {
  if (Turns* held = std::exchange(heldForFork, nullptr)) held->mutex.unlock();
}

}  // namespace

void SaveFiles(const std::vector<FileToSave>& files) {
  Turns* ours = OurTurns();
  if (!ours) return SaveFilesNow(files);
  Turns::Save save;
  for (const FileToSave& file : files) save.bytes.emplace_back(file.data, file.data + file.size);
  for (std::size_t i = 0; i < files.size(); ++i) {
    save.files.push_back({files[i].path, save.bytes[i].data(), save.bytes[i].size()});
    std::pair<dev_t, ino_t> folder;
    if (files[i].path != "-" && FolderOfFile(files[i].path, folder))
      save.folders.push_back(folder);
    else
      save.foldersKnown = false;
  }
  // Standard output, or another descriptor of this process, written as printed text is.
  const bool toOutput =
      std::any_of(files.begin(), files.end(), [](const FileToSave& file) { return NamesOwnDescriptor(file.path); });
  std::unique_lock<std::mutex> lock(ours->mutex);
  save.number = ++ours->asked;
  const bool started = ours->Started([ours] { MakeTurns(*ours); });
  // Written here, as printed text is, after the saves asked for before it.
  if (toOutput || !started) {
    ours->done.wait(lock, [ours] { return ours->line.empty(); });
    if (ours->failedAt != 0) return;  // not made, as a save after a failed one
    lock.unlock();
    return SaveFilesNow(files);
  }
  if (ours->failedAt != 0) return;
  ours->done.wait(lock, [ours] { return ours->line.size() < kMostInTurn; });
  ours->line.push_back(std::move(save));
  lock.unlock();
  ours->wake.notify_one();
}

SavesInTurn::SavesInTurn() {
  static const int registered = pthread_atfork(BeforeFork, AfterFork, AfterFork);
  (void)registered;
  turns = new Turns;
  turns->owner = ::getpid();
}

SavesInTurn::~SavesInTurn() {
  Turns* ours = OurTurns();
  if (!ours) return;  // the parent's, in a child: its thread is not here to join
  ours->Stop();
  delete std::exchange(turns, nullptr);
}

std::uint64_t SavesInTurn::Asked() const {
  Turns* ours = OurTurns();
  if (!ours) return 0;
  const std::lock_guard<std::mutex> lock(ours->mutex);
  return ours->asked;
}

void SavesInTurn::Wait() {
  Turns* ours = OurTurns();
  if (!ours) return;
  std::unique_lock<std::mutex> lock(ours->mutex);
  ours->done.wait(lock, [ours] { return ours->line.empty(); });
  if (ours->failedAt == 0) return;
  const std::uint64_t number = std::exchange(ours->failedAt, 0);
  throw SaveInTurnFailed(ours->failure, number);
}

bool SavesInTurn::Failed() const {
  Turns* ours = OurTurns();
  if (!ours) return false;
  const std::lock_guard<std::mutex> lock(ours->mutex);
  return ours->failedAt != 0;
}

bool SavesInTurn::MayChange(const std::string& path) const {
  Turns* ours = OurTurns();
  if (!ours) return false;
  {
    const std::lock_guard<std::mutex> lock(ours->mutex);
    if (ours->line.empty()) return false;
  }
  std::pair<dev_t, ino_t> folder;
  const bool known = FolderOfFile(path, folder);
  const std::lock_guard<std::mutex> lock(ours->mutex);
  for (const Turns::Save& save : ours->line)
    if (!known || !save.foldersKnown || std::find(save.folders.begin(), save.folders.end(), folder) != save.folders.end())
      return true;
  return false;
}

void CatchFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &action, nullptr);
}

void SaveFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  SaveFiles({{path, data, size}});
}

SyncsDeferred::SyncsDeferred() { deferred = new Deferred; }

SyncsDeferred::~SyncsDeferred() {
  if (Turns* ours = OurTurns()) WaitForTurns(*ours);
  SyncAll(*deferred);
  delete std::exchange(deferred, nullptr);
}

void SyncsDeferred::Finish() {
  if (Turns* ours = OurTurns()) WaitForTurns(*ours);  // every save asked for is made first
  if (const std::string failed = SyncAll(*deferred); !failed.empty()) throw Failure(failed);
}
