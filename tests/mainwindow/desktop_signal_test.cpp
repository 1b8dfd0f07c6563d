// SPDX-License-Identifier: GPL-3.0-or-later
// The program itself, started under a real X server (Xvfb) without a print
// system, so that its start-up shows the message that no printer is there.
// A logout's SIGTERM, a Ctrl-C's SIGINT and a closed terminal's SIGHUP sent
// while that message is open end the program; so do two signals in a row.
// The box is found with xdotool as a person would see it.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

namespace kelvora::testing {
namespace {

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QThread::msleep(50);
  }
  return true;
}

// An X server on a display of its own. Its displays lie apart from those of
// the desktop window test, which may run in the same build.
class XServer {
 public:
  ~XServer() {
    // SIGTERM, so that the server takes its display lock with it.
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
      server_.kill();
      server_.waitForFinished(3000);
    }
  }

  // Empty when the server runs; else why it does not.
  QString Start() {
    for (const char* tool : {"Xvfb", "xdotool"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
    }
    for (int display = 111; display <= 119; ++display) {
      if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))) continue;
      display_ = QStringLiteral(":%1").arg(display);
      server_.start(QStringLiteral("Xvfb"),
                    {display_, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      if (!server_.waitForStarted(5000)) return QStringLiteral("Xvfb does not start");
      if (WaitUntil(
              [&] {
                return !Tool({QStringLiteral("getdisplaygeometry")}).isEmpty() ||
                       server_.state() == QProcess::NotRunning;
              },
              15000) &&
          server_.state() == QProcess::Running)
        return {};
      server_.kill();
      server_.waitForFinished(3000);
    }
    return QStringLiteral("no free X display for Xvfb");
  }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
  }

  // xdotool on this display; its output, empty when it failed.
  QString Tool(const QStringList& args) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
  }

 private:
  QString display_;
  QProcess server_;
};

struct SignalCase {
  const char* name;
  std::vector<int> sent;
};

TEST(DesktopWindowTest, ASignalOverTheStartUpMessageEndsTheProgram) {
  const QString program = QStringLiteral(KELVORA_BINARY_DIR "/kelvora");
  if (!QFile::exists(program)) GTEST_SKIP() << "the program is not built: " << program.toStdString();
  XServer x;
  const QString why = x.Start();
  if (!why.isEmpty()) GTEST_SKIP() << "no X server to start on: " << why.toStdString();

  for (const SignalCase& c :
       {SignalCase{"SIGTERM", {SIGTERM}}, SignalCase{"SIGINT", {SIGINT}}, SignalCase{"SIGHUP", {SIGHUP}},
        SignalCase{"SIGHUP, SIGINT", {SIGHUP, SIGINT}}}) {
    SCOPED_TRACE(c.name);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = x.Environment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No print system: the start-up says so in a message.
    env.insert(QStringLiteral("CUPS_SERVER"), home.filePath(QStringLiteral("no-cups.sock")));
    QProcess kelvora;
    kelvora.setProcessEnvironment(env);
    kelvora.start(program, {});
    ASSERT_TRUE(kelvora.waitForStarted(5000));

    const bool boxOpen = WaitUntil(
        [&] {
          return !x.Tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^Attention$")})
                      .isEmpty() ||
                 kelvora.state() != QProcess::Running;
        },
        60000);
    ASSERT_TRUE(boxOpen && kelvora.state() == QProcess::Running)
        << "no message at start-up: " << kelvora.readAllStandardError().toStdString();

    for (const int signal : c.sent) ASSERT_EQ(::kill(static_cast<pid_t>(kelvora.processId()), signal), 0);
    // Far beyond what the end takes; only a program that does not end
    // reaches it.
    const bool ended = kelvora.waitForFinished(20000);
    if (!ended) {
      kelvora.kill();
      kelvora.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program lives on after the signal";
    EXPECT_EQ(kelvora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelvora.exitCode(), 0);
    // The message a person may not have read is on stderr.
    EXPECT_TRUE(kelvora.readAllStandardError().contains("Attention: There is no printer available"));
  }
}

}  // namespace
}  // namespace kelvora::testing
