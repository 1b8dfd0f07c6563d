// SPDX-License-Identifier: GPL-3.0-or-later
#include "svsim/veth_pair.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

extern char** environ;

namespace svsim {
namespace {

// Where this thread was before Enter(), and into which pair it went.
thread_local int t_savedNamespace = -1;
thread_local const VethPair* t_enteredPair = nullptr;

std::atomic<int> g_pairCounter{0};

bool HasCapabilities(std::string* reason) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    const unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
    constexpr unsigned long long kNetAdmin = 1ULL << 12;
    constexpr unsigned long long kSysAdmin = 1ULL << 21;
    if ((caps & kNetAdmin) && (caps & kSysAdmin)) return true;
    if (reason) *reason = "root here lacks CAP_SYS_ADMIN or CAP_NET_ADMIN (a restricted container?)";
    return false;
  }
  if (reason) *reason = "cannot read this process's capabilities";
  return false;
}

// Writes "1" to a sysctl file of the calling thread's network namespace.
// A kernel without IPv6 has no such file and nothing to switch off.
bool DisableIpv6(const std::string& what, std::string* error) {
  const std::string path = "/proc/sys/net/ipv6/conf/" + what + "/disable_ipv6";
  if (access("/proc/sys/net/ipv6", F_OK) != 0) return true;
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || write(fd, "1", 1) != 1) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

constexpr const char* kNamePrefix = "kelvora-svsim-";

// Who made a namespace, written into its name: the boot, the pid
// namespace, the pid and the process's start time. Runs side by side
// (parallel test programs, other containers sharing /var/run/netns) each
// have their own; a namespace is this runner's to clean up only when boot
// and pid namespace are its own, and then the pid and start time tell
// whether its maker still runs.
struct Maker {
  std::string boot;                // the first 8 digits of the kernel's boot id
  unsigned long pidNamespace = 0;  // inode of the pid namespace
  long pid = 0;
  unsigned long long startTime = 0;  // in clock ticks since boot
};

// The start time of process `pid` as /proc has it; 0 when there is no such
// process (in the pid namespace /proc shows).
unsigned long long StartTime(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return 0;
  // The command name in parentheses may hold spaces; the fields after it
  // are plain: state is the third, starttime the 22nd.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return 0;
  return std::strtoull(field.c_str(), nullptr, 10);
}

// This process as a maker; nullopt when it cannot be told (no /proc of
// its own pid namespace), and then nothing is cleaned up.
std::optional<Maker> ThisProcess() {
  Maker me;
  std::ifstream bootId("/proc/sys/kernel/random/boot_id");
  std::getline(bootId, me.boot);
  me.boot.erase(std::remove(me.boot.begin(), me.boot.end(), '-'), me.boot.end());
  if (me.boot.size() < 8) return std::nullopt;
  me.boot.resize(8);
  struct stat ns {};
  if (stat("/proc/self/ns/pid", &ns) != 0) return std::nullopt;
  me.pidNamespace = static_cast<unsigned long>(ns.st_ino);
  me.pid = static_cast<long>(getpid());
  // A /proc of another pid namespace would show some other process, or
  // none, under this pid.
  char self[32] = {};
  if (readlink("/proc/self", self, sizeof self - 1) <= 0 || std::strtol(self, nullptr, 10) != me.pid)
    return std::nullopt;
  me.startTime = StartTime(me.pid);
  if (me.startTime == 0) return std::nullopt;
  return me;
}

std::string MakerPart(const Maker& m) {
  return m.boot + "-" + std::to_string(m.pidNamespace) + "-" + std::to_string(m.pid) + "-" +
         std::to_string(m.startTime);
}

// The maker a namespace name of ours carries; nullopt for any other name.
std::optional<Maker> MakerOf(const std::string& name) {
  const std::string prefix = kNamePrefix;
  if (name.rfind(prefix, 0) != 0) return std::nullopt;
  Maker m;
  char boot[9] = {};
  unsigned long long startTime = 0;
  unsigned counter = 0;
  char end = 0;
  if (std::sscanf(name.c_str() + prefix.size(), "%8[0-9a-f]-%lu-%ld-%llu-%u%c", boot, &m.pidNamespace, &m.pid,
                  &startTime, &counter, &end) != 5 ||
      std::strlen(boot) != 8)
    return std::nullopt;
  m.boot = boot;
  m.startTime = startTime;
  return m;
}

// A test process that crashed never ran its destructors; its namespaces
// would pile up on a machine that runs the tests again and again. Removes
// those made in this boot and pid namespace by a process that is gone
// (no such pid, or the pid now belongs to a later process). Namespaces
// of any other runner, alive or not, are not touched: their maker cannot
// be seen from here.
void RemoveStaleNamespaces(const std::string& ip, const Maker& me) {
  DIR* dir = opendir("/var/run/netns");
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const std::optional<Maker> maker = MakerOf(name);
    if (!maker || maker->boot != me.boot || maker->pidNamespace != me.pidNamespace) continue;
    if (maker->pid == me.pid && maker->startTime == me.startTime) continue;  // this process's own
    if (StartTime(maker->pid) != maker->startTime) stale.push_back(name);
  }
  closedir(dir);
  std::string out;
  for (const auto& name : stale) RunProgram({ip, "netns", "delete", name}, &out);
}

}  // namespace

