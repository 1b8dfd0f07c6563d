// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Run with raised rights (the file capabilities the README gives the program
// for capturing, or a set-user-ID install), the program is a door any local
// user may walk through: whatever code it loads runs with those rights. So
// it then loads no code from a place the user names and keeps only the
// rights capturing uses. main() calls SecureStart() first of all, before Qt
// reads its environment and its arguments and before any thread exists
// (capabilities belong to each thread; later threads inherit them).
//
// glibc already ignores LD_PRELOAD, LD_LIBRARY_PATH and its own module
// paths for such a program; the variables below are those of Qt and of the
// libraries under it that glibc does not know.

#include <span>
#include <string>

namespace kelvora::shared {

// True when the kernel started the program with rights its user does not
// have (AT_SECURE: file capabilities, set-user-ID or set-group-ID).
bool SecureExecution();

// Environment variables that make Qt, or a library Qt loads, load code from
// a folder or by a name that the user gives: plugin paths, the platform
// theme, style, input method and GL integration plugins, GTK and GIO
// modules, GL, EGL, Vulkan and VA drivers. QT_QPA_PLATFORM stays: it only
// chooses among the installed platform plugins once the paths are fixed.
std::span<const char* const> UserCodeVariables();

// Removes each of UserCodeVariables() from the environment; returns how
// many were set.
int ForgetUserCodeVariables();

// Narrows the rights of the process to those capturing uses, cap_net_raw
// and cap_net_admin, as far as it has them: nothing else permitted or
// effective, nothing inheritable or ambient, so that no program it starts
// (the desktop's opener of a worksheet) inherits them, and no_new_privs, so
// that no such program gains rights by its own file capabilities or
// set-user-ID bit either. A set-user-ID start also gives up the borrowed
// user and group. False, with the reason in `error`, when the kernel
// refused a step.
bool KeepOnlyCaptureRights(std::string* error = nullptr);

struct SecureStartResult {
  bool secure = false;  // started with raised rights
  bool ok = true;       // false: the rights could not be narrowed; do not go on
  std::string error;
};

// Under secure execution: ForgetUserCodeVariables, KeepOnlyCaptureRights
// and PinPluginPaths. Otherwise nothing.
SecureStartResult SecureStart();

// Qt looks for plugins in its installed plugin folder only, not in the
// program's own folder nor in any folder given at run time. Call before
// the application object exists and before anything asks Qt for its
// plugin folders.
void PinPluginPaths();

}  // namespace kelvora::shared
