// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/secure_start.h"

#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace kelvora::shared {

namespace {

constexpr const char* kUserCodeVariables[] = {
    // Qt: where plugins are looked for, and plugins chosen by name.
    "QT_PLUGIN_PATH",
    "QT_QPA_PLATFORM_PLUGIN_PATH",
    "QT_QPA_PLATFORMTHEME",
    "QT_QPA_GENERIC_PLUGINS",
    "QT_STYLE_OVERRIDE",
    "QT_IM_MODULE",
    "QT_XCB_GL_INTEGRATION",
    "QT_QPA_EGLFS_INTEGRATION",
    "QT_WAYLAND_SHELL_INTEGRATION",
    "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION",
    "QT_WAYLAND_DECORATION",
    // GTK and GIO, loaded by a GTK platform theme.
    "GTK_MODULES",
    "GTK3_MODULES",
    "GTK_PATH",
    "GTK_EXE_PREFIX",
    "GTK_IM_MODULE",
    "GTK_IM_MODULE_FILE",
    "GIO_EXTRA_MODULES",
    "GIO_MODULE_DIR",
    "GDK_PIXBUF_MODULE_FILE",
    "GDK_PIXBUF_MODULEDIR",
    // GL, EGL, GBM, Vulkan and video drivers.
    "LIBGL_DRIVERS_PATH",
    "LIBGL_DRIVERS_DIR",
    "EGL_DRIVERS_PATH",
    "__EGL_VENDOR_LIBRARY_DIRS",
    "__EGL_VENDOR_LIBRARY_FILENAMES",
    "__EGL_EXTERNAL_PLATFORM_CONFIG_DIRS",
    "__EGL_EXTERNAL_PLATFORM_CONFIG_FILENAMES",
    "__GLX_VENDOR_LIBRARY_NAME",
    "GBM_BACKENDS_PATH",
    "VK_ICD_FILENAMES",
    "VK_DRIVER_FILES",
    "VK_ADD_DRIVER_FILES",
    "VK_LAYER_PATH",
    "VK_ADD_LAYER_PATH",
    "VK_INSTANCE_LAYERS",
    "LIBVA_DRIVERS_PATH",
    "LIBVA_DRIVER_NAME",
    // Xlib's locale modules.
    "XLOCALEDIR",
};

bool Fail(std::string* error, const char* step) {
  if (error != nullptr) *error = std::string(step) + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool SecureExecution() { return getauxval(AT_SECURE) != 0; }

std::span<const char* const> UserCodeVariables() { return kUserCodeVariables; }

int ForgetUserCodeVariables() {
  int forgotten = 0;
  for (const char* name : kUserCodeVariables) {
    if (std::getenv(name) == nullptr) continue;
    ::unsetenv(name);
    ++forgotten;
  }
  return forgotten;
}

bool KeepOnlyCaptureRights(std::string* error) {
  // A set-user-ID start: back to the user who started it, keeping the
  // capabilities across the change so that the ones capturing needs can be
  // kept below.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::geteuid() != uid || ::getegid() != gid) {
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return Fail(error, "PR_SET_KEEPCAPS");
    if (::setresgid(gid, gid, gid) != 0) return Fail(error, "setresgid");
    if (::setresuid(uid, uid, uid) != 0) return Fail(error, "setresuid");
    if (::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0) return Fail(error, "PR_SET_KEEPCAPS");
  }

  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return Fail(error, "capget");
  constexpr uint64_t kCapture = (uint64_t{1} << CAP_NET_RAW) | (uint64_t{1} << CAP_NET_ADMIN);
  const uint64_t permitted =
      ((static_cast<uint64_t>(data[1].permitted) << 32) | data[0].permitted) & kCapture;
  for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
    const auto word = static_cast<uint32_t>(permitted >> (32 * i));
    data[i].permitted = word;
    data[i].effective = word;
    data[i].inheritable = 0;
  }
  if (::syscall(SYS_capset, &header, data) != 0) return Fail(error, "capset");
  // Kernels before 4.3 know no ambient set, and so nothing to clear.
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    return Fail(error, "PR_CAP_AMBIENT_CLEAR_ALL");
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Fail(error, "PR_SET_NO_NEW_PRIVS");
  return true;
}

void PinPluginPaths() {
  // Folders set before the application object exists are not the end of
  // it: when it is made, Qt adds the program's own folder and those
  // QT_PLUGIN_PATH names then, and takes out again only what was taken out
  // of the folders it knew before. So it is made to know them before: the
  // program's folder by QT_PLUGIN_PATH for that moment. Otherwise a
  // platform plugin put beside a copy of the program, in a folder of the
  // user's, is loaded with its rights.
  const char* given = std::getenv("QT_PLUGIN_PATH");
  const std::optional<std::string> before = given ? std::optional<std::string>(given) : std::nullopt;
  const QString own = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
  std::string known = QFile::encodeName(own).toStdString();
  if (before) known += ":" + *before;
  ::setenv("QT_PLUGIN_PATH", known.c_str(), 1);
  QCoreApplication::setLibraryPaths({QLibraryInfo::path(QLibraryInfo::PluginsPath)});
  if (before)
    ::setenv("QT_PLUGIN_PATH", before->c_str(), 1);
  else
    ::unsetenv("QT_PLUGIN_PATH");
}

SecureStartResult SecureStart() {
  SecureStartResult result;
  result.secure = SecureExecution();
  if (!result.secure) return result;
  ForgetUserCodeVariables();
  result.ok = KeepOnlyCaptureRights(&result.error);
  PinPluginPaths();
  return result;
}

}  // namespace kelvora::shared
