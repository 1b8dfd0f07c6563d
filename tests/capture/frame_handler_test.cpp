// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

#include "capture_test_support.h"

namespace kelvora::capture {
namespace {

using testing::EngineFixture;
using testing::LoudRow;
using testing::SvFrame;

class FrameHandlerTest : public ::testing::Test, public EngineFixture {
 protected:
  void SetUp() override {
    state.streams[0].FilterContentString = "MU01";
    state.streams[1].FilterContentString = "MU02";
  }
  // A RUN whose length frame is a frame of `svId`.
  void RunWithLength(CaptureMode mode, const std::string& svId = "MU01") {
    RunMode(mode);
    ASSERT_TRUE(Send(SvFrame(svId, 0, LoudRow())));
    ASSERT_FALSE(state.modes.MeasurePacketLength);
  }
  // Sends n stream frames with smpCnt counting on from `first`.
  void SendMany(const std::string& svId, int n, int first = 1) {
    for (int i = 0; i < n; ++i) Send(SvFrame(svId, static_cast<uint16_t>((first + i) % 4000), LoudRow()));
  }
};

TEST_F(FrameHandlerTest, FirstFrameAfterRunOnlyGivesTheLength) {
  RunMode(CaptureMode::Values);
  const auto frame = SvFrame("MU01", 1, LoudRow());
  ASSERT_TRUE(Send(frame));
  EXPECT_EQ(state.frame.PacketLength, static_cast<int>(frame.size()));
  EXPECT_FALSE(state.modes.MeasurePacketLength);
  EXPECT_FALSE(state.streams[0].OffsetsFound);
  EXPECT_TRUE(engine->timers.watchdog.IsEnabled());
  EXPECT_EQ(state.frame.RxSize, 500);

  ASSERT_TRUE(Send(frame));
  EXPECT_TRUE(state.streams[0].OffsetsFound);
  EXPECT_EQ(state.streams[0].BlockRow, 1);
  EXPECT_EQ(state.streams[0].SampleCounters[0], 1);
}

// Every frame is read whole with its own length, whatever frame gave the
// length after the RUN; a stream whose layout changes is read at its new
// places. A frame the device kept only the head of, or one too short for
// its layout, is refused, never read.
TEST_F(FrameHandlerTest, FramesOfEveryLengthAreReadWholeAndCutOnesRefused) {
  // The length frame is a much shorter sender's.
  RunWithLength(CaptureMode::Values, "M");
  const int learnt = state.frame.PacketLength;

  const auto longer = SvFrame("MU01_of_a_longer_sender", 1, LoudRow(2000), 12, 2);
  ASSERT_GT(static_cast<int>(longer.size()), learnt);
  state.streams[0].FilterContentString = "MU01_of_a_longer_sender";
  Send(longer);
  EXPECT_TRUE(state.streams[0].OffsetsFound);
  EXPECT_EQ(state.streams[0].BlockRow, 2);
  EXPECT_DOUBLE_EQ(state.streams[0].Signals[1][0], 2.0);
  // The last value of the last ASDU: read from the frame's far end.
  EXPECT_DOUBLE_EQ(state.streams[0].Signals[1][7], 2007 / 100000.0);

  // The same stream, now four entries per frame: found anew and read.
  Send(SvFrame("MU01_of_a_longer_sender", 3, LoudRow(3000), 4));
  EXPECT_EQ(state.streams[0].BlockRow, 3);
  EXPECT_EQ(state.streams[0].SampleCounters[2], 3);
  EXPECT_DOUBLE_EQ(state.streams[0].Signals[2][0], 3.0);
  EXPECT_EQ(state.streams[0].Layout.Asdus[0].ChannelCount, 4);

  const uint64_t refused = engine->frames.RefusedFrames();
  // Only the head kept by the device: its own length says it is longer.
  const auto whole = SvFrame("MU01_of_a_longer_sender", 3, LoudRow(4000));
  device.Deliver(std::vector<uint8_t>(whole.begin(), whole.end() - 10), static_cast<int32_t>(whole.size()));
  // Cut inside its last entry, though delivered as a whole frame.
  device.Deliver(std::vector<uint8_t>(whole.begin(), whole.end() - 3));
  EXPECT_EQ(engine->frames.RefusedFrames(), refused + 2);
  EXPECT_EQ(state.streams[0].BlockRow, 3);
  EXPECT_EQ(state.streams[0].SampleCounters[3], 0);
}

// The rule that a frame the device cut short is never read, where its cut
// copy would read well: the device kept every element of the frame and cut
// only its trailer. Read, the copy would give a sample.
TEST_F(FrameHandlerTest, TheCutCopyOfAFrameIsNeverReadEvenWhereItWouldDecode) {
  RunWithLength(CaptureMode::Values);
  Send(SvFrame("MU01", 1, LoudRow()));
  ASSERT_EQ(state.streams[0].BlockRow, 1);
  const uint64_t refused = engine->frames.RefusedFrames();
  const auto frame = SvFrame("MU01", 2, LoudRow(5000));
  for (const int trailer : {1, 4, 18}) {
    device.Deliver(frame, static_cast<int32_t>(frame.size()) + trailer);
    EXPECT_EQ(state.streams[0].BlockRow, 1) << trailer;
    EXPECT_EQ(state.frame.RxFilled, 0) << trailer;  // nothing of it was taken
  }
  EXPECT_EQ(engine->frames.RefusedFrames(), refused + 3);
  // The same frame whole is read.
  Send(frame);
  EXPECT_EQ(state.streams[0].BlockRow, 2);
  EXPECT_DOUBLE_EQ(state.streams[0].Signals[1][0], 5.0);
}

// An ASDU is a stream's sample only when its svID is the stream's ID: a
// sender whose svID begins with the ID, ends with it, or carries it in its
// values is another sender. An empty ID is never a stream.
TEST_F(FrameHandlerTest, AStreamIdIsMatchedExactlyAgainstTheSvId) {
  state.streams[0].FilterContentString = "MU1";
  state.streams[1].FilterContentString = "MU10";
  svsim::RawRow inValues = LoudRow();
  inValues[1] = 0x4D553130;  // "MU10"
  RunWithLength(CaptureMode::Recording, "OTHER");
  const std::vector<std::vector<uint8_t>> others{
      SvFrame("MU100", 1, LoudRow()), SvFrame("XMU1", 1, LoudRow()), SvFrame("mu1", 1, LoudRow()),
      SvFrame("XY", 1, inValues), SvFrame(std::string("\x01\x0C\xCD\x04", 4), 1)};
  for (int i = 0; i < 50; ++i) {
    Send(SvFrame("MU1", static_cast<uint16_t>(100 + i), LoudRow()));
    for (const auto& frame : others) Send(frame);
    Send(SvFrame("MU10", static_cast<uint16_t>(200 + i), LoudRow()));
  }
  EXPECT_EQ(views.stored1, 50);
  EXPECT_EQ(views.stored2, 50);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(state.streams[0].SampleCounters[static_cast<size_t>(i)], 100 + i);
    EXPECT_EQ(state.streams[1].SampleCounters[static_cast<size_t>(i)], 200 + i);
  }

