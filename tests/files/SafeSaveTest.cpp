// Saving: links followed, devices and FIFOs written in place, permissions kept, long names,
// precise refusals (also as root, through a second user or a small mount of our own), and
// a loop of kill -9 during saves that must never leave a temporary or a broken file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "Failure.h"
#include "FileFixtures.h"
#include "SafeSave.h"
#include "Sanitized.h"
#include "SystemCalls.h"

namespace {

const Bytes kOld(2048, 0x55);
const Bytes kNew = [] {
  Bytes bytes(2048);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}();

// The message SaveFile raised, or "" when it saved.
std::string SaveMessage(const std::string& path, const Bytes& bytes = kNew) {
  try {
    SaveFile(path, bytes.data(), bytes.size());
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

struct stat StatOf(const std::string& path, bool follow = true) {
  struct stat info {};
  EXPECT_EQ(follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(SafeSave, LinksAreFollowedAndStay) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "real");
  const struct {
    const char* link;
    const char* pointsTo;
    const char* target;
    bool targetExists;
  } cases[] = {
      {"absolute.raw", "", "real/a.raw", true},  // "" : the absolute path of target
      {"relative.raw", "real/b.raw", "real/b.raw", true},
      {"real/up.raw", "../c.raw", "c.raw", true},
      {"chain.raw", "relative2.raw", "real/d.raw", true},  // chain.raw -> relative2.raw -> real/d.raw
      {"dangling.raw", "real/new.raw", "real/new.raw", false},
  };
  std::filesystem::create_symlink("real/d.raw", folder / "relative2.raw");
  for (const auto& c : cases) {
    if (c.targetExists) WriteBytes(folder / c.target, kOld);
    const std::string to = *c.pointsTo ? std::string(c.pointsTo) : folder / c.target;
    std::filesystem::create_symlink(to, folder / c.link);
    EXPECT_EQ(SaveMessage(folder / c.link), "") << c.link;
    EXPECT_TRUE(S_ISLNK(StatOf(folder / c.link, false).st_mode)) << c.link;
    EXPECT_EQ(ReadBytes(folder / c.target), kNew) << c.link;
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"absolute.raw", "c.raw", "chain.raw", "dangling.raw", "real",
                                                      "relative.raw", "relative2.raw"}));
  std::filesystem::create_symlink("loop.raw", folder / "loop.raw");
  EXPECT_EQ(SaveMessage(folder / "loop.raw"),
            "Cannot follow the links from " + folder / "loop.raw" + ": Too many levels of symbolic links");
}

// A node like /dev/null or /dev/full of the test's own, so that a save that wrongly replaces
// it harms nothing; without the right to make one, the system's own (which it then cannot replace).
std::string DeviceNode(const ScratchFolder& folder, const char* name, unsigned minor) {
  const std::string own = folder / name;
  if (mknod(own.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) {
    const int fd = open(own.c_str(), O_WRONLY);  // a folder on a nodev mount makes it useless
    if (fd >= 0) return close(fd), own;
    unlink(own.c_str());
  }
  return geteuid() == 0 ? "" : std::string("/dev/") + name;
}

TEST(SafeSave, DevicesAreWrittenInPlace) {
  ScratchFolder folder;
  const std::string null = DeviceNode(folder, "null", 3), full = DeviceNode(folder, "full", 7);
  if (null.empty() || full.empty()) GTEST_SKIP() << "cannot make a device node the test may write";
  EXPECT_EQ(SaveMessage(null), "");
  EXPECT_TRUE(S_ISCHR(StatOf(null).st_mode));
  EXPECT_EQ(SaveMessage(full), "Cannot write " + full + ": No space left on device");
  EXPECT_TRUE(S_ISCHR(StatOf(full).st_mode));
  std::filesystem::create_symlink(null, folder / "to-null.raw");
  EXPECT_EQ(SaveMessage(folder / "to-null.raw"), "");
  EXPECT_TRUE(S_ISCHR(StatOf(null).st_mode));
}

TEST(SafeSave, FifoIsWrittenInPlaceAndOneWithoutReaderIsRefusedAtOnce) {
  ScratchFolder folder;
  const std::string fifo = folder / "pipe.raw";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(SaveMessage(fifo), "Cannot write " + fifo + ": no program is reading from this FIFO");

  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(SaveMessage(fifo), "");
  Bytes got(4096);
  got.resize(static_cast<std::size_t>(std::max<ssize_t>(0, read(reader, got.data(), got.size()))));
  EXPECT_EQ(got, kNew);
  close(reader);
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"pipe.raw"});
}

