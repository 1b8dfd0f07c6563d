// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running tshark, the independent dissector the tests check frames against.

#include <unistd.h>

#include <cstdio>
#include <string>

namespace kelvora::testing {

// The installed tshark, or empty.
inline std::string FindTshark() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/tshark";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Runs a shell command; its standard output, and its exit status in `status`.
inline std::string RunCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  status = pclose(pipe);
  return output;
}

}  // namespace kelvora::testing
