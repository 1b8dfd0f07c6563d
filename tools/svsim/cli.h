// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The simulator's command line: parsing (strict, with messages that name the
// faulty option) and running, kept out of main() so tests can drive both.

#include <array>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace svsim {

struct CliOptions {
  std::string interfaceName;       // --interface: send on this interface
  std::string pcapPath;            // --pcap: write this file instead
  double rate = 0.0;               // --rate: frames/s per stream; 0 = samples/s / ASDUs per frame
  double seconds = 0.0;            // --seconds
  uint64_t frames = 0;             // --frames, per stream
  std::vector<std::string> svIds;  // --svid, one per stream (1 or 2)
  std::vector<uint16_t> appIds;    // --appid, by stream; missing ones count on from the last
  double frequency = 50.0;         // --frequency 50 or 60
  int entries = 8;                 // --entries 4, 8 or 12
  int asdus = 1;                   // --asdus per frame
  bool vlan = false;               // --vlan ID given
  uint16_t vlanId = 0;
  uint8_t vlanPriority = 4;     // --vlan-priority
  int dropEvery = 0;            // --drop-every K
  double currentRms = 100.0;    // --current, A
  double voltageRms = 63500.0;  // --voltage, V
  std::array<double, 8> dc{};   // --dc, A for I1..IN, V for U1..UN
  int burst = 64;               // --burst
  int batch = 0;                // --batch: 0 sends from one thread, frame by frame
};

enum class ParseOutcome { kRun, kHelp, kError };

// args without the program name.
ParseOutcome ParseArguments(const std::vector<std::string>& args, CliOptions* options, std::string* error);
std::string UsageText();

// Frames per second of each stream once defaults are applied.
double EffectiveRate(const CliOptions& options);

// Sends or writes as the options say. Progress and the summary go to out,
// errors to err. Returns the process exit status (0 success, 1 failure).
int RunSimulator(const CliOptions& options, std::ostream& out, std::ostream& err,
                 const std::atomic<bool>* stop = nullptr);

}  // namespace svsim