// A reader that leaves while a save is still writing to its FIFO: the save says so, and the
// program lives on.
TEST(SafeSave, FifoWhoseReaderLeavesMidwayIsReported) {
  ScratchFolder folder;
  const std::string fifo = folder / "pipe.raw";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Leaves once the first byte has come, with the rest of the save still to go (until the
  // save opens the FIFO, a read finds no writer and returns 0).
  std::thread leaving([reader] {
    char first;
    while (read(reader, &first, 1) != 1) std::this_thread::sleep_for(std::chrono::microseconds(100));
    close(reader);
  });
  const std::string said = InChild([&] {
    close(reader);  // the child's copy
    return SaveMessage(fifo, Bytes(4 << 20, 1));
  });
  leaving.join();
  EXPECT_EQ(said, "Cannot write " + fifo + ": Broken pipe");
}

TEST(SafeSave, SocketGetsTheBytes) {
  ScratchFolder folder;
  const std::string path = folder / "socket.raw";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);  // no connection: no wait
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  EXPECT_EQ(SaveMessage(path), "");
  const int connection = accept(listener, nullptr, nullptr);
  Bytes got(4096);
  got.resize(static_cast<std::size_t>(std::max<ssize_t>(0, recv(connection, got.data(), got.size(), 0))));
  EXPECT_EQ(got, kNew);
  EXPECT_TRUE(S_ISSOCK(StatOf(path).st_mode));
  close(connection);
  close(listener);
}

TEST(SafeSave, ReplacedFileKeepsItsPermissionsAndOwner) {
  ScratchFolder folder;
  const mode_t umaskBefore = umask(022);
  const struct {
    const char* name;
    mode_t mode;  // 0: no file before
    mode_t after;
  } cases[] = {
      {"private.raw", 0600, 0600},
      {"group.raw", 0640, 0640},
      {"odd.raw", 0604, 0604},
      {"new.raw", 0, 0644},
  };
  for (const auto& c : cases) {
    const std::string path = folder / c.name;
    if (c.mode) {
      WriteBytes(path, kOld);
      chmod(path.c_str(), c.mode);
    }
    EXPECT_EQ(SaveMessage(path), "") << c.name;
    EXPECT_EQ(StatOf(path).st_mode & 07777, c.after) << c.name;
    EXPECT_EQ(ReadBytes(path), kNew) << c.name;
  }
  umask(umaskBefore);
  if (geteuid() != 0) GTEST_SKIP() << "owner and group are kept only by a saver running as root";
  const std::string owned = folder / "owned.raw";
  WriteBytes(owned, kOld);
  ASSERT_EQ(chown(owned.c_str(), 65534, 65533), 0);
  EXPECT_EQ(SaveMessage(owned), "");
  EXPECT_EQ(StatOf(owned).st_uid, 65534u);
  EXPECT_EQ(StatOf(owned).st_gid, 65533u);
}

TEST(SafeSave, NameOf250BytesSavesAndReplaces) {
  ScratchFolder folder;
  const std::string path = folder / (std::string(246, 'n') + ".raw");
  EXPECT_EQ(SaveMessage(path, kOld), "");
  EXPECT_EQ(SaveMessage(path), "");
  EXPECT_EQ(ReadBytes(path), kNew);
  EXPECT_EQ(folder.Names().size(), 1u);
}

TEST(SafeSave, RefusalsNameTheStepTheFileAndTheReason) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder / "folder.raw/inside");
  const struct {
    std::string path, message;
  } cases[] = {
      {"", "Cannot save a file without a name"},
      {folder / "nowhere/chars.raw", "Cannot create a file in " + folder / "nowhere" + ": No such file or directory"},
      {folder / "folder.raw", "Cannot write " + folder / "folder.raw" + ": Is a directory"},
      {folder / "folder.raw/inside/" + std::string(256, 'n'),
       "Cannot write " + folder / "folder.raw/inside/" + std::string(256, 'n') + ": File name too long"},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveMessage(c.path), c.message);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"folder.raw"});
}

// Root may write into any folder and file, so they are refused to a second user instead.
TEST(SafeSave, FolderOrFileThatMayNotBeWrittenIsNamed) {
  ScratchFolder folder;
  chmod(folder.path().c_str(), 0755);
  const struct {
    const char* folder;
    mode_t folderMode, fileMode;
    std::string message;
  } cases[] = {
      {"locked", 0555, 0666, "Cannot create a file in " + folder / "locked" + ": Permission denied"},
      {"open", 0777, 0444, "Cannot write " + folder / "open/chars.raw" + ": Permission denied"},
  };
  for (const auto& c : cases) {
    const std::string path = folder / c.folder + "/chars.raw";
    std::filesystem::create_directory(folder / c.folder);
    WriteBytes(path, kOld);
    chmod(path.c_str(), c.fileMode);
    chmod((folder / c.folder).c_str(), c.folderMode);
    const std::string said = InChild([&] {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("skip: no second user");
      return SaveMessage(path);
    });
    chmod((folder / c.folder).c_str(), 0755);
    SKIP_IF_SAID(said);
    EXPECT_EQ(said, c.message);
    EXPECT_EQ(ReadBytes(path), kOld) << c.folder;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / c.folder), {}), 1) << c.folder;
  }
}

