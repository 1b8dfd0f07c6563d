// SPDX-License-Identifier: GPL-3.0-or-later
// Starts as kelvora's main() does, then lets Qt load every image format
// plugin it can find and reports what rights the process, and a program it
// starts, hold. The raised-rights test runs a copy of it with file
// capabilities as an unprivileged user.

#include <QGuiApplication>
#include <QImageReader>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "shared/secure_start.h"

namespace {

// The capability and no_new_privs lines of a /proc status text.
void PrintRights(std::istream& status, const char* prefix) {
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Cap", 0) == 0 || line.rfind("NoNewPrivs", 0) == 0)
      std::printf("%s%s\n", prefix, line.c_str());
}

}  // namespace

int main(int argc, char* argv[]) {
  const kelvora::shared::SecureStartResult secure = kelvora::shared::SecureStart();
  if (!secure.ok) {
    std::fprintf(stderr, "probe: %s\n", secure.error.c_str());
    return 3;
  }
  int qtArgc = secure.secure ? 1 : argc;
  QGuiApplication app(qtArgc, argv);
  // Listing the formats makes Qt load every image format plugin it finds.
  std::printf("formats %lld\n", static_cast<long long>(QImageReader::supportedImageFormats().size()));
  std::printf("secure %d\n", secure.secure ? 1 : 0);
  std::ifstream self("/proc/self/status");
  PrintRights(self, "");
  // A program started as the desktop's opener would be.
  std::fflush(stdout);
  if (FILE* child = ::popen("cat /proc/self/status", "r")) {
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, child)) text.append(buffer, n);
    ::pclose(child);
    std::istringstream lines(text);
    PrintRights(lines, "child ");
  }
  return 0;
}
