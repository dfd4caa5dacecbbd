#include "SafeSave.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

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
  explicit Fd(int fd = -1) : fd_(fd) {}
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
  int fd_;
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

// A reader that has gone away raises SIGPIPE, which would end the program; it is held back
// while writing so that the write fails with EPIPE and is reported instead.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeSignalHeld() {
    const timespec now{};
    if (!wasPending_)
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {}
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  sigset_t pipe_, before_;
  bool wasPending_ = false;
};

// Every byte or the reason why not (0 when all were written).
int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  PipeSignalHeld held;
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

void WriteSyncedOrFail(int fd, const std::string& name, const std::uint8_t* data, std::size_t size) {
  if (const int error = WriteAll(fd, data, size)) Fail("write ", name, error);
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

// A device, FIFO or socket, or whatever a /proc descriptor link opens: no temporary, no rename.
void WriteDirectly(const Target& target, const std::uint8_t* data, std::size_t size) {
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

// A saver holds its temporary locked until the temporary is renamed, so a temporary whose
// lock is free while its name still stands was left by a save that died: it is removed.
// Returns 0 when the name may be tried again, else the reason it may not.
int ClearStaleTemporary(int folder, const std::string& name) {
  Fd other(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (other < 0) return errno == ENOENT ? 0 : errno;
  // A live saver renames within microseconds; one stopped for seconds is waited for no longer.
  for (int waited = 0; ::flock(other, LOCK_EX | LOCK_NB) != 0; ++waited) {
    if (errno != EWOULDBLOCK || waited == 2000) return errno == EWOULDBLOCK ? EEXIST : errno;
    ::usleep(1000);
  }
  struct stat locked {
  }, named{};
  if (::fstat(other, &locked) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      locked.st_ino == named.st_ino && locked.st_dev == named.st_dev && ::unlinkat(folder, name.c_str(), 0) != 0)
    return errno;
  return 0;
}

// Runs place (which makes the name `name` in folder, false with errno set when it cannot)
// until it succeeds, clearing a stale temporary in the way; false with errno set otherwise.
template <typename Place>
bool TakeName(int folder, const std::string& name, Place place) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (place()) return true;
    if (errno != EEXIST) return false;
    if (const int error = ClearStaleTemporary(folder, name)) return errno = error, false;
  }
  return errno = EEXIST, false;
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
// cannot do that, under its temporary name.
struct Temporary {
  Fd fd;
  bool named = false;
};

Temporary CreateTemporary(int folder, const std::string& folderName, const std::string& name, mode_t mode) {
  Temporary temporary{Fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode))};
  // A file system without unnamed files says so in one of these two ways.
  if (temporary.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    temporary.named = TakeName(folder, name, [&] {
      temporary.fd = Fd(::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode));
      return temporary.fd >= 0;
    });
  }
  if (temporary.fd < 0) Fail("create a file in ", folderName, errno);
  ::flock(temporary.fd, LOCK_EX);  // a new file's lock is free: this does not wait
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

// Writes the temporary and puts it in the target's place.
void FillAndPlace(Temporary& temporary, int folder, const std::string& temporaryName, const Target& target,
                  const std::uint8_t* data, std::size_t size) {
  const std::string name = NameOf(target.path);
  if (target.exists) KeepOwnerAndMode(temporary.fd, target);
  WriteSyncedOrFail(temporary.fd, target.path, data, size);
  if (!temporary.named) {
    // A new file takes its name in one step; only a file that must replace another needs a
    // name of its own for the moment before the rename.
    if (!target.exists && LinkUnnamed(temporary.fd, folder, name)) return;
    if (!target.exists && errno != EEXIST) Fail("create ", target.path, errno);
    temporary.named = TakeName(folder, temporaryName, [&] { return LinkUnnamed(temporary.fd, folder, temporaryName); });
    if (!temporary.named) Fail("replace ", target.path, errno);
  }
  if (::renameat(folder, temporaryName.c_str(), folder, name.c_str()) != 0)
    Fail(target.exists ? "replace " : "create ", target.path, errno);
  temporary.named = false;
}

void Replace(const Target& target, const std::uint8_t* data, std::size_t size) {
  const std::string folderName = FolderOf(target.path);
  const std::string temporaryName = TemporaryNameFor(NameOf(target.path));
  // A file its owner made read-only is not replaced behind that back, though the folder would allow it.
  if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    Fail("write ", target.path, errno);
  Fd folder(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder < 0) Fail("create a file in ", folderName, errno);
  // A file that will replace another starts private and takes the old one's permissions;
  // a new one gets the usual permissions that the umask allows.
  Temporary temporary = CreateTemporary(folder, folderName, temporaryName, target.exists ? 0600 : 0666);
  try {
    FillAndPlace(temporary, folder, temporaryName, target, data, size);
  } catch (const Failure&) {
    if (temporary.named) ::unlinkat(folder, temporaryName.c_str(), 0);
    throw;
  }
  // The new name is only as lasting as the folder that holds it.
  if (!Synced(folder)) Fail("sync the folder ", folderName, errno);
}

}  // namespace

void SaveFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  if (path == "-") {
    // Text already printed comes first.
    std::cout.flush();
    std::fflush(stdout);
    if (const int error = WriteAll(STDOUT_FILENO, data, size)) Fail("write ", "standard output", error);
    return;
  }
  if (path.empty()) throw Failure("Cannot save a file without a name");
  const Target target = Resolve(path);
  if (target.exists && (target.throughProc || !S_ISREG(target.info.st_mode)))
    WriteDirectly(target, data, size);
  else
    Replace(target, data, size);
}