// A small tmpfs of the test's own refuses the save as a read-only or full disc would, even to root;
// the old file stays and no temporary is left.
TEST(SafeSave, ReadOnlyOrFullFileSystemIsNamed) {
  ScratchFolder folder;
  const std::string mounted = folder / "m";
  const struct {
    bool readOnly;
    std::size_t size;
    std::string message;
  } cases[] = {
      {true, 2048, "Cannot create a file in " + mounted + ": Read-only file system"},
      {false, 256 * 1024, "Cannot write " + mounted + "/chars.raw: No space left on device"},
  };
  for (const auto& c : cases) {
    const std::string said = InChild([&] {
      if (const std::string failed = MountSmallTmpfs(mounted, "size=64k"); !failed.empty()) return failed;
      WriteBytes(mounted + "/chars.raw", kOld);
      if (c.readOnly && mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return std::string("skip: cannot make the tmpfs read-only");
      std::string said = SaveMessage(mounted + "/chars.raw", Bytes(c.size, 0xAA)) + " |";
      for (const auto& entry : std::filesystem::directory_iterator(mounted))
        said += " " + entry.path().filename().string();
      return said + (ReadBytes(mounted + "/chars.raw") == kOld ? "" : " (and the old file is gone)");
    });
    SKIP_IF_SAID(said);
    EXPECT_EQ(said, c.message + " | chars.raw");
  }
}

// A file size limit (ulimit -f) below the save's size refuses it as a full disc would, with
// SIGXFSZ caught as the programs catch it (left as it starts, it ends the process): the saver
// lives on to say so, whether the bytes go to a temporary, to standard output or to it named
// through /proc, and the old file stays.
TEST(SafeSave, FileSizeLimitIsNamedAndTheSaverLives) {
  ScratchFolder folder;
  const std::string out = folder / "out.txt";
  std::filesystem::create_symlink("/proc/self/fd/1", folder / "stdout");
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {folder / "chars.raw", "Cannot write " + folder / "chars.raw" + ": File too large"},
      {"-", "Cannot write standard output: File too large"},
      {folder / "stdout", "Cannot write /proc/self/fd/1: File too large"},
  };
  for (const auto& c : cases) {
    WriteBytes(folder / "chars.raw", kOld);
    WriteBytes(out, {});
    const std::string said = InChild([&] {
      const int fd = open(out.c_str(), O_WRONLY | O_APPEND);
      dup2(fd, STDOUT_FILENO);
      CatchFileSizeSignal();  // as the programs do first thing
      const rlimit limit{1000, 1000};
      setrlimit(RLIMIT_FSIZE, &limit);
      return SaveMessage(c.name);
    });
    EXPECT_EQ(said, c.message) << c.name;
    EXPECT_EQ(ReadBytes(folder / "chars.raw"), kOld) << c.name;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"chars.raw", "out.txt", "stdout"})) << c.name;
  }
}

// Standard output, given as "-" or through a link into /proc such as /dev/stdout, is written
// where it points: after what is already there, never replaced.
TEST(SafeSave, StandardOutputIsWrittenWhereItPoints) {
  ScratchFolder folder;
  const std::string out = folder / "out.txt";
  std::filesystem::create_symlink("/proc/self/fd/1", folder / "stdout");
  for (const std::string& name : {std::string("-"), folder / "stdout"}) {
    WriteBytes(out, {'h', 'i', '\n'});
    const std::string said = InChild([&] {
      const int fd = open(out.c_str(), O_WRONLY | O_APPEND);
      dup2(fd, STDOUT_FILENO);
      return SaveMessage(name);
    });
    EXPECT_EQ(said, "") << name;
    Bytes expected = {'h', 'i', '\n'};
    expected.insert(expected.end(), kNew.begin(), kNew.end());
    EXPECT_EQ(ReadBytes(out), expected) << name;
    EXPECT_TRUE(S_ISLNK(StatOf(folder / "stdout", false).st_mode));
  }
  const std::string said = InChild([&] {
    int ends[2];
    if (pipe(ends) != 0) return std::string("skip: no pipe");
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    return SaveMessage("-");
  });
  EXPECT_EQ(said, "Cannot write standard output: Broken pipe");
}

