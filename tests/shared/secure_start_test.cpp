// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/secure_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvora::shared {
namespace {

constexpr uint64_t kCaptureRights = (uint64_t{1} << 12) | (uint64_t{1} << 13);  // net_admin, net_raw

// The capability sets and no_new_privs of a /proc status text, by name
// ("CapPrm", "child CapPrm", "NoNewPrivs", ...).
std::map<std::string, uint64_t> Rights(const std::string& text) {
  std::map<std::string, uint64_t> rights;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    if (name.find("Cap") == std::string::npos && name.find("NoNewPrivs") == std::string::npos) continue;
    const int base = name.find("Cap") != std::string::npos ? 16 : 10;
    rights[name] = std::strtoull(line.c_str() + colon + 1, nullptr, base);
  }
  return rights;
}

std::string OwnStatus() {
  std::ifstream in("/proc/self/status");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SecureStart, ForgetsTheVariablesThatNameCodeAndKeepsTheRest) {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  auto set = [&saved](const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value, 1);
  };
  for (const char* name : UserCodeVariables()) set(name, "/home/someone/plugins");
  // Harmless ones stay: the platform is chosen among installed plugins,
  // and plugin debugging only talks.
  set("QT_QPA_PLATFORM", "offscreen");
  set("QT_DEBUG_PLUGINS", "1");
  set("HOME", "/home/someone");

  EXPECT_EQ(ForgetUserCodeVariables(), static_cast<int>(UserCodeVariables().size()));
  for (const char* name : UserCodeVariables()) EXPECT_EQ(std::getenv(name), nullptr) << name;
  for (const char* name :
       {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_PLATFORMTHEME", "QT_QPA_GENERIC_PLUGINS",
        "QT_STYLE_OVERRIDE", "GTK_MODULES", "LIBGL_DRIVERS_PATH"})
    EXPECT_EQ(std::getenv(name), nullptr) << name;
  EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
  EXPECT_STREQ(std::getenv("QT_DEBUG_PLUGINS"), "1");
  EXPECT_STREQ(std::getenv("HOME"), "/home/someone");
  EXPECT_EQ(ForgetUserCodeVariables(), 0);

  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

// Gives the rights up and exits with 0 when only the capture rights of
// `before` are left, none inheritable or ambient, and no_new_privs is set.
[[noreturn]] void NarrowAndExit(uint64_t before) {
  std::string error;
  if (!KeepOnlyCaptureRights(&error)) {
    std::fprintf(stderr, "refused: %s\n", error.c_str());
    std::_Exit(2);
  }
  std::map<std::string, uint64_t> r = Rights(OwnStatus());
  const bool ok = r["CapPrm"] == (before & kCaptureRights) && r["CapEff"] == r["CapPrm"] &&
                  r["CapInh"] == 0 && r["CapAmb"] == 0 && r["NoNewPrivs"] == 1;
  if (!ok)
    std::fprintf(stderr, "CapPrm %llx CapEff %llx CapInh %llx CapAmb %llx NoNewPrivs %llu\n",
                 static_cast<unsigned long long>(r["CapPrm"]), static_cast<unsigned long long>(r["CapEff"]),
                 static_cast<unsigned long long>(r["CapInh"]), static_cast<unsigned long long>(r["CapAmb"]),
                 static_cast<unsigned long long>(r["NoNewPrivs"]));
  std::_Exit(ok ? 0 : 1);
}

// In a child process, since the rights given up are gone for good. As root
// the two capture rights are what is left; as a user without rights, none.
TEST(SecureStart, KeepsOnlyTheCaptureRights) {
  const uint64_t before = Rights(OwnStatus())["CapPrm"];
  EXPECT_EXIT(NarrowAndExit(before), ::testing::ExitedWithCode(0), "");
}

