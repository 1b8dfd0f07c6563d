// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: a private network namespace holding a veth pair, so that a
// test can send sampled-values frames on one end and capture them on the
// other without touching the machine's real interfaces.
//
// Namespaces belong to threads. Open sockets and capture handles (including
// the sender's and libpcap's) inside the namespace: enter it, open them,
// and leave again if you like; a socket stays in the namespace it was
// created in. Threads created while the creating thread is inside the
// namespace start inside it too, and stay there when that thread leaves:
// that is how an end-to-end test runs the capture engine's reader thread on
// one end while the sender sends on the other.
//
// Needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN) and iproute2's `ip`;
// Available() says whether both are there, and why not.

#include <memory>
#include <string>
#include <vector>

namespace svsim {

class VethPair {
 public:
  // True when this process may create namespaces and `ip` is installed;
  // otherwise false with the reason (for a test's skip message).
  static bool Available(std::string* reason);

  // Creates a uniquely named namespace with the pair first <-> second inside,
  // both up and with IPv6 off so that neither sends anything of its own
  // (no neighbour or router solicitations). Null with the reason on failure;
  // nothing is left behind then.
  //
  // The name says who made it: "kelvora-svsim-" followed by the first 8
  // hex digits of the boot id, the inode of the maker's pid namespace, its
  // pid and its start time (clock ticks after boot, as in /proc/<pid>/stat),
  // and a counter. Before creating one, Create removes the namespaces that
  // a crashed run of this boot and pid namespace left (their maker's pid is
  // gone or started at another time); those of any other runner stay.
  static std::unique_ptr<VethPair> Create(std::string* error, const std::string& first = "svsim0",
                                          const std::string& second = "svsim1");

  // Removes the namespace (and so the pair). Threads still inside keep it
  // alive until they end; the calling thread is taken out first if Enter()ed.
  ~VethPair();
  VethPair(const VethPair&) = delete;
  VethPair& operator=(const VethPair&) = delete;

  const std::string& namespaceName() const { return name_; }
  const std::string& first() const { return first_; }
  const std::string& second() const { return second_; }

  // Moves the calling thread into the namespace, remembering where it was;
  // Leave() takes it back. One level per thread; Enter() while already
  // inside fails.
  bool Enter(std::string* error);
  bool Leave(std::string* error = nullptr);

  // Enter() for the lifetime of a scope.
  class Scope {
   public:
    explicit Scope(VethPair& pair) : pair_(pair), entered_(pair.Enter(&error_)) {}
    ~Scope() {
      if (entered_) pair_.Leave();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    bool ok() const { return entered_; }
    const std::string& error() const { return error_; }

   private:
    VethPair& pair_;
    std::string error_;
    bool entered_;
  };

 private:
  VethPair(std::string name, std::string first, std::string second);
  bool Setup(std::string* error);

  std::string name_;
  std::string first_;
  std::string second_;
  int namespaceFd_ = -1;
};

// Runs a program (no shell), returns its exit status (-1 if it could not be
// started) and its standard output and error, merged, in *output.
int RunProgram(const std::vector<std::string>& argv, std::string* output);

// The full path of an installed program, looked up in PATH and then in the
// system folders; empty when there is none.
std::string FindProgram(const std::string& name);
// The path of iproute2's `ip`, or empty when it is not installed.
std::string FindIpCommand();

}  // namespace svsim