// The program's own output named through /proc (/dev/stdout, /dev/fd/1) is written as "-"
// is: after the text printed before the save and before the text printed after it, at the
// output's own place in a file a shell opened with ">" (which a file opened afresh would not
// keep: the later text would be written over the save), and so in turn as at once.
TEST(SafeSave, OwnOutputThroughProcComesBetweenTheTextPrintedAroundIt) {
  ScratchFolder folder;
  const std::string out = folder / "out.txt";
  std::filesystem::create_symlink("/proc/self/fd/1", folder / "stdout");
  const Bytes old = {'o', 'l', 'd', '\n'};
  const Bytes printed = {'t', 'e', 'x', 't', '\n'};
  const Bytes more = {'m', 'o', 'r', 'e', '\n'};
  const struct {
    const char* output;  // the shell's ">", its ">>" onto an old file, or a pipe
    bool inTurn;
  } cases[] = {{">", false}, {">>", false}, {"|", false}, {">", true}, {"|", true}};
  for (const auto& c : cases) {
    for (const std::string& name : {folder / "stdout", std::string("/dev/fd/1")}) {
      SCOPED_TRACE(std::string(c.output) + (c.inTurn ? " in turn " : " ") + name);
      WriteBytes(out, old);
      int ends[2] = {-1, -1};
      if (std::string(c.output) == "|") {
        ASSERT_EQ(pipe(ends), 0);
      }
      const std::string said = InChild([&] {
        int fd = ends[1];
        if (fd < 0) fd = open(out.c_str(), O_WRONLY | (std::string(c.output) == ">" ? O_TRUNC : O_APPEND));
        dup2(fd, STDOUT_FILENO);
        std::fwrite(printed.data(), 1, printed.size(), stdout);  // held in stdout's buffer
        std::string said;
        {
          SyncsDeferred syncs;
          std::optional<SavesInTurn> saves;
          if (c.inTurn) saves.emplace();
          said = SaveMessage(name);
          if (saves) saves->Wait();
          syncs.Finish();
        }
        std::fwrite(more.data(), 1, more.size(), stdout);
        std::fflush(stdout);
        return said;
      });
      EXPECT_EQ(said, "");
      Bytes expected = std::string(c.output) == ">>" ? old : Bytes{};
      for (const Bytes* part : {&printed, &kNew, &more}) expected.insert(expected.end(), part->begin(), part->end());
      if (ends[1] >= 0) {
        close(ends[1]);
        Bytes got;
        std::uint8_t chunk[4096];
        for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) got.insert(got.end(), chunk, chunk + n);
        close(ends[0]);
        EXPECT_EQ(got, expected);
      } else {
        EXPECT_EQ(ReadBytes(out), expected);
      }
    }
  }
}

// A save killed at each step in turn, with unnamed temporaries and without: the old file
// stays whole, and a named temporary left behind is cleared by the next save. An unnamed
// one has a name only between naming it and renaming it.
TEST(SafeSave, SaveKilledAtEachStepLeavesTheOldFile) {
#ifdef SYS_rename
  const std::vector<int> renames = {SYS_rename, SYS_renameat, SYS_renameat2};
#else
  const std::vector<int> renames = {SYS_renameat, SYS_renameat2};
#endif
  const struct {
    const char* step;
    std::vector<int> kills;
    bool unnamedFiles;
    std::size_t namesLeft;
  } cases[] = {
      {"write", {SYS_write}, true, 1}, {"sync", {SYS_fsync}, true, 1},   {"naming", {SYS_linkat}, true, 1},
      {"rename", renames, true, 2},    {"write", {SYS_write}, false, 2}, {"sync", {SYS_fsync}, false, 2},
      {"rename", renames, false, 2},   {"none", {}, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.unnamedFiles ? ", unnamed" : ", named"));
    ScratchFolder folder;
    const std::string path = folder / "chars.raw";
    WriteBytes(path, kOld);
    chmod(path.c_str(), 0640);
    const std::string said = InChild([&] {
      if (!Install({c.kills, c.unnamedFiles})) return std::string("skip: no system call filter");
      return "saved: " + SaveMessage(path);
    });
    SKIP_IF_SAID(said);
    EXPECT_EQ(said, c.kills.empty() ? "saved: " : "child died");
    EXPECT_EQ(ReadBytes(path), c.kills.empty() ? kNew : kOld);
    EXPECT_EQ(folder.Names().size(), c.namesLeft);
    EXPECT_EQ(SaveMessage(path), "");
    EXPECT_EQ(ReadBytes(path), kNew);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"chars.raw"});
  }
}

// After the rename the folder is synced, or the new name may not outlast a crash: a folder
// that cannot be synced is reported. The folder is the first descriptor a save opens.
TEST(SafeSave, FolderIsSyncedAfterTheRename) {
  ScratchFolder folder;
  const std::string path = folder / "chars.raw";
  WriteBytes(path, kOld);
  const std::string said = InChild([&] {
    const int next = dup(0);  // the lowest free descriptor, which the save's open takes next
    close(next);
    if (!Install({{}, true, next})) return std::string("skip: no system call filter");
    return SaveMessage(path);
  });
  SKIP_IF_SAID(said);
  EXPECT_EQ(said, "Cannot sync the folder " + folder.path().string() + ": Input/output error");
  EXPECT_EQ(ReadBytes(path), kNew);
}

