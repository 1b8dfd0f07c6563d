// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/secure_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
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
// nobody, who offers Qt a plugin through QT_PLUGIN_PATH. Run without the
// capabilities, the same copy loads the plugin: that is what shows the
// plugin and the check work.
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
    // Reachable for nobody; the marks folder writable for it.
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup);
    const QDir dir(dir_.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("plugins/imageformats")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("marks")));
    ASSERT_EQ(::chmod(qPrintable(dir.filePath(QStringLiteral("marks"))), 0777), 0);
    for (const char* sub : {"plugins", "plugins/imageformats"})
      ASSERT_EQ(::chmod(qPrintable(dir.filePath(QString::fromLatin1(sub))), 0755), 0);
    plugins_ = dir.filePath(QStringLiteral("plugins"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_MARKER_PLUGIN),
                            dir.filePath(QStringLiteral("plugins/imageformats/libkvmarker.so"))));
    plain_ = dir.filePath(QStringLiteral("probe"));
    raised_ = dir.filePath(QStringLiteral("probe-with-rights"));
    for (const QString& copy : {plain_, raised_}) {
      ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_SECURE_PROBE), copy));
      ASSERT_EQ(::chmod(qPrintable(copy), 0755), 0);
    }
  }

  // Runs `program` as nobody with the plugin on offer; its output.
  std::string RunAsNobody(const QString& program, const QString& marker) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), plugins_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELVORA_MARKER"), marker);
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

  QString Mark(const char* name) const { return QDir(dir_.path()).filePath(QStringLiteral("marks/") + name); }

  QTemporaryDir dir_;
  QString plugins_;
  QString plain_;
  QString raised_;
};

TEST_F(RaisedRightsTest, NoUserPluginIsLoadedAndOnlyTheCaptureRightsAreKept) {
  const std::string plainOut = RunAsNobody(plain_, Mark("plain"));
  ASSERT_NE(plainOut.find("secure 0"), std::string::npos) << plainOut;
  ASSERT_TRUE(QFileInfo::exists(Mark("plain"))) << "without raised rights the user's plugin is loaded:\n"
                                                << plainOut;

  QProcess setcap;
  setcap.setProcessChannelMode(QProcess::MergedChannels);
  setcap.start(QStringLiteral("setcap"), {QStringLiteral("cap_net_raw,cap_net_admin+eip"), raised_});
  ASSERT_TRUE(setcap.waitForFinished(30000));
  if (setcap.exitCode() != 0) GTEST_SKIP() << "setcap refused here: " << setcap.readAll().toStdString();

  const std::string out = RunAsNobody(raised_, Mark("raised"));
  if (out.find("secure 1") == std::string::npos)
    GTEST_SKIP() << "file capabilities are not honoured here (nosuid mount?):\n" << out;
  EXPECT_FALSE(QFileInfo::exists(Mark("raised"))) << "the user's plugin ran with the program's rights:\n"
                                                  << out;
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
