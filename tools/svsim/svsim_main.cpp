// SPDX-License-Identifier: GPL-3.0-or-later
// svsim: sends or writes sampled-values frames; see UsageText() in cli.cpp.

#include <signal.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "svsim/cli.h"

namespace {
// Set only by OnSignal; its address goes to RunSimulator as the stop flag, so SIGINT or SIGTERM
// ends a run early.
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop.store(true); }
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  svsim::CliOptions options;
  std::string error;
  // Help exits 0 and bad arguments exit 2, both before any signal handler is installed.
  switch (svsim::ParseArguments(args, &options, &error)) {
    case svsim::ParseOutcome::kHelp:
      std::cout << svsim::UsageText();
      return 0;
    case svsim::ParseOutcome::kError:
      std::cerr << "svsim: " << error << "\nTry 'svsim --help'.\n";
      return 2;
    case svsim::ParseOutcome::kRun:
      break;
  }
  // With sa_flags left zero, SA_RESTART is off, so a blocking call a signal interrupts fails with
  // EINTR instead of resuming.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return svsim::RunSimulator(options, std::cout, std::cerr, &g_stop);
}