// The case the README's setcap makes: a copy of a program that starts as
// kelvora does gets cap_net_raw,cap_net_admin+eip and is run by user
// nobody, who sets every variable that names code to a marker: folders to
// a folder of marker plugins, module files to a marker, plugins chosen by
// name to a marker's name, and chooses the marker platform before the
// offscreen one. The pinned plugin folders alone do not keep them all out:
// Qt looks for a platform, and a platform theme, in the folder
// QT_QPA_PLATFORM_PLUGIN_PATH names as well. Run without the capabilities,
// the same copy loads the markers: that is what shows the markers and the
// check work.
class RaisedRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give file capabilities and to run as user nobody";
    for (const char* tool : {"setcap", "setpriv"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
          QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                         {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
              .isEmpty())
        GTEST_SKIP() << tool << " is not installed (libcap2-bin, util-linux)";
    ASSERT_TRUE(dir_.isValid());
    // Reachable for nobody.
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup);
    // The program's copies in a folder of their own, a marker beside them
    // where Qt looks when nothing stops it; markers in the folders the
    // variables name; the marks folders writable for nobody.
    const QDir dir(dir_.path());
    for (const char* sub :
         {"bin/imageformats", "plugins/imageformats", "platform-plugins", "marks/plain", "marks/raised"})
      ASSERT_TRUE(dir.mkpath(QString::fromLatin1(sub)));
    for (const char* sub :
         {"bin", "bin/imageformats", "plugins", "plugins/imageformats", "platform-plugins", "marks"})
      ASSERT_EQ(::chmod(qPrintable(dir.filePath(QString::fromLatin1(sub))), 0755), 0);
    for (const char* sub : {"marks/plain", "marks/raised"})
      ASSERT_EQ(::chmod(qPrintable(dir.filePath(QString::fromLatin1(sub))), 0777), 0);
    plugins_ = dir.filePath(QStringLiteral("plugins"));
    platformPlugins_ = dir.filePath(QStringLiteral("platform-plugins"));
    module_ = dir.filePath(QStringLiteral("plugins/imageformats/libkvmarker-plugin-path.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_MARKER_PLUGIN), module_));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_MARKER_BESIDE_PLUGIN),
                            dir.filePath(QStringLiteral("bin/imageformats/libkvmarker-program-folder.so"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_MARKER_PLATFORM_PLUGIN),
                            dir.filePath(QStringLiteral("platform-plugins/libkvplatform-platform-path.so"))));
    plain_ = dir.filePath(QStringLiteral("bin/probe"));
    raised_ = dir.filePath(QStringLiteral("bin/probe-with-rights"));
    for (const QString& copy : {plain_, raised_}) {
      ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_SECURE_PROBE), copy));
      ASSERT_EQ(::chmod(qPrintable(copy), 0755), 0);
    }
  }

  // What nobody sets `variable` to.
  QString Lure(const std::string& variable) const {
    static const std::set<std::string> moduleFiles = {"GTK_MODULES",
                                                      "GTK3_MODULES",
                                                      "GTK_IM_MODULE_FILE",
                                                      "GDK_PIXBUF_MODULE_FILE",
                                                      "VK_ICD_FILENAMES",
                                                      "VK_DRIVER_FILES",
                                                      "VK_ADD_DRIVER_FILES",
                                                      "__EGL_VENDOR_LIBRARY_FILENAMES",
                                                      "__EGL_EXTERNAL_PLATFORM_CONFIG_FILENAMES"};
    static const std::set<std::string> pluginNames = {"QT_QPA_PLATFORMTHEME",
                                                      "QT_QPA_GENERIC_PLUGINS",
                                                      "QT_STYLE_OVERRIDE",
                                                      "QT_IM_MODULE",
                                                      "QT_XCB_GL_INTEGRATION",
                                                      "QT_QPA_EGLFS_INTEGRATION",
                                                      "QT_WAYLAND_SHELL_INTEGRATION",
                                                      "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION",
                                                      "QT_WAYLAND_DECORATION",
                                                      "GTK_IM_MODULE",
                                                      "__GLX_VENDOR_LIBRARY_NAME",
                                                      "LIBVA_DRIVER_NAME",
                                                      "VK_INSTANCE_LAYERS"};
    if (variable == "QT_QPA_PLATFORM_PLUGIN_PATH") return platformPlugins_;
    if (moduleFiles.count(variable) != 0) return module_;
    if (pluginNames.count(variable) != 0) return QStringLiteral("kvmarker");
    return plugins_;
  }

  // Runs `program` as nobody with the markers on offer, the markers
  // leaving their marks in `marks`; its output.
  std::string RunAsNobody(const QString& program, const QString& marks) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : UserCodeVariables())
      env.insert(QString::fromLatin1(variable), Lure(variable));
    // A platform that is not installed is passed over for the next.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("kvmarker;offscreen"));
    env.insert(QStringLiteral("KELVORA_MARKER"), marks);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid"), QStringLiteral("nobody"), QStringLiteral("--regid"),
             QStringLiteral("nogroup"), QStringLiteral("--clear-groups"), QStringLiteral("--"), program});
    EXPECT_TRUE(p.waitForFinished(60000));
    const std::string out = p.readAll().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out;
    return out;
  }

  QString Marks(const char* run) const { return QDir(dir_.path()).filePath(QStringLiteral("marks/") + run); }
  // The marks left in `folder`, by name, comma-separated.
  static std::string MarksIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden, QDir::Name)
        .join(QLatin1Char(','))
        .toStdString();
  }

  QTemporaryDir dir_;
  QString plugins_;
  QString platformPlugins_;
  QString module_;
  QString plain_;
  QString raised_;
};

