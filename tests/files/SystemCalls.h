#pragma once
// What the tests of saving put a save through: a child process of its own, a small file
// system of its own, a filter of the kernel that the calling process installs on itself (a
// kill at a kind of system call, files without unnamed temporaries, a failing sync), and a
// tracer that kills a child or fails one of its calls at the n-th system call it makes.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Runs body in a child process, so that it may change its user, mounts or standard output
// without touching the test; returns what body returned ("skip: why" skips the test).
inline std::string InChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "skip: no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string said;
    try {
      said = body();
    } catch (const std::exception& error) {
      said = std::string("exception: ") + error.what();
    }
    (void)!write(channel[1], said.data(), said.size());
    _exit(0);
  }
  close(channel[1]);
  std::string said;
  char chunk[512];
  for (ssize_t n; (n = read(channel[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? said : "child died";
}

// A small file system of our own at folder, seen only by this (child) process.
inline std::string MountSmallTmpfs(const std::string& folder, const char* options) {
  std::filesystem::create_directory(folder);
  if (unshare(CLONE_NEWNS) != 0) return std::string("skip: cannot unshare mounts: ") + std::strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("vorn-test", folder.c_str(), "tmpfs", 0, options) != 0)
    return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
  return "";
}

#define SKIP_IF_SAID(said) \
  if ((said).rfind("skip: ", 0) == 0) GTEST_SKIP() << (said)

// What the calling process meets from now on at its system calls (a filter of the kernel).
struct SystemCallFilter {
  std::vector<int> kills;    // these end it, as a kill -9 landing just there would
  bool unnamedFiles = true;  // false: openat refuses O_TMPFILE, as a file system without it does
  int failingSyncOf = -1;    // fsync of this descriptor fails with EIO
  bool failingFileSystemSync = false;  // syncfs fails with EIO
  bool threads = true;                 // false: a new thread is refused (EAGAIN), as at a limit of processes
};

// False when the kernel offers no such filter here.
inline bool Install(const SystemCallFilter& filter) {
#if defined(__x86_64__)
  const std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  const std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (int number : filter.kills) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  // System call nr with argument `argument` masked by mask equal to value gets error.
  const auto refuse = [&](int nr, int argument, std::uint32_t mask, std::uint32_t value, int error) {
    program.insert(program.end(), {
                                      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 5),
                                      BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                               static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * argument)),
                                      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask),
                                      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1),
                                      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)),
                                      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                                  });
  };
  const auto tmpfile = static_cast<std::uint32_t>(O_TMPFILE);
  if (!filter.unnamedFiles) refuse(SYS_openat, 2, tmpfile, tmpfile, EOPNOTSUPP);
  if (filter.failingSyncOf >= 0) refuse(SYS_fsync, 0, ~0u, static_cast<std::uint32_t>(filter.failingSyncOf), EIO);
  if (filter.failingFileSystemSync) refuse(SYS_syncfs, 0, 0, 0, EIO);
  if (!filter.threads) {
    refuse(SYS_clone3, 0, 0, 0, EAGAIN);  // its flags are out of the filter's reach: every clone3
    refuse(SYS_clone, 0, CLONE_THREAD, CLONE_THREAD, EAGAIN);
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog) == 0;
}

// How a traced child's run went.
struct TracedRun {
  bool traced = false;    // false: no tracing here (another architecture, or refused)
  bool killed = false;    // ended by the tracer at the chosen call
  long call = -1;         // the number of the system call it was stopped at
  std::string said;       // what body returned, when it ran to the end
  int exitStatus = -1;    // the child's, when it ended of itself
  std::vector<long> calls;  // the number of every system call it entered, in order
};

// The n-th system call (from 1, counted from when body starts) that a child running body
// makes among `among` (all calls when empty): with error 0 the child is killed as it enters
// it, as a kill -9 landing there would; otherwise that call is not made and returns -error.
// With n 0 the child runs to its end. Body may exec another program.
inline TracedRun TraceChild(const std::function<std::string()>& body, long n, int error = 0,
                            const std::vector<long>& among = {}) {
  TracedRun run;
#if defined(__x86_64__)
  int channel[2];
  if (pipe(channel) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
    raise(SIGSTOP);
    const std::string said = body();
    (void)!write(channel[1], said.data(), said.size());
    _exit(0);
  }
  close(channel[1]);
  int status = 0;
  waitpid(child, &status, 0);
  run.traced = WIFSTOPPED(status) && ptrace(PTRACE_SETOPTIONS, child, nullptr,
                                            PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC |
                                                PTRACE_O_TRACECLONE) == 0;
  // Every thread of the child is traced, its calls taken in the order they are entered.
  std::vector<pid_t> threads = {child};
  long seen = 0;
  pid_t failing = 0;  // the thread whose call was skipped, given -error as it returns
  pid_t resume = child;
  int signal = 0;
  bool ended = false;
  while (run.traced) {
    if (resume != 0 && ptrace(PTRACE_SYSCALL, resume, nullptr, signal) != 0 && resume == child) break;
    resume = 0;
    signal = 0;
    const pid_t thread = waitpid(-1, &status, __WALL);
    if (thread < 0) break;
    if (!WIFSTOPPED(status)) {
      if (thread != child) continue;  // one of its threads ended
      ended = true;
      break;
    }
    resume = thread;
    const bool known = std::find(threads.begin(), threads.end(), thread) != threads.end();
    if (!known) threads.push_back(thread);
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // An exec's or a clone's stop is no signal to pass on, nor the stop a new thread starts with.
      if (status >> 16 == 0 && (known || WSTOPSIG(status) != SIGSTOP)) signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    ptrace(PTRACE_GET_SYSCALL_INFO, thread, sizeof info, &info);
    user_regs_struct regs{};
    ptrace(PTRACE_GETREGS, thread, nullptr, &regs);
    if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      if (failing == thread) {
        regs.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
        ptrace(PTRACE_SETREGS, thread, nullptr, &regs);
        failing = 0;
      }
      continue;
    }
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    const long call = static_cast<long>(regs.orig_rax);
    run.calls.push_back(call);
    bool counted = among.empty();
    for (long one : among) counted = counted || one == call;
    if (!counted || ++seen != n) continue;
    run.call = call;
    if (error == 0) {
      kill(child, SIGKILL);
      run.killed = true;
      break;
    }
    regs.orig_rax = static_cast<unsigned long long>(-1);  // no such call: the kernel skips it
    ptrace(PTRACE_SETREGS, thread, nullptr, &regs);
    failing = thread;
  }
  if (ended && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (!ended) {
    kill(child, SIGKILL);
    // Its threads' ends come first; the child's own is the last.
    for (pid_t thread; (thread = waitpid(-1, &status, __WALL)) >= 0;)
      if (thread == child && (WIFEXITED(status) || WIFSIGNALED(status))) break;
  }
  char chunk[512];
  for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) > 0;) run.said.append(chunk, static_cast<std::size_t>(got));
  close(channel[0]);
#else
  (void)body, (void)n, (void)error, (void)among;
#endif
  return run;
}
