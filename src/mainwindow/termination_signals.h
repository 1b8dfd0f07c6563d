// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl-C, a closed terminal) end the
// program as Exit does, on the GUI thread, so that a running recording is
// ended through its one ending first. The signal handler itself only
// writes the signal's number into a pipe, the one thing it may safely do.

#include <QObject>
#include <array>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace kelvora::mainwindow {

class TerminationSignals : public QObject {
 public:
  // `onSignal` runs on the GUI thread with the signal's number, once per
  // signal received while this object lives.
  explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
  // The handlers that were in place before come back.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

 private:
  void Drain();

  std::function<void(int)> onSignal_;
  std::array<int, 2> pipe_{-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace kelvora::mainwindow