TEST_F(RaisedRightsTest, NoUserCodeIsLoadedAndOnlyTheCaptureRightsAreKept) {
  const std::string plainOut = RunAsNobody(plain_, Marks("plain"));
  ASSERT_NE(plainOut.find("secure 0"), std::string::npos) << plainOut;
  ASSERT_EQ(MarksIn(Marks("plain")), "kvmarker-plugin-path,kvmarker-program-folder,kvplatform-platform-path")
      << "without raised rights the user's plugins are loaded:\n"
      << plainOut;

  QProcess setcap;
  setcap.setProcessChannelMode(QProcess::MergedChannels);
  setcap.start(QStringLiteral("setcap"), {QStringLiteral("cap_net_raw,cap_net_admin+eip"), raised_});
  ASSERT_TRUE(setcap.waitForFinished(30000));
  if (setcap.exitCode() != 0) GTEST_SKIP() << "setcap refused here: " << setcap.readAll().toStdString();

  const std::string out = RunAsNobody(raised_, Marks("raised"));
  if (out.find("secure 1") == std::string::npos)
    GTEST_SKIP() << "file capabilities are not honoured here (nosuid mount?):\n" << out;
  EXPECT_EQ(MarksIn(Marks("raised")), "") << "the user's code ran with the program's rights:\n" << out;
  std::map<std::string, uint64_t> rights = Rights(out);
  EXPECT_EQ(rights["CapPrm"], kCaptureRights) << out;
  EXPECT_EQ(rights["CapEff"], kCaptureRights) << out;
  EXPECT_EQ(rights["CapInh"], 0u) << out;
  EXPECT_EQ(rights["CapAmb"], 0u) << out;
  EXPECT_EQ(rights["NoNewPrivs"], 1u) << out;
  // A program it starts holds none of them.
  ASSERT_EQ(rights.count("child CapPrm"), 1u) << out;
  EXPECT_EQ(rights["child CapPrm"], 0u) << out;
  EXPECT_EQ(rights["child CapEff"], 0u) << out;
  EXPECT_EQ(rights["child NoNewPrivs"], 1u) << out;
}

}  // namespace
}  // namespace kelvora::shared