// With the syncs deferred each save is in place at once and whole, and nothing waits for the
// disc until Finish, which syncs the file system once; one that fails then is reported.
TEST(SafeSave, DeferredSyncsWaitForTheDiscOnceAtTheEnd) {
  ScratchFolder folder;
  WriteBytes(folder / "old.raw", kOld);
  const TracedRun run = TraceChild(
      [&] {
        SyncsDeferred syncs;
        std::string said = SaveMessage(folder / "old.raw");
        said += SaveMessage(folder / "new.raw");
        said += SaveMessage(folder / "new.raw", kOld);
        if (ReadBytes(folder / "old.raw") != kNew || ReadBytes(folder / "new.raw") != kOld) said += "not in place";
        syscall(SYS_getppid);  // the saves end here
        syncs.Finish();
        return said;
      },
      0);
  if (!run.traced) GTEST_SKIP() << "no tracing of system calls here";
  EXPECT_EQ(run.said, "");
  const auto end = std::find(run.calls.begin(), run.calls.end(), SYS_getppid);
  ASSERT_NE(end, run.calls.end());
  for (const long sync : {SYS_fsync, SYS_fdatasync, SYS_syncfs})
    EXPECT_EQ(std::count(run.calls.begin(), end, sync), 0) << "system call " << sync << " before the end";
  EXPECT_EQ(std::count(end, run.calls.end(), SYS_syncfs), 1);
  EXPECT_EQ(std::count(end, run.calls.end(), SYS_fsync), 0);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"new.raw", "old.raw"}));

  const std::string said = InChild([&] {
    if (!Install({{}, true, -1, true})) return std::string("skip: no system call filter");
    SyncsDeferred syncs;
    std::string said = SaveMessage(folder / "old.raw", kOld) + " |";
    try {
      syncs.Finish();
    } catch (const Failure& failure) {
      said += std::string(" ") + failure.what();
    }
    return said;
  });
  SKIP_IF_SAID(said);
  EXPECT_EQ(said, " | Cannot sync the folder " + folder.path().string() + ": Input/output error");
  EXPECT_EQ(ReadBytes(folder / "old.raw"), kOld);
}

// Descriptors of this process open on files that have lost their last name (that was `name`,
// when given).
int OpenNamelessFiles(const std::string& name = "") {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    count += std::filesystem::read_symlink(entry.path(), error).string().ends_with(name + " (deleted)");
  }
  return count;
}

bool ThreadStarts() {
  try {
    std::thread([] {}).join();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// With the syncs deferred, the files that saves replace are let go of by the time Finish
// returns, none kept open (their room on the disc held) past it, whether or not the process
// may start a thread for that; and each save is in place at once with no temporary left.
TEST(SafeSave, DeferredSavesLetGoOfTheFilesTheyReplaceByTheEnd) {
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "threads allowed" : "no new thread");
    ScratchFolder folder;
    std::vector<std::string> names;
    for (int k = 0; k < 40; ++k) {
      names.push_back("file" + std::to_string(100 + k));
      WriteBytes(folder / names.back(), kOld);
    }
    const std::string said = InChild([&] {
      SystemCallFilter noThreads;
      noThreads.threads = false;
      if (!threads && !Install(noThreads)) return std::string("skip: no system call filter");
      if (!threads && ThreadStarts()) return std::string("a thread started through the filter");
      SyncsDeferred syncs;
      std::string said;
      for (const std::string& name : names) {
        said += SaveMessage(folder / name);
        if (ReadBytes(folder / name) != kNew) said += name + " not in place; ";
      }
      syncs.Finish();
      return said + std::to_string(OpenNamelessFiles()) + " held";
    });
    SKIP_IF_SAID(said);
    EXPECT_EQ(said, "0 held");
    EXPECT_EQ(folder.Names(), names);
  }
}

// With the syncs deferred, the descriptors held for them never make a save fail: a process
// allowed 12 descriptors beyond those it has saves 40 files, 20 new and 20 replacing others,
// every one in place, and Finish has nothing to report.
TEST(SafeSave, DeferredSavesGoOnWhereDescriptorsRunOut) {
#ifdef VORN_ASAN
  GTEST_SKIP() << "the sanitizers' checks need descriptors of their own";
#endif
  ScratchFolder folder;
  std::vector<std::string> names;
  for (int k = 0; k < 40; ++k) {
    names.push_back("file" + std::to_string(100 + k));
    if (k % 2 == 1) WriteBytes(folder / names.back(), kOld);
  }
  const std::string said = InChild([&] {
    // New descriptors take the lowest free numbers: the limit lies above the 12th free one.
    int limit = 0;
    for (int free = 0; free < 12; ++limit) free += fcntl(limit, F_GETFD) < 0;
    const rlimit few{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) return std::string("skip: cannot limit the descriptors");
    SyncsDeferred syncs;
    std::string said;
    int failed = 0;
    for (const std::string& name : names)
      if (const std::string message = SaveMessage(folder / name); !message.empty() && failed++ == 0) said = message;
    if (failed > 0) said += " (" + std::to_string(failed) + " saves failed); ";
    try {
      syncs.Finish();
    } catch (const Failure& failure) {
      said += failure.what();
    }
    return said;
  });
  SKIP_IF_SAID(said);
  EXPECT_EQ(said, "");
  const auto missed = [&](const std::string& name) { return ReadBytes(folder / name) != kNew; };
  EXPECT_EQ(std::count_if(names.begin(), names.end(), missed), 0);
}