std::string FindProgram(const std::string& name) {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream in(path);
    std::string dir;
    while (std::getline(in, dir, ':'))
      if (!dir.empty()) dirs.push_back(dir);
  }
  // root's PATH usually has these, a test runner's environment may not.
  for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) dirs.emplace_back(dir);
  for (const auto& dir : dirs) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string FindIpCommand() { return FindProgram("ip"); }

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  if (output) output->clear();
  if (argv.empty()) return -1;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    if (output) *output = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return -1;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      if (output) output->append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool VethPair::Available(std::string* reason) {
  if (geteuid() != 0) {
    if (reason) *reason = "needs root to create a network namespace with a veth pair";
    return false;
  }
  if (!HasCapabilities(reason)) return false;
  if (access("/proc/self/ns/net", F_OK) != 0) {
    if (reason) *reason = "this kernel has no network namespaces";
    return false;
  }
  if (FindIpCommand().empty()) {
    if (reason) *reason = "iproute2's 'ip' is not installed";
    return false;
  }
  return true;
}

VethPair::VethPair(std::string name, std::string first, std::string second)
    : name_(std::move(name)), first_(std::move(first)), second_(std::move(second)) {}

std::unique_ptr<VethPair> VethPair::Create(std::string* error, const std::string& first,
                                           const std::string& second) {
  std::string reason;
  if (!Available(&reason)) {
    if (error) *error = reason;
    return nullptr;
  }
  if (first.empty() || second.empty() || first == second || first.size() > 15 || second.size() > 15) {
    if (error) *error = "interface names must differ and have 1 to 15 characters";
    return nullptr;
  }
  const std::optional<Maker> me = ThisProcess();
  if (!me) {
    if (error) *error = "cannot tell this process's boot, pid namespace and start time from /proc";
    return nullptr;
  }
  RemoveStaleNamespaces(FindIpCommand(), *me);
  std::string name = kNamePrefix + MakerPart(*me) + "-" + std::to_string(g_pairCounter++);
  std::unique_ptr<VethPair> pair(new VethPair(std::move(name), first, second));
  if (!pair->Setup(error)) return nullptr;  // the destructor removes what was made
  return pair;
}

bool VethPair::Setup(std::string* error) {
  const std::string ip = FindIpCommand();
  std::string out;
  auto run = [&](const std::vector<std::string>& argv) {
    if (RunProgram(argv, &out) == 0) return true;
    if (error) {
      error->assign(1, '\'');  // not = "'": GCC 12 -O3 misfires -Wrestrict on it
      for (const auto& a : argv) *error += (a == argv.front() ? "" : " ") + a;
      *error += "' failed: " + out;
    }
    return false;
  };
  if (!run({ip, "netns", "add", name_})) {
    name_.clear();  // nothing of ours to delete
    return false;
  }
  const std::string path = "/var/run/netns/" + name_;
  namespaceFd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (namespaceFd_ < 0) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // New interfaces take the namespace's defaults, so switch IPv6 off before
  // the pair exists: not even a first router solicitation gets out.
  {
    Scope inside(*this);
    if (!inside.ok()) {
      if (error) *error = inside.error();
      return false;
    }
    if (!DisableIpv6("all", error) || !DisableIpv6("default", error)) return false;
  }
  if (!run({ip, "-n", name_, "link", "add", "name", first_, "type", "veth", "peer", "name", second_}))
    return false;
  {
    Scope inside(*this);
    if (!inside.ok()) {
      if (error) *error = inside.error();
      return false;
    }
    if (!DisableIpv6(first_, error) || !DisableIpv6(second_, error)) return false;
  }
  return run({ip, "-n", name_, "link", "set", first_, "up"}) &&
         run({ip, "-n", name_, "link", "set", second_, "up"});
}

VethPair::~VethPair() {
  if (t_enteredPair == this) Leave();
  if (namespaceFd_ >= 0) close(namespaceFd_);
  if (!name_.empty()) {
    std::string out;
    RunProgram({FindIpCommand(), "netns", "delete", name_}, &out);
  }
}

bool VethPair::Enter(std::string* error) {
  if (t_savedNamespace >= 0) {
    if (error) *error = "this thread has already entered a namespace";
    return false;
  }
  if (namespaceFd_ < 0) {
    if (error) *error = "the namespace is not open";
    return false;
  }
  const int saved = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (saved < 0) {
    if (error) *error = std::string("cannot open this thread's network namespace: ") + std::strerror(errno);
    return false;
  }
  if (setns(namespaceFd_, CLONE_NEWNET) != 0) {
    if (error) *error = "cannot enter namespace " + name_ + ": " + std::strerror(errno);
    close(saved);
    return false;
  }
  t_savedNamespace = saved;
  t_enteredPair = this;
  return true;
}

bool VethPair::Leave(std::string* error) {
  if (t_savedNamespace < 0 || t_enteredPair != this) {
    if (error) *error = "this thread has not entered this namespace";
    return false;
  }
  const bool ok = setns(t_savedNamespace, CLONE_NEWNET) == 0;
  if (!ok && error) *error = std::string("cannot return to the original namespace: ") + std::strerror(errno);
  close(t_savedNamespace);
  t_savedNamespace = -1;
  t_enteredPair = nullptr;
  return ok;
}

}  // namespace svsim