  state.streams[1].FilterContentString.clear();
  Send(SvFrame("", 7, LoudRow()));
  Send(SvFrame("MU10", 7, LoudRow()));
  EXPECT_EQ(views.stored2, 50);
}

// A recording keeps every sample: the frame that gives the length is
// recorded like every later one, and a frame with samples of both streams
// is a sample of each: both slots with one ID, or one frame whose ASDUs
// come from both senders.
TEST_F(FrameHandlerTest, AFrameWithBothIdsCountsForBothStreams) {
  state.streams[1].FilterContentString = "MU01";
  RunWithLength(CaptureMode::Recording, "MU01");
  EXPECT_EQ(views.stored1, 1);
  EXPECT_EQ(views.stored2, 1);
  EXPECT_EQ(views.last1, std::make_pair(0, 0));
  EXPECT_EQ(views.last2, std::make_pair(0, 0));
  Send(SvFrame("MU01", 17, LoudRow()));
  EXPECT_EQ(state.streams[0].SampleCounters[1], 17);
  EXPECT_EQ(state.streams[1].SampleCounters[1], 17);
  EXPECT_EQ(views.stored1, 2);
  EXPECT_EQ(views.stored2, 2);
  EXPECT_EQ(views.last1, std::make_pair(1, 17));
  EXPECT_EQ(views.last2, std::make_pair(1, 17));

  // MU01's first ASDU and MU02's second in one frame.
  state.streams[1].FilterContentString = "MU02";
  svsim::StreamConfig config;
  config.svId = "MU01";
  std::vector<svsim::Sample> samples(2);
  samples[0].smpCnt = 18;
  samples[1].smpCnt = 40;
  auto mixed = svsim::FrameBuilder(config).Build(samples);
  const auto second = std::find_end(mixed.begin(), mixed.end(), config.svId.begin(), config.svId.end());
  second[3] = '2';
  Send(mixed);
  EXPECT_EQ(views.stored1, 3);
  EXPECT_EQ(views.stored2, 3);
  EXPECT_EQ(state.streams[0].SampleCounters[2], 18);
  EXPECT_EQ(state.streams[1].SampleCounters[2], 40);
}

// A display capture still only learns the length from its first frame.
TEST_F(FrameHandlerTest, OnlyARecordingKeepsTheLengthFrame) {
  for (const CaptureMode mode : {CaptureMode::Values, CaptureMode::Scope, CaptureMode::Phases}) {
    RunWithLength(mode);
    EXPECT_FALSE(state.streams[0].OffsetsFound) << static_cast<int>(mode);
    EXPECT_EQ(state.streams[0].BlockRow, 0) << static_cast<int>(mode);
    engine->control.StopCapture();
    state.modes.ClearAllModes();
  }
  EXPECT_EQ(views.stored1, 0);
}

// The sink is handed everything a recording keeps of a sample without
// reading the engine's state back: the row just decoded, its smpCnt, the
// frame's capture stamp and the frame's own bytes.
TEST_F(FrameHandlerTest, ARecordedSampleCarriesItsRowStampAndFrame) {
  RunWithLength(CaptureMode::Recording, "MU01");
  const std::vector<uint8_t> frame = SvFrame("MU01", 321, LoudRow(2000));
  ASSERT_TRUE(device.Deliver(frame, -1, 1'700'000'000'123'456));
  ASSERT_EQ(views.stored1, 2);
  EXPECT_EQ(views.last1, std::make_pair(1, 321));
  EXPECT_EQ(views.lastTimeUs, 1'700'000'000'123'456);
  EXPECT_EQ(views.lastFrame, frame);
  const shared::SampleRow& row = state.streams[0].Signals[1];
  EXPECT_EQ(views.lastValues, row);
  EXPECT_NE(row[4], 0.0);
}

// A stream-1 flush leaves the frame to stream 2 and the display block goes
// on: no sample of either stream is lost at a flush.
TEST_F(FrameHandlerTest, AStreamOneFlushLosesNoSampleOfStreamTwo) {
  state.streams[1].FilterContentString = "MU01";
  state.SamplesPerBlock = 300;  // display blocks that do not meet the flushes
  state.ResizeBlocks(300);
  RunWithLength(CaptureMode::Recording, "MU01");
  SendMany("MU01", 3998);
  EXPECT_EQ(views.stored2, 3999);
  Send(SvFrame("MU01", 3999, LoudRow()));
  EXPECT_EQ(Count("BlockFull 0"), 1u);
  EXPECT_EQ(Count("BlockFull 1"), 1u);
  EXPECT_EQ(views.stored1, 4000);
  EXPECT_EQ(views.stored2, 4000);
  EXPECT_EQ(state.streams[0].RecIndex, 0);
  EXPECT_EQ(state.streams[1].RecIndex, 0);
  EXPECT_EQ(state.streams[0].BlockRow, 4000 % 300);
  EXPECT_EQ(state.streams[0].BlockCount, 4000 / 300);
  Send(SvFrame("MU01", 0, LoudRow()));
  EXPECT_EQ(state.streams[0].RecIndex, 1);
  EXPECT_EQ(state.streams[1].RecIndex, 1);
}

// Every ASDU of a frame is one sample, in frame order, through the same
// steps a frame of one ASDU takes: block rows, record buffer, block ends and
// record flushes, which here fall inside frames. None is lost or doubled.
TEST_F(FrameHandlerTest, EveryAsduOfARecordedFrameIsASampleInOrder) {
  state.SamplesPerBlock = 300;
  state.ResizeBlocks(300);
  std::vector<int32_t> stored;
  views.onStore = [&](const StreamSample& sample) {
    if (sample.stream == 0) stored.push_back(sample.smpCnt);
  };
  for (const int asdus : {1, 2, 3, 8}) {
    SCOPED_TRACE(asdus);
    stored.clear();
    state.ResetBlockCounts();
    const size_t writes = Count("BlockFull 0");
    svsim::StreamGenerator gen = testing::MultiAsduStream("MU01", asdus);
    RunMode(CaptureMode::Recording);
    const int frames = 9000 / asdus + 1;
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(Send(gen.Next()));
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(asdus);
    ASSERT_EQ(stored.size(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(stored[i], static_cast<int32_t>(i % 4000)) << i;
    EXPECT_EQ(Count("BlockFull 0") - writes, n / 4000);
    EXPECT_EQ(static_cast<size_t>(state.streams[0].RecIndex), n % 4000);
    EXPECT_EQ(static_cast<size_t>(state.streams[0].BlockCount), n / 300);
    EXPECT_EQ(static_cast<size_t>(state.streams[0].BlockRow), n % 300);
    EXPECT_TRUE(state.modes.CaptureRunning);
  }
  views.onStore = nullptr;
}

// A display block that ends inside a frame is shown and the capture stops
// there: the rest of the frame belongs to no block. In the real-time mode
// the capture goes on, and the rest of the frame starts the next block.
TEST_F(FrameHandlerTest, ADisplayBlockEndingInsideAFrameEndsThere) {
  state.SamplesPerBlock = 300;  // 37 frames of 8 and half of the 38th
  state.ResizeBlocks(300);
  svsim::StreamGenerator gen = testing::MultiAsduStream("MU01", 8);
  RunMode(CaptureMode::Values);
  Send(gen.Next());  // the length, samples 0 to 7
  int frames = 0;
  while (state.modes.CaptureRunning && frames < 100) {
    Send(gen.Next());
    ++frames;
  }
  EXPECT_EQ(frames, 38);
  EXPECT_EQ(Count("ShowRmsValues"), 1u);
  EXPECT_EQ(state.streams[0].BlockRow, 0);
  for (size_t r = 0; r < 300; ++r) ASSERT_EQ(state.streams[0].SampleCounters[r], static_cast<int32_t>(8 + r));

  state.modes.RealTimeValue = true;
  RunMode(CaptureMode::Values);
  Send(gen.Next());  // the length
  const auto first = static_cast<int32_t>(gen.samplesProduced());
  for (int i = 0; i < 38; ++i) Send(gen.Next());
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_EQ(state.streams[0].BlockCount, 2);
  EXPECT_EQ(state.streams[0].BlockRow, 4);
  for (size_t r = 0; r < 4; ++r)
    EXPECT_EQ(state.streams[0].SampleCounters[r], first + 300 + static_cast<int32_t>(r));
  EXPECT_EQ(views.realTimeCalls, 38 * 8);
}

// A message shown part way through a frame lets later frames be handled
// meanwhile; they leave their own bytes in the frame buffer and here change
// the stream's layout. The rest of the frame is still read from its own
// bytes, at its own places.
TEST_F(FrameHandlerTest, TheRestOfAFrameIsReadFromItsOwnBytesAfterAMessage) {
  state.SamplesPerBlock = 300;  // the 300th sample is the 4th of the 38th frame
  state.ResizeBlocks(300);
  std::vector<int32_t> stored;
  views.onStore = [&](const StreamSample& sample) {
    if (sample.stream == 0) stored.push_back(sample.smpCnt);
  };
  int failures = 1;
  views.hook = [&](const std::string& call) {
    if (call.rfind("Duration", 0) == 0 && failures-- > 0) throw std::runtime_error("busy");
  };
  const auto shown = dialogs.onMessage;
  dialogs.onMessage = [&](const kelvora::testing::RecordedMessage& m) {
    shown(m);
    Handle(SvFrame("MU01", 7777, LoudRow(), 4));
  };
  svsim::StreamGenerator gen = testing::MultiAsduStream("MU01", 8);
  RunMode(CaptureMode::Recording);
  for (int i = 0; i < 40; ++i) Send(gen.Next());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  ASSERT_EQ(stored.size(), 40u * 8 + 1);
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(stored[i], static_cast<int32_t>(i));
  EXPECT_EQ(stored[300], 7777);
  for (size_t i = 301; i < stored.size(); ++i) ASSERT_EQ(stored[i], static_cast<int32_t>(i - 1)) << i;
  // Sample 300 went to the row after the other frame's, read with the
  // frame's own eight entries: its voltages are there.
  const svsim::Sample sample = gen.source().SampleAt(300);
  EXPECT_EQ(state.streams[0].SampleCounters[1], 300);
  EXPECT_DOUBLE_EQ(state.streams[0].Signals[1][4], sample.raw[4] / 100000.0);
  EXPECT_EQ(state.streams[0].Layout.Asdus[0].ChannelCount, 8);
  views.onStore = nullptr;
}

// Every sample is recorded and no block is cut short, so the caption at each
// block end counts the samples recorded: the 4000th sample both flushes and
// ends the tenth block.
TEST_F(FrameHandlerTest, RecordingDurationCaptionCountsTheRecordedSamples) {
  RunWithLength(CaptureMode::Recording);  // sample 1
  SendMany("MU01", 399);
  ASSERT_EQ(Count("Duration 0.1s / 400 samples"), 1u);
  SendMany("MU01", 3200, 400);
  EXPECT_EQ(Count("Duration 0.9s / 3600 samples"), 1u);
  EXPECT_EQ(state.streams[0].BlockCount, 9);
  SendMany("MU01", 400, 3600);
  EXPECT_EQ(Count("BlockFull 0"), 1u);
  EXPECT_EQ(state.streams[0].BlockCount, 10);
  // The block end's yield waits for the end of the frame.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Duration 1s / 4000 samples");
  EXPECT_EQ(log.back(), "Yield");
  EXPECT_EQ(views.stored1, 4000);
  EXPECT_TRUE(state.modes.CaptureRunning);  // a recording does not stop at a block end
}

TEST_F(FrameHandlerTest, ValuesBlockEndStopsShowsAndArmsTheRestart) {
  RunWithLength(CaptureMode::Values);
  SendMany("MU01", 399);
  EXPECT_EQ(Count("ShowRmsValues"), 0u);
  EXPECT_FALSE(engine->timers.rearm.IsEnabled());
  log.clear();
  Send(SvFrame("MU01", 400, LoudRow()));
  EXPECT_EQ(state.streams[0].BlockCount, 1);
  EXPECT_EQ(state.streams[0].BlockRow, 0);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(device.IsRunning());
  EXPECT_TRUE(state.modes.ValuesMode);
  // Stopped first: no later frame reaches the block before it is shown.
  const testing::Log expected{"Rings hidden", "Yield", "Yield", "ShowRmsValues", "Yield"};
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(engine->timers.rearm.IsEnabled());
  EXPECT_EQ(engine->timers.rearm.Interval(), kBlockRearmMs);
}

TEST_F(FrameHandlerTest, SilentBlockIsNotShownButTheNextOneFollows) {
  RunWithLength(CaptureMode::Values);
  for (int i = 0; i < 400; ++i) Send(SvFrame("MU01", static_cast<uint16_t>(i), svsim::RawRow{}));
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_EQ(Count("ShowRmsValues"), 0u);
  EXPECT_TRUE(engine->timers.rearm.IsEnabled());
}

TEST_F(FrameHandlerTest, WaveformsScaleAutomaticallyOnlyForTheFirstBlock) {
  RunWithLength(CaptureMode::Scope);
  SendMany("MU01", 400);
  EXPECT_EQ(Count("ShowWaveforms Auto"), 1u);
  controls.value[testing::RecordingControls::Index(RunButton::Waveforms)] = true;
  engine->timerHandlers.OnRearmTimeout();
  EXPECT_TRUE(state.modes.CaptureRunning);
  SendMany("MU01", 400);  // no new length frame after a restart
  EXPECT_EQ(Count("ShowWaveforms Manual"), 1u);
  EXPECT_EQ(state.streams[0].BlockCount, 2);
}

TEST_F(FrameHandlerTest, PhasorBlockUpdatesTheDiagram) {
  RunWithLength(CaptureMode::Phases);
  SendMany("MU01", 400);
  EXPECT_EQ(Count("UpdatePhasorDiagram"), 1u);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_TRUE(engine->timers.rearm.IsEnabled());
}

TEST_F(FrameHandlerTest, RealTimeModeKeepsCapturingAcrossBlockEnds) {
  state.modes.RealTimeValue = true;
  state.modes.RealTimeChannel = 2;
  RunWithLength(CaptureMode::Values);
  SendMany("MU01", 1000);
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_EQ(state.streams[0].BlockCount, 2);
  EXPECT_EQ(Count("ShowRmsValues"), 0u);
  EXPECT_EQ(views.realTimeCalls, 1000);
  EXPECT_EQ(views.lastRealTime.first, 1);
}

TEST_F(FrameHandlerTest, RealTimeSwitchedOnWhileABlockIsShownClearsTheLabels) {
  RunWithLength(CaptureMode::Values);
  views.hook = [this](const std::string& call) {
    if (call == "ShowRmsValues") onYield = [this] { state.modes.RealTimeValue = true; };
  };
  SendMany("MU01", 400);
  const auto shown = std::find(log.begin(), log.end(), "ShowRmsValues");
  ASSERT_NE(shown, log.end());
  EXPECT_EQ(std::count(shown, log.end(), "ClearValueLabels"), 1);
}

TEST_F(FrameHandlerTest, FirstMatchesDisarmTheWatchdog) {
  // In a view stream 2 is never shown: its frames do not count as data, so
  // that a missing stream 1 still ends in the no-data message.
  RunWithLength(CaptureMode::Values);
  ASSERT_TRUE(engine->timers.watchdog.IsEnabled());
  Send(SvFrame("MU02", 1, LoudRow()));
  EXPECT_TRUE(engine->timers.watchdog.IsEnabled());
  EXPECT_FALSE(engine->timers.debounce.IsEnabled());
  EXPECT_TRUE(state.streams[1].OffsetsFound);
  EXPECT_EQ(views.stored2, 0);  // not recording: no stream-2 sample
  Send(SvFrame("MU01", 1, LoudRow()));
  EXPECT_FALSE(engine->timers.watchdog.IsEnabled());
  EXPECT_TRUE(engine->timers.debounce.IsEnabled());

  // Recorded, stream 2 alone is data: it disarms, without the debounce.
  engine->timers.debounce.SetEnabled(false);
  RunWithLength(CaptureMode::Recording, "OTHER");
  Send(SvFrame("MU02", 2, LoudRow()));
  EXPECT_FALSE(engine->timers.watchdog.IsEnabled());
  EXPECT_FALSE(engine->timers.debounce.IsEnabled());
}

TEST_F(FrameHandlerTest, ACaptureWithoutModeFindsTheStreamButDecodesNothing) {
  RunWithLength(CaptureMode::Values);
  state.modes.ValuesMode = false;  // left while the device still runs
  SendMany("MU01", 400);
  EXPECT_TRUE(state.streams[0].OffsetsFound);
  EXPECT_EQ(state.streams[0].BlockRow, 0);
  EXPECT_EQ(state.streams[0].BlockCount, 0);
  EXPECT_TRUE(state.modes.CaptureRunning);
}

// With a station chosen on the Report tab, the report waits for that
// station's next frame; frames of others pass by.
TEST_F(FrameHandlerTest, ReportTakesTheNextFrameOfTheChosenStation) {
  state.ReportStreamId = "MU02";
  RunMode(CaptureMode::Report);
  Send(SvFrame("MU01", 1, LoudRow()));  // length
  for (uint16_t n = 2; n < 10; ++n) Send(SvFrame("MU01", n, LoudRow()));
  // An svID that only contains the chosen one is another station.
  Send(SvFrame("MU02X", 3, LoudRow()));
  EXPECT_TRUE(state.modes.ReportRequested);
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_EQ(Count("CaptureReportFrame"), 0u);
  const auto chosen = SvFrame("MU02", 7, LoudRow(), 12, 2);
  Send(chosen);
  EXPECT_FALSE(state.modes.ReportRequested);
  EXPECT_EQ(views.reportFrame, chosen);
  EXPECT_EQ(Count("CaptureReportFrame"), 1u);
}

// A block is handed over whole: frames of a capture started while it is
// being shown (here from inside the stop's yield) are not written into it,
// and are counted as lost.
TEST_F(FrameHandlerTest, FramesArrivingWhileABlockIsShownStayOutOfIt) {
  RunWithLength(CaptureMode::Values);
  SendMany("MU01", 399, 1);
  int nested = 0;
  onYield = [&] {
    if (nested++ > 0) return;
    // A new RUN of the same mode, and its frames, during the hand-over.
    RunMode(CaptureMode::Values);
    for (uint16_t n = 0; n < 20; ++n) Send(SvFrame("MU01", static_cast<uint16_t>(3000 + n), LoudRow()));
  };
  std::vector<int32_t> shown;
  views.hook = [&](const std::string& call) {
    if (call == "ShowRmsValues")
      shown.assign(state.streams[0].SampleCounters.begin(), state.streams[0].SampleCounters.end());
  };
  Send(SvFrame("MU01", 400, LoudRow()));
  ASSERT_EQ(shown.size(), 400u);
  for (size_t r = 0; r < shown.size(); ++r) ASSERT_EQ(shown[r], static_cast<int32_t>(r + 1)) << r;
  EXPECT_GE(engine->frames.LostFrames(), 19u);
}

TEST_F(FrameHandlerTest, ReportTakesTheNextFrameOfAnyStream) {
  RunMode(CaptureMode::Report);
  EXPECT_EQ(engine->timers.watchdog.Interval(), 4000);
  Send(SvFrame("MU01", 1, LoudRow()));
  const auto other = SvFrame("SomeOtherSender", 1234, LoudRow());
  Send(other);
  EXPECT_FALSE(state.modes.ReportRequested);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_EQ(views.reportFrame, other);
  EXPECT_EQ(views.reportFrame.size(), other.size()) << "the frame's own length, not the learnt one";
  EXPECT_EQ(Count("CaptureReportFrame"), 1u);
}

// The finder reads every frame of a look: three senders of different frame
// lengths, interleaved, are each listed once in the first look; the report
// page is rewritten for each sender new in the look. The look ends at the
// re-arm tick, and the next look lists again (the window keeps the list).
TEST_F(FrameHandlerTest, StreamFinderListsEverySenderOfALook) {
  RunMode(CaptureMode::Id);
  Send(SvFrame("MU01A", 1, LoudRow()));  // the length frame
  log.clear();
  const std::vector<std::vector<uint8_t>> senders{SvFrame("MU01A", 1, LoudRow()),
                                                  SvFrame("MU02B", 1, LoudRow(), 4, 8),
                                                  SvFrame("MU03LONGER", 1, LoudRow(), 12, 3)};
  for (int round = 0; round < 5; ++round)
    for (const auto& frame : senders) ASSERT_TRUE(Send(frame));
  const testing::Log expected{"ReportAnalyse",     "AddStreamId MU01A", "ReportAnalyse",
                              "AddStreamId MU02B", "ReportAnalyse",     "AddStreamId MU03LONGER"};
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_FALSE(engine->timers.watchdog.IsEnabled());
  EXPECT_TRUE(engine->timers.rearm.IsEnabled());
  EXPECT_EQ(engine->timers.rearm.Interval(), kFinderRearmMs);
  EXPECT_FALSE(state.streams[0].OffsetsFound);

  engine->timerHandlers.OnRearmTimeout();
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_TRUE(engine->timers.watchdog.IsEnabled());
  log.clear();
  Send(senders[2]);
  Send(senders[2]);
  EXPECT_EQ(log, (testing::Log{"ReportAnalyse", "AddStreamId MU03LONGER"}));
}

// A bus with hundreds of senders, among them IDs that begin like others
// (MU1, MU10, MU100): every one is listed in the first look, once, however
// many of its frames arrive.
TEST_F(FrameHandlerTest, StreamFinderListsHundredsOfSendersInOneLook) {
  RunMode(CaptureMode::Id);
  Send(SvFrame("MU0", 1, LoudRow()));  // the length frame
  log.clear();
  constexpr int kSenders = 500;
  std::vector<std::vector<uint8_t>> frames;
  for (int n = 0; n < kSenders; ++n) frames.push_back(SvFrame("MU" + std::to_string(n), 1, LoudRow()));
  for (int round = 0; round < 3; ++round)
    for (const auto& frame : frames) ASSERT_TRUE(Send(frame));
  testing::Log expected;
  for (int n = 0; n < kSenders; ++n) {
    expected.push_back("ReportAnalyse");
    expected.push_back("AddStreamId MU" + std::to_string(n));
  }
  EXPECT_EQ(log, expected);
}

TEST_F(FrameHandlerTest, FramesAreIgnoredWhileNoCaptureRuns) {
  RunWithLength(CaptureMode::Values);
  engine->control.StopCapture();
  log.clear();
  Handle(SvFrame("MU01", 1, LoudRow()));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(state.streams[0].OffsetsFound);
  EXPECT_EQ(state.frame.RxFilled, 0);
}

TEST_F(FrameHandlerTest, BlockSizeChangeTakesEffectAtTheNextCapture) {
  RunWithLength(CaptureMode::Values);
  SendMany("MU01", 150);
  engine->control.StopCapture();
  state.SamplesPerBlock = 100;
  state.ResizeBlocks(100);
  RunMode(CaptureMode::Values);
  SendMany("MU01", 1);  // length
  SendMany("MU01", 100);
  EXPECT_EQ(state.streams[0].BlockCount, 1);
  EXPECT_EQ(Count("ShowRmsValues"), 1u);
}

TEST_F(FrameHandlerTest, NoBlockSizeDecodesNothing) {
  state.SamplesPerBlock = 0;
  state.ResizeBlocks(0);
  RunWithLength(CaptureMode::Recording);
  SendMany("MU01", 10);
  EXPECT_TRUE(state.streams[0].OffsetsFound);
  EXPECT_EQ(state.streams[0].BlockRow, 0);
  EXPECT_EQ(views.stored1, 0);
}

TEST_F(FrameHandlerTest, PersistentFailuresGiveUpTheFrameAfterAFewMessages) {
  RunWithLength(CaptureMode::Values);
  device.stopResultAlways = CaptureStatus::Failure(CaptureFailure::Other, QStringLiteral("device gone"));
  SendMany("MU01", 400);
  ASSERT_EQ(dialogs.messages.size(), static_cast<size_t>(kStepAttempts));
  for (const auto& m : dialogs.messages) {
    EXPECT_EQ(m.title, QStringLiteral("unknown exception"));
    EXPECT_EQ(m.text, QStringLiteral("unknown error\r\ndevice gonewhile 'onPacket' event"));
  }
  EXPECT_EQ(Count("ShowRmsValues"), 0u);
  EXPECT_EQ(dialogs.endProgramCalls, 0);
}

TEST_F(FrameHandlerTest, AViewFailingOnceIsCalledAgain) {
  RunWithLength(CaptureMode::Values);
  int failures = 1;
  views.hook = [&](const std::string& call) {
    if (call == "ShowRmsValues" && failures-- > 0) throw std::runtime_error("busy");
  };
  SendMany("MU01", 400);
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(Count("ShowRmsValues"), 2u);
  EXPECT_TRUE(engine->timers.rearm.IsEnabled());
}

TEST_F(FrameHandlerTest, AnIndexFaultInAViewEndsTheProgram) {
  RunWithLength(CaptureMode::Values);
  views.hook = [](const std::string& call) {
    if (call == "ShowRmsValues") throw std::out_of_range("Subscript out of range");
  };
  SendMany("MU01", 400);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(
      dialogs.messages[0].text.startsWith(QStringLiteral("Debug error: Subscript out of range\r\n\r\n"
                                                         "Please inform us under ")));
  EXPECT_TRUE(dialogs.messages[0].text.endsWith(QStringLiteral("We apologise about this trouble!")));
  EXPECT_EQ(dialogs.messages[0].icon, shared::MessageIcon::None);
  EXPECT_EQ(dialogs.endProgramCalls, 1);
}

// A first frame too long for the 16-bit frame length is dropped without a
// word, as any oversized frame; the run goes on and the next frame gives
// the length (and, in a recording, is kept).
TEST_F(FrameHandlerTest, AnOversizedFirstFrameIsDroppedAndTheRunGoesOn) {
  for (const CaptureMode mode : {CaptureMode::Values, CaptureMode::Recording}) {
    SCOPED_TRACE(static_cast<int>(mode));
    state.modes.ClearAllModes();
    state.frame.PacketLength = 120;
    log.clear();
    RunMode(mode);
    const uint64_t refused = engine->frames.RefusedFrames();
    for (const size_t length : {size_t{40000}, size_t{32768}}) Send(std::vector<uint8_t>(length, 0x55));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(engine->frames.RefusedFrames(), refused + 2);
    EXPECT_EQ(state.frame.PacketLength, 120);
    EXPECT_TRUE(state.modes.MeasurePacketLength);
    EXPECT_TRUE(state.modes.CaptureRunning);

    const auto frame = SvFrame("MU01", 0, LoudRow());
    ASSERT_TRUE(Send(frame));
    EXPECT_EQ(state.frame.PacketLength, static_cast<int>(frame.size()));
    EXPECT_FALSE(state.modes.MeasurePacketLength);
    SendMany("MU01", 399);
    if (mode == CaptureMode::Values) {
      EXPECT_EQ(Count("ShowRmsValues"), 0u);
      SendMany("MU01", 1, 400);
      EXPECT_EQ(Count("ShowRmsValues"), 1u) << "a block of 400 frames after the length frame";
    } else {
      EXPECT_EQ(views.stored1, 400) << "the length frame is recorded too";
    }
    EXPECT_TRUE(dialogs.messages.empty());
  }
}

// Frames as a hostile or broken network could deliver them: sampled-values
// frames of either stream cut short, with flipped bytes or with planted tag
// pairs, and plain noise with an svID planted in it.
class FrameNoise {
 public:
  explicit FrameNoise(uint32_t seed) : rng_(seed) {}
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(Pick(0, 255));
    return bytes;
  }
  std::vector<uint8_t> Frame(int maxNoise = 400) {
    if (Pick(0, 1) == 0) {
      std::vector<uint8_t> frame = Bytes(static_cast<size_t>(Pick(0, maxNoise)));
      if (frame.size() > 10) std::memcpy(frame.data() + 5, Pick(0, 1) ? "MU01" : "MU02", 4);
      return frame;
    }
    std::vector<uint8_t> frame = SvFrame(Pick(0, 1) ? "MU01" : "MU02", static_cast<uint16_t>(Pick(0, 65535)),
                                         LoudRow(), 4 * Pick(1, 3), Pick(1, 3));
    const int last = static_cast<int>(frame.size()) - 1;
    switch (Pick(0, 3)) {
      case 0:
        frame.resize(static_cast<size_t>(Pick(0, last + 1)));
        break;
      case 1:
        for (int k = 0; k < 5; ++k)
          frame[static_cast<size_t>(Pick(0, last))] = static_cast<uint8_t>(Pick(0, 255));
        break;
      case 2: {
        const auto at = static_cast<size_t>(Pick(0, last - 1));
        frame[at] = Pick(0, 1) ? 0x87 : 0x82;
        frame[at + 1] = static_cast<uint8_t>(Pick(0, 1) ? 0x60 : 0x02);
        break;
      }
      default:
        break;
    }
    return frame;
  }

 private:
  std::mt19937 rng_;
};

// Whatever the network delivers, the handler stays within its buffers.
TEST_F(FrameHandlerTest, SurvivesArbitraryBytes) {
  FrameNoise noise(88);
  const CaptureMode modes[] = {CaptureMode::Values, CaptureMode::Recording, CaptureMode::Scope,
                               CaptureMode::Phases};
  for (int round = 0; round < 300; ++round) {
    RunMode(modes[noise.Pick(0, 3)]);
    // Random length frame, sometimes a real frame, sometimes a huge one.
    Send(noise.Bytes(static_cast<size_t>(noise.Pick(0, 3) == 0 ? noise.Pick(0, 33000) : noise.Pick(0, 300))));
    for (int i = 0; i < 60; ++i) {
      if (!device.IsRunning()) engine->control.StartCapture(CaptureMode::Values);
      Send(noise.Frame());
    }
  }
  // Blocks did complete along the way, so decoding really ran.
  EXPECT_GT(state.streams[0].BlockCount + static_cast<int>(views.stored1), 0);
}

// The same, with the conditions that stretch the buffers further: lengths
// up to the largest a frame can have, every mode including the report, the
// stream finder and the live value, block sizes down to one row, and frames
// arriving inside the handler's own yields, as a real device delivers them
// while a block is being shown.
TEST_F(FrameHandlerTest, SurvivesArbitraryBytesArrivingInsideItsYields) {
  FrameNoise noise(61850);
  const CaptureMode modes[] = {CaptureMode::Values, CaptureMode::Recording, CaptureMode::Scope,
                               CaptureMode::Phases, CaptureMode::Report,    CaptureMode::Id};
  const char* ids[] = {"MU01", "MU02", "", "MU0", "\x01\x0C"};
  int depth = 0;
  int nested = 0;
  onYield = [&] {
    if (depth > 1 || noise.Pick(0, 3) != 0) return;
    ++depth;
    ++nested;
    Handle(noise.Frame(noise.Pick(0, 9) == 0 ? 33000 : 400));
    --depth;
  };
  for (int round = 0; round < 400; ++round) {
    if (noise.Pick(0, 9) == 0) {
      state.SamplesPerBlock = noise.Pick(1, 600);
      state.ResizeBlocks(state.SamplesPerBlock);
    }
    state.streams[0].FilterContentString = ids[noise.Pick(0, 4)];
    state.streams[1].FilterContentString = ids[noise.Pick(0, 4)];
    state.modes.RealTimeValue = noise.Pick(0, 3) == 0;
    state.modes.RealTimeChannel = static_cast<int16_t>(noise.Pick(0, 9));
    state.modes.ClearAllModes();
    const CaptureMode mode = modes[noise.Pick(0, 5)];
    RunMode(mode);
    const bool huge = noise.Pick(0, 4) == 0;
    Send(noise.Bytes(static_cast<size_t>(huge ? noise.Pick(20000, 32767) : noise.Pick(0, 300))));
    for (int i = 0; i < 40; ++i) {
      if (!device.IsRunning()) engine->control.StartCapture(mode);
      Send(noise.Frame(huge ? 32767 : 400));
      ASSERT_LE(state.frame.RxFilled, state.frame.RxSize);
      ASSERT_LE(state.frame.RxSize, shared::kMaxPacketLength);
    }
  }
  EXPECT_GT(nested, 0);
  EXPECT_GT(state.streams[0].BlockCount + static_cast<int>(views.stored1), 0);
}

}  // namespace
}  // namespace kelvora::capture
