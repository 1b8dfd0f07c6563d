// SPDX-License-Identifier: GPL-3.0-or-later
#include "svsim/cli.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <iomanip>
#include <memory>
#include <numeric>
#include <ostream>
#include <set>
#include <sstream>

#include "svsim/frame_builder.h"
#include "svsim/pcap_writer.h"
#include "svsim/sender.h"

namespace svsim {
namespace {

// Caps the number of streams: --svid, --raw-svid and --appid are each checked against it.
constexpr size_t kMaxStreams = 2;
// Upper bound on the length of an ID given with --svid; --raw-svid uses kMaxRawSvIdLength instead.
constexpr size_t kMaxSvIdLength = 129;
// An ID outside what a conformant sender sends, for testing how receivers
// cope: any bytes, longer than a VisibleString allows, but within a frame.
constexpr size_t kMaxRawSvIdLength = 255;

// The whole text must be consumed, so "1.5x", " 1.5" and "" fail. "inf" and "nan" parse, but
// isfinite rejects them.
bool ParseDouble(const std::string& text, double* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end && std::isfinite(*value);
}

// A leading "0x" or "0X" switches to base 16 only when digits follow it. "0x" alone stays base 10
// and fails at the 'x'. A value that overflows Int, such as "70000" for uint16_t, fails with
// result_out_of_range.
template <typename Int>
bool ParseInteger(const std::string& text, Int* value) {
  int base = 10;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    begin += 2;
  }
  const auto [ptr, ec] = std::from_chars(begin, end, *value, base);
  return ec == std::errc() && ptr == end && begin != end;
}

// Only printable ASCII from space to '~' passes. Bytes from 0x80 upward fail whether char is
// signed (they are negative, so below 0x20) or unsigned (above 0x7E).
bool IsVisibleString(const std::string& s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// The stream index makes the two streams differ in the last source byte (0x01, 0x02) and in
// destinationSuffix (1, 2). svIds and appIds must hold an entry for the stream; ParseArguments
// pads appIds to match.
StreamConfig MakeStreamConfig(const CliOptions& o, size_t stream) {
  StreamConfig config;
  config.svId = o.svIds[stream];
  config.appId = o.appIds[stream];
  config.source[5] = static_cast<uint8_t>(0x01 + stream);
  config.destinationSuffix = static_cast<uint16_t>(0x0001 + stream);
  config.vlan = o.vlan;
  config.vlanId = o.vlanId;
  config.vlanPriority = o.vlanPriority;
  config.entries = o.entries;
  config.asdusPerFrame = o.asdus;
  return config;
}

// The three phases share one RMS for current and one for voltage, and the fourth channel of each
// set is 0.
PhaseSet MakePhaseSet(const CliOptions& o) {
  PhaseSet set;
  set.currentRms = {o.currentRms, o.currentRms, o.currentRms, 0.0};
  set.voltageRms = {o.voltageRms, o.voltageRms, o.voltageRms, 0.0};
  set.dcOffset = o.dc;
  set.frequency = o.frequency;
  return set;
}

// --frames wins; otherwise seconds times rate, rounded, e.g. 1.0 s at 4000 frames/s gives 4000.
// Zero means no limit, which callers print as "until interrupted".
uint64_t FramesPerStream(const CliOptions& o) {
  if (o.frames > 0) return o.frames;
  if (o.seconds > 0) return static_cast<uint64_t>(std::llround(o.seconds * EffectiveRate(o)));
  return 0;
}

// Summary line: "sent N frames (a + b) in T s, R frames/s".
void PrintSent(const SendReport& report, size_t streamCount, std::ostream& out) {
  // std::fixed stays set on out, so later numbers written to it print in fixed notation too.
  out << std::fixed << std::setprecision(1) << "sent " << report.framesSent << " frames";
  if (streamCount > 1) out << " (" << report.sentPerStream[0] << " + " << report.sentPerStream[1] << ")";
  out << " in " << std::setprecision(3) << report.elapsedSeconds << " s, " << std::setprecision(1)
      << report.achievedFramesPerSecond() << " frames/s\n";
}

// --batch: a cycle of frames per stream, built before the first is sent,
// then sent from one thread per stream.
int SendBatched(const CliOptions& o, std::vector<std::unique_ptr<StreamGenerator>>& generators,
                std::ostream& out, std::ostream& err, const std::atomic<bool>* stop) {
  const size_t streamCount = generators.size();
  // smpCnt wraps after a second of samples: the cycle is the frames until
  // a frame begins with sample 0 again.
  const auto samplesPerSecond = static_cast<uint64_t>(std::llround(80.0 * o.frequency));
  const uint64_t cycleFrames = samplesPerSecond / std::gcd(samplesPerSecond, static_cast<uint64_t>(o.asdus));
  std::vector<std::vector<std::vector<uint8_t>>> cycles(streamCount);
  // A generator failure is reported before anything is announced or sent.
  try {
    for (size_t s = 0; s < streamCount; ++s)
      for (uint64_t k = 0; k < cycleFrames; ++k) cycles[s].push_back(generators[s]->Next());
  } catch (const std::exception& e) {
    err << "svsim: " << e.what() << "\n";
    return 1;
  }
  Pacing pacing;
  pacing.framesPerSecond = EffectiveRate(o);
  pacing.framesPerStream = FramesPerStream(o);
  pacing.stop = stop;
  out << "sending " << streamCount << " stream" << (streamCount > 1 ? "s" : "") << " on " << o.interfaceName
      << " at " << pacing.framesPerSecond << " frames/s each in batches of " << o.batch
      << (pacing.framesPerStream ? "" : " until interrupted") << "\n"
      << std::flush;
  Sender sender;
  const SendReport report = sender.RunBatched(o.interfaceName, cycles, pacing, o.batch);
  // Nothing sent, an error text, but no counted refusals: the failure came before any frame, so it
  // is reported alone, without the summary.
  if (report.framesSent == 0 && !report.firstError.empty() && report.errors == 0) {
    err << "svsim: " << report.firstError << "\n";
    return 1;
  }
  PrintSent(report, streamCount, out);
  out << "schedule slips " << report.scheduleSlips << "\n";
  // Refused frames still get the summary printed first, but the exit code is 1.
  if (report.errors > 0) {
    err << "svsim: " << report.errors << " frames refused by the interface; first: " << report.firstError
        << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

std::string UsageText() {
  return R"(usage: svsim (--interface IF | --pcap FILE) [options]

Sends IEC 61850-9-2 LE sampled-values frames of one or two streams on an
Ethernet interface, or writes them to a pcap file.

  --interface IF      send on interface IF (needs raw-socket rights)
  --pcap FILE         write a pcap file instead of sending
  --svid ID           svID of a stream; give it twice for two streams,
                      which are then sent interleaved (default KelvoraMU0101)
  --raw-svid ID       like --svid, but ID is taken as the bytes it is,
                      1 to 255 of any value (UTF-8, control bytes, longer
                      than a conformant sender's): for testing receivers
  --appid N           APPID of the next stream, decimal or 0x hex
                      (default 0x4000; a second stream counts on by one)
  --rate R            frames per second of each stream
                      (default: samples per second / ASDUs per frame)
  --seconds S         run S seconds (a pcap file holds S seconds of frames)
  --frames N          send N frames per stream
                      (without --seconds or --frames: until Ctrl-C on an
                      interface, one second's worth into a pcap file)
  --frequency F       50 or 60 Hz; 80 samples per period (default 50)
  --entries N         seqData entries: 4, 8 or 12 (default 8)
  --asdus N           ASDUs per frame, 1 to 255 (default 1)
  --vlan ID           add an 802.1Q tag with VLAN ID 0 to 4095
  --vlan-priority P   priority of that tag, 0 to 7 (default 4)
  --drop-every K      leave out every K-th sample, K >= 2 (default 0: none)
  --current A         phase current RMS in A (default 100)
  --voltage V         phase voltage RMS in V (default 63500)
  --dc LIST           DC offsets, comma separated, in channel order
                      I1,I2,I3,IN (A),U1,U2,U3,UN (V); missing ones are 0
  --burst N           most frames sent back to back while catching up
                      after a stall (default 64)
  --batch N           for line rate: each stream from its own thread on a
                      core of its own, N frames (1 to 1024) per system call,
                      past the queueing discipline; one second of frames
                      is built first and sent over again
  --help              show this text
)";
}

// Without --rate, one frame carries asdus samples of 80 per period, e.g. 50 Hz with 1 ASDU gives
// 4000 frames/s, and 60 Hz with 4 ASDUs gives 1200.
double EffectiveRate(const CliOptions& o) {
  if (o.rate > 0) return o.rate;
  return 80.0 * o.frequency / static_cast<double>(o.asdus);
}

// Parses into a local copy and writes *options only on kRun, so on an error or on help the
// caller's options stay untouched. An error found before a later --help wins.
ParseOutcome ParseArguments(const std::vector<std::string>& args, CliOptions* options, std::string* error) {
  CliOptions o;
  // error may be null; the outcome is kError either way.
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return ParseOutcome::kError;
  };
  // Holds the options already given, except the repeatable ones, so a second use of any other
  // option is an error.
  std::set<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    if (name == "--help" || name == "-h") return ParseOutcome::kHelp;
    // Anything not starting with "--" is refused, including single-dash forms other than -h.
    if (name.rfind("--", 0) != 0) return fail("unexpected argument '" + name + "'");
    // "--name=value" is split here; "--pcap=" yields an empty value, which the option's own check
    // then refuses.
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    static const std::set<std::string> kKnown = {
        "--interface", "--pcap",    "--svid",  "--appid", "--rate",          "--seconds",    "--frames",
        "--frequency", "--entries", "--asdus", "--vlan",  "--vlan-priority", "--drop-every", "--current",
        "--voltage",   "--dc",      "--burst", "--batch", "--raw-svid"};
    if (!kKnown.count(name)) return fail("unknown option '" + name + "'");
    // Without "=", the next argument is taken as the value even if it starts with "--", so "--pcap
    // --rate" names a file "--rate".
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      value = args[++i];
    }
    // The repeatable options are limited only by the stream count, not by seen.
    const bool repeatable = name == "--svid" || name == "--raw-svid" || name == "--appid";
    if (!repeatable && !seen.insert(name).second) return fail(name + " given twice");
    const std::string bad = "invalid value '" + value + "' for " + name;

    if (name == "--interface") {
      if (value.empty() || value.size() > 15) return fail(bad + ": an interface name has 1 to 15 characters");
      o.interfaceName = value;
    } else if (name == "--pcap") {
      if (value.empty()) return fail(bad + ": give a file name");
      o.pcapPath = value;
    } else if (name == "--svid") {
      if (o.svIds.size() >= kMaxStreams) return fail("at most two streams (--svid given more than twice)");
      if (value.empty() || value.size() > kMaxSvIdLength || !IsVisibleString(value))
        return fail(bad + ": 1 to 129 printable ASCII characters");
      o.svIds.push_back(value);
    } else if (name == "--raw-svid") {
      if (o.svIds.size() >= kMaxStreams) return fail("at most two streams (--svid given more than twice)");
      if (value.empty() || value.size() > kMaxRawSvIdLength) return fail(bad + ": 1 to 255 bytes");
      o.svIds.push_back(value);
    } else if (name == "--appid") {
      uint16_t appId = 0;
      // The value is checked before the count, so a bad third --appid is reported as a bad value.
      if (!ParseInteger(value, &appId)) return fail(bad + ": 0 to 65535 (or 0x0000 to 0xFFFF)");
      if (o.appIds.size() >= kMaxStreams) return fail("at most two streams (--appid given more than twice)");
      o.appIds.push_back(appId);
    } else if (name == "--rate") {
      if (!ParseDouble(value, &o.rate) || o.rate <= 0 || o.rate > 1e6)
        return fail(bad + ": frames per second, more than 0 and at most 1000000");
    } else if (name == "--seconds") {
      if (!ParseDouble(value, &o.seconds) || o.seconds <= 0 || o.seconds > 1e7)
        return fail(bad + ": a positive number of seconds");
    } else if (name == "--frames") {
      if (!ParseInteger(value, &o.frames) || o.frames == 0) return fail(bad + ": a positive whole number");
    } else if (name == "--frequency") {
      // Exact comparison: "50" and "50.0" pass, "50.5" fails.
      if (!ParseDouble(value, &o.frequency) || (o.frequency != 50.0 && o.frequency != 60.0))
        return fail(bad + ": 50 or 60");
    } else if (name == "--entries") {
      if (!ParseInteger(value, &o.entries) || (o.entries != 4 && o.entries != 8 && o.entries != 12))
        return fail(bad + ": 4, 8 or 12");
    } else if (name == "--asdus") {
      if (!ParseInteger(value, &o.asdus) || o.asdus < 1 || o.asdus > 255) return fail(bad + ": 1 to 255");
    } else if (name == "--vlan") {
      if (!ParseInteger(value, &o.vlanId) || o.vlanId > 4095) return fail(bad + ": 0 to 4095");
      o.vlan = true;
    } else if (name == "--vlan-priority") {
      int p = 0;
      // Parsed into an int first, so the range check happens before narrowing to uint8_t.
      if (!ParseInteger(value, &p) || p < 0 || p > 7) return fail(bad + ": 0 to 7");
      o.vlanPriority = static_cast<uint8_t>(p);
    } else if (name == "--drop-every") {
      // 1 is refused, since dropping every first sample would leave none.
      if (!ParseInteger(value, &o.dropEvery) || o.dropEvery == 1 || o.dropEvery < 0)
        return fail(bad + ": 0 (none) or 2 and more");
    } else if (name == "--current") {
      if (!ParseDouble(value, &o.currentRms) || o.currentRms < 0) return fail(bad + ": RMS in A, 0 or more");
    } else if (name == "--voltage") {
      if (!ParseDouble(value, &o.voltageRms) || o.voltageRms < 0) return fail(bad + ": RMS in V, 0 or more");
    } else if (name == "--dc") {
      // Items fill o.dc from index 0, and the rest keep their values. An empty item such as in
      // "1,,2" fails ParseDouble. A single trailing comma in "1,2," adds no item, and an empty
      // value fails the n == 0 check.
      std::stringstream in(value);
      std::string item;
      size_t n = 0;
      while (std::getline(in, item, ',')) {
        if (n >= o.dc.size()) return fail(bad + ": at most 8 offsets");
        if (!ParseDouble(item, &o.dc[n])) return fail(bad + ": numbers separated by commas");
        ++n;
      }
      if (n == 0) return fail(bad + ": numbers separated by commas");
    } else if (name == "--batch") {
      if (!ParseInteger(value, &o.batch) || o.batch < 1 || o.batch > 1024) return fail(bad + ": 1 to 1024");
    } else if (name == "--burst") {
      if (!ParseInteger(value, &o.burst) || o.burst < 1 || o.burst > 100000)
        return fail(bad + ": 1 to 100000");
    }
  }

  // Equal emptiness means both were given or neither was; the message tells which.
  if (o.interfaceName.empty() == o.pcapPath.empty())
    return fail(o.pcapPath.empty() ? "give --interface IF or --pcap FILE"
                                   : "give --interface or --pcap, not both");
  if (o.frames > 0 && o.seconds > 0) return fail("give --seconds or --frames, not both");
  // o.batch is positive only when --batch was given, since the check above admits only 1 to 1024.
  if (o.batch > 0 && o.pcapPath.size()) return fail("--batch is for sending on an interface");
  // The frames sent over again must end where they begin.
  if (o.batch > 0 && o.dropEvery > 0) return fail("--batch does not combine with --drop-every");
  // Without any svID, the single stream takes StreamConfig's default.
  if (o.svIds.empty()) o.svIds.push_back(StreamConfig{}.svId);
  if (o.svIds.size() == 2 && o.svIds[0] == o.svIds[1]) return fail("the two streams need different svIDs");
  // For example, two --appid with one --svid.
  if (o.appIds.size() > o.svIds.size()) return fail("more --appid than streams");
  if (o.appIds.empty()) o.appIds.push_back(StreamConfig{}.appId);
  while (o.appIds.size() < o.svIds.size()) o.appIds.push_back(static_cast<uint16_t>(o.appIds.back() + 1));
  // A pcap file without a length holds one second of frames.
  if (!o.pcapPath.empty() && o.frames == 0 && o.seconds == 0) o.seconds = 1.0;
  if (options) *options = o;
  return ParseOutcome::kRun;
}

// All generators are built before any file or socket is opened, so a bad configuration fails with
// exit 1 before producing output.
int RunSimulator(const CliOptions& o, std::ostream& out, std::ostream& err, const std::atomic<bool>* stop) {
  const size_t streamCount = o.svIds.size();
  std::vector<std::unique_ptr<StreamGenerator>> generators;
  try {
    for (size_t s = 0; s < streamCount; ++s)
      generators.push_back(
          std::make_unique<StreamGenerator>(MakeStreamConfig(o, s), MakePhaseSet(o), o.dropEvery));
  } catch (const std::exception& e) {
    err << "svsim: " << e.what() << "\n";
    return 1;
  }
  const double rate = EffectiveRate(o);
  const uint64_t perStream = FramesPerStream(o);

  // Frames of the streams alternate in the file (k % streamCount), with timestamps evenly spaced
  // from the wall clock at start. At 4000 frames/s and two streams the period is 125000 ns, so
  // frame 3, of stream 1, lies 375000 ns after the start.
  if (!o.pcapPath.empty()) {
    PcapWriter writer;
    std::string error;
    if (!writer.Open(o.pcapPath, &error)) {
      err << "svsim: cannot create " << o.pcapPath << ": " << error << "\n";
      return 1;
    }
    const auto wallClock = std::chrono::system_clock::now().time_since_epoch();
    const int64_t start = std::chrono::duration_cast<std::chrono::nanoseconds>(wallClock).count();
    const double period = 1e9 / (rate * static_cast<double>(streamCount));
    try {
      for (uint64_t k = 0; k < perStream * streamCount; ++k) {
        // A stop ends the loop early; the frames written so far are still closed and reported.
        if (stop && stop->load()) break;
        const auto frame = generators[k % streamCount]->Next();
        writer.Write(frame.data(), frame.size(), start + std::llround(static_cast<double>(k) * period));
      }
    } catch (const std::exception& e) {
      err << "svsim: " << e.what() << "\n";
      return 1;
    }
    // Read before Close, for the report that follows a successful close.
    const uint64_t written = writer.framesWritten();
    if (!writer.Close(&error)) {
      err << "svsim: " << o.pcapPath << ": " << error << "\n";
      return 1;
    }
    out << "wrote " << written << " frames (" << streamCount << " stream" << (streamCount > 1 ? "s" : "")
        << ", " << rate << " frames/s each) to " << o.pcapPath << "\n";
    return 0;
  }

  Sender sender;
  std::string error;
  // The batched path opens its own Sender inside SendBatched.
  if (o.batch > 0) return SendBatched(o, generators, out, err, stop);
  if (!sender.Open(o.interfaceName, &error)) {
    err << "svsim: " << error << "\n";
    return 1;
  }
  Pacing pacing;
  pacing.framesPerSecond = rate;
  pacing.framesPerStream = perStream;
  // maxBurst is set only here; SendBatched passes no burst limit.
  pacing.maxBurst = o.burst;
  pacing.stop = stop;
  std::vector<StreamGenerator*> streams;
  for (auto& g : generators) streams.push_back(g.get());
  out << "sending " << streamCount << " stream" << (streamCount > 1 ? "s" : "") << " on " << o.interfaceName
      << " at " << rate << " frames/s each" << (perStream ? "" : " until interrupted") << "\n"
      << std::flush;
  SendReport report;
  try {
    report = sender.Run(streams, pacing);
  } catch (const std::exception& e) {
    err << "svsim: " << e.what() << "\n";
    return 1;
  }
  PrintSent(report, streamCount, out);
  out << std::fixed << std::setprecision(1) << "lateness after deadline (us): mean "
      << report.latenessMeanMicros << ", median " << report.latenessP50Micros << ", 99% "
      << report.latenessP99Micros << ", max " << report.latenessMaxMicros << "; schedule slips "
      << report.scheduleSlips << "\n";
  // As in the batched path, refusals by the interface give exit 1 after the summary.
  if (report.errors > 0) {
    err << "svsim: " << report.errors << " frames refused by the interface; first: " << report.firstError
        << "\n";
    return 1;
  }
  return 0;
}

}  // namespace svsim