// A child forked while the thread that lets go of replaced files runs has no such thread: its
// own deferred saves still finish (within a watchdog's 10 seconds), in place, and the file its
// save replaced is let go of by the time Finish returns, as in the parent; the parent's later
// saves go on as before.
TEST(SafeSave, DeferredSavesFinishInAChildForkedWhileTheirThreadRuns) {
#ifdef VORN_ASAN
  GTEST_SKIP() << "the sanitizers' allocator may be held by the other thread at the fork";
#endif
  ScratchFolder folder;
  for (const char* name : {"parent.raw", "child.raw", "later.raw"}) WriteBytes(folder / name, kOld);
  const std::string said = InChild([&] {
    SyncsDeferred syncs;
    std::string said = SaveMessage(folder / "parent.raw");  // starts the thread, which waits for Finish
    const pid_t child = fork();
    if (child == 0) {
      alarm(10);  // ends 1: not in place, 2: Finish failed, 3: the file it replaced still held
      const bool saved = SaveMessage(folder / "child.raw").empty();
      try {
        syncs.Finish();
      } catch (const Failure&) {
        _exit(2);
      }
      if (!saved || ReadBytes(folder / "child.raw") != kNew) _exit(1);
      _exit(OpenNamelessFiles("child.raw") > 0 ? 3 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) said += "the child died of signal " + std::to_string(WTERMSIG(status)) + "; ";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      said += "the child ended " + std::to_string(WEXITSTATUS(status)) + "; ";
    said += SaveMessage(folder / "later.raw");
    syncs.Finish();
    return said;
  });
  EXPECT_EQ(said, "");
  for (const char* name : {"parent.raw", "child.raw", "later.raw"}) EXPECT_EQ(ReadBytes(folder / name), kNew) << name;
}

// Saves in turn: each is made after those asked for before it (a file saved twice ends with
// the later bytes), all are in place once Wait returns, and none leaves a temporary; the first
// that fails is raised by Wait with its message and number, the saves after it are not made,
// and once Wait has raised it later saves are made again.
TEST(SafeSave, SavesInTurnAreMadeInOrderAndStopAtAFailure) {
  ScratchFolder folder;
  for (const char* name : {"a.raw", "b.raw", "c.raw"}) WriteBytes(folder / name, kOld);
  const Bytes later(1000, 3);
  const std::string said = InChild([&] {
    SyncsDeferred syncs;
    SavesInTurn saves;
    std::string said;
    for (const auto& [name, bytes] : {std::pair{"a.raw", kNew}, {"a.raw", later}, {"no/such/b.raw", kNew}, {"b.raw", kNew}})
      said += SaveMessage(folder / name, bytes);
    said += " asked " + std::to_string(saves.Asked()) + ";";
    try {
      saves.Wait();
    } catch (const SaveInTurnFailed& failure) {
      said += " save " + std::to_string(failure.number) + ": " + failure.what() + ";";
    }
    said += SaveMessage(folder / "c.raw");
    saves.Wait();
    syncs.Finish();
    return said;
  });
  EXPECT_EQ(said, " asked 4; save 3: Cannot create a file in " + folder / "no/such" + ": No such file or directory;");
  EXPECT_EQ(ReadBytes(folder / "a.raw"), later);
  EXPECT_EQ(ReadBytes(folder / "b.raw"), kOld);
  EXPECT_EQ(ReadBytes(folder / "c.raw"), kNew);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.raw", "b.raw", "c.raw"}));
}

// While a save in turn is still to be made, a read of any file of its folder, however named,
// may find what it changes, and so may one where the folder cannot be told; a read elsewhere
// may not, nor any once Wait has returned. A save to a FIFO whose reader waits holds the line.
TEST(SafeSave, SavesInTurnMayChangeWhatTheirFoldersHoldOnly) {
  ScratchFolder folder;
  for (const char* name : {"out", "other", "fifo"}) std::filesystem::create_directory(folder / name);
  ASSERT_EQ(mkfifo((folder / "fifo/pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink((folder / "out/x.raw").c_str(), (folder / "other/link").c_str()), 0);
  const struct {
    std::string path;
    bool changes;
  } cases[] = {
      {folder / "out/x.raw", true},     {folder / "out/y.raw", true},   {folder / "other/../out/y.raw", true},
      {folder / "other/link", true},    {folder / "fifo/pipe", true},   {folder / "no/such/x.raw", true},
      {folder / "other/x.raw", false},  {folder / "x.raw", false},
  };
  const std::string said = InChild([&] {
    alarm(10);  // a save never made would hold the child for ever
    const int reader = open((folder / "fifo/pipe").c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open((folder / "fifo/pipe").c_str(), O_WRONLY);  // the reader waits, not ends, till the save writes
    fcntl(reader, F_SETFL, 0);
    SyncsDeferred syncs;
    SavesInTurn saves;
    const Bytes held(1 << 20, 9);  // more than a pipe holds
    std::string said = SaveMessage(folder / "fifo/pipe", held);
    said += SaveMessage(folder / "out/x.raw");
    for (const auto& c : cases)
      if (saves.MayChange(c.path) != c.changes) said += c.path + (c.changes ? " unchanged; " : " changed; ");
    Bytes got(held.size());
    for (std::size_t n = 0; n < got.size();) {
      const ssize_t read = ::read(reader, got.data() + n, got.size() - n);
      if (read <= 0) return said + "the FIFO ended early";
      n += static_cast<std::size_t>(read);
    }
    saves.Wait();
    for (const auto& c : cases)
      if (saves.MayChange(c.path)) said += c.path + " changed after Wait; ";
    if (got != held || ReadBytes(folder / "out/x.raw") != kNew) said += "not saved";
    close(writer);
    return said;
  });
  EXPECT_EQ(said, "");
}

// A fork waits for the saves in turn, so the child finds them made; the child's own saves
// are made at once, and the parent's later ones in turn as before.
TEST(SafeSave, SavesInTurnAreMadeBeforeAForkAndAtOnceInTheChild) {
#ifdef VORN_ASAN
  GTEST_SKIP() << "the sanitizers' allocator may be held by the other thread at the fork";
#endif
  ScratchFolder folder;
  for (const char* name : {"parent.raw", "child.raw", "later.raw"}) WriteBytes(folder / name, kOld);
  const std::string said = InChild([&] {
    SyncsDeferred syncs;
    SavesInTurn saves;
    std::string said = SaveMessage(folder / "parent.raw");
    const pid_t child = fork();
    if (child == 0) {
      alarm(10);  // ends 1: the parent's save not made, 2: its own not made at once
      if (ReadBytes(folder / "parent.raw") != kNew) _exit(1);
      _exit(SaveMessage(folder / "child.raw").empty() && ReadBytes(folder / "child.raw") == kNew ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += "the child ended " + std::to_string(status) + "; ";
    said += SaveMessage(folder / "later.raw");
    saves.Wait();
    syncs.Finish();
    return said;
  });
  EXPECT_EQ(said, "");
  for (const char* name : {"parent.raw", "child.raw", "later.raw"}) EXPECT_EQ(ReadBytes(folder / name), kNew) << name;
}

// Every byte of a file saved by the tests below is its number n, and it is 256 KiB + 512 n long,
// so a file cut short or mixed from two saves shows.
bool WholeSave(const Bytes& file) {
  if (file.empty()) return false;
  const std::uint8_t n = file[0];
  return file.size() == 256 * 1024 + 512u * n &&
         std::all_of(file.begin(), file.end(), [n](std::uint8_t b) { return b == n; });
}

// Two programs saving one file at once meet at its temporary's name; each waits for the
// other rather than taking its temporary for one a killed save left.
// The same with each program's syncs deferred to its end, as vorn-batch's are.
TEST(SafeSave, SavesOfOneFileAtOnceAllSucceed) {
  for (const bool deferring : {false, true}) {
    SCOPED_TRACE(deferring ? "syncs deferred" : "each save synced");
    ScratchFolder folder;
    const std::string path = folder / "both.raw";
    std::vector<pid_t> savers;
    for (std::uint8_t n : {1, 2, 3}) {
      savers.push_back(fork());
      if (savers.back() == 0) {
        const Bytes bytes(256 * 1024 + 512u * n, n);
        std::optional<SyncsDeferred> syncs;
        if (deferring) syncs.emplace();
        int failed = 0;
        for (int i = 0; i < 100; ++i) failed += !SaveMessage(path, bytes).empty();
        _exit(failed);
      }
    }
    for (pid_t saver : savers) {
      int status = -1;
      waitpid(saver, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "saves that failed: " << WEXITSTATUS(status);
    }
    EXPECT_TRUE(WholeSave(ReadBytes(path)));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"both.raw"});
  }
}

// Where a file system has no unnamed files, every saver of one file meets at its one named
// temporary. 4 to 8 savers at once, each its own process, many times, each saving at once or
// with its syncs deferred to its end: none is refused, and a reader reading all the while
// never finds the file cut short, empty or mixed from two saves.
TEST(SafeSave, SaversWithoutUnnamedFilesAllSucceedAndReadersSeeWholeFiles) {
  int refused = 0, torn = 0, saves = 0, reads = 0;
  const struct {
    int savers;
    bool deferring;
  } rounds[] = {{4, false}, {6, false}, {8, false}, {4, true}, {8, true}};
  for (const auto [savers, deferring] : rounds) {
    ScratchFolder folder;
    const std::string path = folder / "shared.raw";
    WriteBytes(path, Bytes(256 * 1024, 0));
    int stop[2], counts[2];
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(pipe(counts), 0);
    const pid_t reader = fork();
    if (reader == 0) {
      close(stop[1]);
      int seen = 0, broken = 0;
      for (pollfd wait{stop[0], POLLIN, 0}; poll(&wait, 1, 0) == 0; ++seen) broken += !WholeSave(ReadBytes(path));
      const int said[2] = {seen, broken};
      (void)!write(counts[1], said, sizeof said);
      _exit(0);
    }
    std::vector<pid_t> children;
    for (int n = 1; n <= savers; ++n) {
      children.push_back(fork());
      if (children.back() == 0) {
        if (!Install({{}, false})) _exit(255);
        const Bytes bytes(256 * 1024 + 512u * n, static_cast<std::uint8_t>(n));
        std::optional<SyncsDeferred> syncs;
        if (deferring) syncs.emplace();
        int failed = 0;
        for (int i = 0; i < 60; ++i) {
          const std::string said = SaveMessage(path, bytes);
          if (!said.empty() && failed++ == 0) std::fprintf(stderr, "saver %d: %s\n", n, said.c_str());
        }
        try {
          if (syncs) syncs->Finish();
        } catch (const Failure& failure) {
          std::fprintf(stderr, "saver %d: %s\n", n, failure.what());
          ++failed;
        }
        _exit(failed);
      }
    }
    bool filtered = true;
    for (pid_t child : children) {
      int status = -1;
      waitpid(child, &status, 0);
      filtered = filtered && WIFEXITED(status) && WEXITSTATUS(status) != 255;
      refused += WIFEXITED(status) ? WEXITSTATUS(status) : 60;
    }
    close(stop[1]);
    int said[2] = {0, 0};
    (void)!read(counts[0], said, sizeof said);
    waitpid(reader, nullptr, 0);
    close(stop[0]), close(counts[0]), close(counts[1]);
    if (!filtered) GTEST_SKIP() << "no system call filter";
    saves += 60 * savers;
    reads += said[0];
    torn += said[1];
    EXPECT_TRUE(WholeSave(ReadBytes(path)));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"shared.raw"})
        << savers << " savers" << (deferring ? ", deferred" : "");
  }
  EXPECT_EQ(refused, 0) << "of " << saves << " saves";
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  std::printf("%d saves, %d refused; %d reads, %d not whole\n", saves, refused, reads, torn);
}

// The kill can land between the two steps that put a complete file in place of an old one
// (naming it, renaming it): then its temporary stands until the next save of that file,
// which must clear it. At any other moment no temporary may be left.
// The same where the saver defers its syncs, as vorn-batch does.
TEST(SafeSave, KillDuringSavesLeavesNoTemporaryAndAWholeFile) {
  for (const bool deferring : {false, true}) {
    SCOPED_TRACE(deferring ? "syncs deferred" : "each save synced");
    ScratchFolder folder;
    const std::string path = folder / "big.raw";
    std::vector<Bytes> saves;
    for (int n = 0; n < 8; ++n) saves.emplace_back(256 * 1024 + 512 * n, static_cast<std::uint8_t>(n));
    WriteBytes(path, saves[0]);
    std::mt19937 random(9);
    const int kKills = 200;
    int broken = 0, crowded = 0, between = 0;
    for (int kill = 0; kill < kKills; ++kill) {
      const pid_t child = fork();
      if (child == 0) {
        std::optional<SyncsDeferred> syncs;
        if (deferring) syncs.emplace();
        for (int n = 1;; n = n % 7 + 1) SaveFile(path, saves[n].data(), saves[n].size());
      }
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 12000));
      ::kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      broken += !WholeSave(ReadBytes(path));
      const std::size_t names = folder.Names().size();
      between += names == 2;
      crowded += names > 2;
    }
    EXPECT_EQ(broken, 0) << "of " << kKills << " kills";
    EXPECT_EQ(crowded, 0) << "of " << kKills << " kills";
    EXPECT_EQ(SaveMessage(path, saves[3]), "");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"big.raw"});
    RecordProperty(deferring ? "killsDeferred" : "kills", kKills);
    RecordProperty(deferring ? "killedBetweenNamingAndRenamingDeferred" : "killedBetweenNamingAndRenaming", between);
    std::printf("%d kills%s: %d broken files, %d left the one temporary for the next save\n", kKills,
                deferring ? " (syncs deferred)" : "", broken, between);
  }
}

}  // namespace
