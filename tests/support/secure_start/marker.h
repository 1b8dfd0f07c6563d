// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the marker plugins do the moment they are loaded, before Qt asks
// them anything: leave a file in the folder KELVORA_MARKER names, named as
// the plugin's file is without "lib" and ".so", so that a test can offer
// copies in several places and tell which were loaded. Each stands for a
// local user's code that would run with the rights of the program loading
// it.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvora::testing {
namespace {

// `self`: the address of something in the plugin, to find its file by.
void LeaveMarker(void* self) {
  const char* folder = std::getenv("KELVORA_MARKER");
  Dl_info info{};
  if (folder == nullptr || dladdr(self, &info) == 0 || info.dli_fname == nullptr) return;
  std::string name = info.dli_fname;
  name.erase(0, name.rfind('/') + 1);
  if (name.rfind("lib", 0) == 0) name.erase(0, 3);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
  if (FILE* f = std::fopen((std::string(folder) + "/" + name).c_str(), "w")) {
    std::fputs(info.dli_fname, f);
    std::fclose(f);
  }
}

}  // namespace
}  // namespace kelvora::testing
