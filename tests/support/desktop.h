// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real desktop for tests that start the program as a user does: an X
// server (Xvfb) with openbox on a display of its own, the program started on
// it with a fresh home, and xdotool to see and work its windows.

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

namespace kelvora::testing {

inline bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QThread::msleep(50);
  }
  return true;
}

// An X server with openbox on a display of its own, and programs started on it.
class Desktop {
 public:
  ~Desktop() { Stop(); }

  // Programs first, the server last. Xvfb removes its display's lock file
  // and socket from /tmp when it is asked to end; killed, it leaves them
  // there for good, and every run adds two.
  void Stop() {
    End(program_);
    End(wm_);
    EndServer();
  }

  // What the server left in /tmp once stopped: empty when nothing.
  QStringList DisplayFilesLeft() const {
    QStringList left;
    if (serverPid_ == 0) return left;
    // Another run may take the number the moment it is free: only a lock
    // that names this server is a leftover, and a socket without any lock.
    const bool locked = QFile::exists(LockFile());
    if (locked && LockHolder() == serverPid_) left << LockFile();
    if (!locked && QFile::exists(SocketFile())) left << SocketFile();
    return left;
  }

  // Empty when the desktop runs; else why it does not.
  QString Start(QSize screen) {
    for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
    }
    if (!dir_.isValid()) return QStringLiteral("no temporary folder");
    screen_ = screen;
    // A display number no other server holds; parallel runs start apart.
    for (int n = 0; n < 40; ++n) {
      display_ = 120 + (static_cast<int>(::getpid()) + 7 * n) % 800;
      if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display_))) continue;
      server_.start(QStringLiteral("Xvfb"),
                    {Display(), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      if (!server_.waitForStarted(5000)) return QStringLiteral("Xvfb does not start");
      serverPid_ = server_.processId();
      if (WaitUntil(
              [&] {
                return !Tool({QStringLiteral("getdisplaygeometry")}).isEmpty() ||
                       server_.state() == QProcess::NotRunning;
              },
              15000) &&
          server_.state() == QProcess::Running)
        break;
      EndServer();
    }
    if (server_.state() != QProcess::Running) return QStringLiteral("no free X display for Xvfb");
    const QString ready = dir_.filePath(QStringLiteral("wm-ready"));
    wm_.setProcessEnvironment(Environment());
    wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                          QStringLiteral("touch ") + ready});
    if (!WaitUntil([&] { return QFile::exists(ready); }, 15000))
      return QStringLiteral("openbox does not start");
    return {};
  }

  // Starts `program` with its settings store in a fresh home, holding `ini`
  // in the group "INI".
  bool StartProgram(const QString& program, const QString& ini) {
    const QString config = dir_.filePath(QStringLiteral("config/Kelvora"));
    QDir().mkpath(config);
    QFile store(config + QStringLiteral("/Kelvora.conf"));
    if (!store.open(QIODevice::WriteOnly)) return false;
    store.write(("[INI]\n" + ini + "\n").toUtf8());
    store.close();
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No print system: the program says so in a message that the test closes.
    env.insert(QStringLiteral("CUPS_SERVER"), dir_.filePath(QStringLiteral("no-cups.sock")));
    program_.setProcessEnvironment(env);
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.start(program, {});
    return program_.waitForStarted(5000);
  }
  bool ProgramRuns() const { return program_.state() == QProcess::Running; }
  QString ProgramOutput() { return QString::fromLocal8Bit(program_.readAll()); }
  // The program last started, for signals and its end.
  QProcess& Program() { return program_; }

  // xdotool on this display; its output, empty when it failed.
  QString Tool(const QStringList& args) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
  }
  // The first window whose name matches `pattern`; empty when none.
  QString FindWindow(const QString& pattern) const {
    return Tool(
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
        .section(QLatin1Char('\n'), 0, 0);
  }
  // The window's inner size as the window system has it.
  QSize WindowSize(const QString& window) const {
    const QString shell = Tool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    QSize size;
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
      if (line.startsWith(QStringLiteral("WIDTH="))) size.setWidth(line.mid(6).toInt());
      if (line.startsWith(QStringLiteral("HEIGHT="))) size.setHeight(line.mid(7).toInt());
    }
    return size;
  }

 private:
  // SIGTERM, and SIGKILL only for a process that does not end on it.
  static void End(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (process.waitForFinished(10000)) return;
    process.kill();
    process.waitForFinished(3000);
  }

  // Ends the server; should it have to be killed, removes the display's
  // files itself, as far as they are provably its own.
  void EndServer() {
    End(server_);
    if (serverPid_ == 0 || !QFile::exists(LockFile()) || LockHolder() != serverPid_) return;
    QFile::remove(SocketFile());
    QFile::remove(LockFile());
  }

  QString LockFile() const { return QStringLiteral("/tmp/.X%1-lock").arg(display_); }
  QString SocketFile() const { return QStringLiteral("/tmp/.X11-unix/X%1").arg(display_); }
  // The pid an X server writes into its lock file; 0 when unreadable.
  qint64 LockHolder() const {
    QFile lock(LockFile());
    if (!lock.open(QIODevice::ReadOnly)) return 0;
    return lock.readAll().trimmed().toLongLong();
  }

  QString Display() const { return QStringLiteral(":%1").arg(display_); }
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Display());
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
  }

  QTemporaryDir dir_;
  QSize screen_;
  int display_ = 0;
  qint64 serverPid_ = 0;  // of the server last started
  QProcess server_;
  QProcess wm_;
  QProcess program_;
};

}  // namespace kelvora::testing
