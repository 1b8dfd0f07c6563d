// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "capture/acquisition_state.h"
#include "capture_test_support.h"

namespace kelvora::capture {
namespace {

using testing::EngineFixture;

// Each test gets a fresh engine from EngineFixture, whose constructor has already filled the
// adapter list with the one usable adapter "lo", so the position stored in settings starts out
// pointing at it.
class CaptureControlTest : public ::testing::Test, public EngineFixture {
 protected:
  CaptureControl& control() { return engine->control; }
  // Reads the newest recorded message; back() on an empty list is undefined, so use it only after
  // a message is known to exist.
  const QString& LastMessage() { return dialogs.messages.back().text; }
};

// An empty condition gives the base filter alone; any other text is joined after exactly one
// blank, so a leading blank in the user's text leaves two blanks in the result.
TEST(CaptureFilterText, AppendsTheUserConditionAfterOneBlank) {
  EXPECT_EQ(CaptureFilterText(QString()), QStringLiteral("ether proto 0x88ba"));
  EXPECT_EQ(CaptureFilterText(QStringLiteral("and vlan")), QStringLiteral("ether proto 0x88ba and vlan"));
  // Nothing trimmed or tested.
  EXPECT_EQ(CaptureFilterText(QStringLiteral(" or x ")), QStringLiteral("ether proto 0x88ba  or x "));
}

// Unusable entries such as "any" are left out of the list, and the stored position is 1-based over
// the usable ones only: position 2 gives entry 1 ("eth1").
TEST_F(CaptureControlTest, AdapterListShowsUsableAdaptersAndPositionCountsOnlyThem) {
  device.adapterList = {{"any", "any", false}, {"eth0", "Intel I210", true}, {"eth1", "eth1", true}};
  controls.adapterEntries.clear();
  settings.UsedNetworkAdapter = 2;
  control().FillAdapterList();
  EXPECT_EQ(controls.adapterEntries, (std::vector<QString>{"Intel I210", "eth1"}));
  EXPECT_EQ(controls.selectedAdapter, 1);

  settings.UsedNetworkAdapter = 1;
  // Position 1 is the first usable adapter, eth0, which sits at index 1 of the device's full list
  // because "any" comes before it.
  control().InitNetworkAdapter(kRecorderBufferSize);
  EXPECT_EQ(device.selectedAdapter, 1);  // the second entry of the collection
  ASSERT_EQ(device.configs.size(), 1u);
  // The buffer size passed in and the base filter reach the device; the other two fields are the
  // values this set-up always produces here.
  EXPECT_EQ(device.configs[0],
            (CaptureConfig{kRecorderBufferSize, 0, true, QStringLiteral("ether proto 0x88ba")}));

  // The user's filter condition is added to the next set-up only, as the second recorded config
  // shows.
  settings.Filterstring = QStringLiteral("and ether src 00:1a:2b:3c:4d:01");
  control().InitNetworkAdapter(kViewBufferSize);
  ASSERT_EQ(device.configs.size(), 2u);
  EXPECT_EQ(device.configs[1],
            (CaptureConfig{kViewBufferSize, 0, true,
                           QStringLiteral("ether proto 0x88ba and ether src 00:1a:2b:3c:4d:01")}));
}

// A stored position of 5 with two adapters: the control first tries zero-based entry 4, which
// fails, then falls back to entry 0 and writes position 1 back to the settings.
TEST_F(CaptureControlTest, StoredAdapterBeyondTheListSelectsTheFirst) {
  device.adapterList = {{"eth0", "eth0", true}, {"eth1", "eth1", true}};
  controls.adapterEntries.clear();
  settings.UsedNetworkAdapter = 5;
  log.clear();
  control().FillAdapterList();
  EXPECT_EQ(settings.UsedNetworkAdapter, 1);
  EXPECT_EQ(controls.selectedAdapter, 0);
  // The log proves the order: the out-of-range selection is tried before the fallback.
  EXPECT_EQ(log, (testing::Log{"Select adapter 4", "Select adapter 0"}));
}

// With no usable adapter nothing is added or selected, and the stored position is still reset to
// 1; a single call returning proves the fallback does not keep retrying.
TEST_F(CaptureControlTest, NoUsableAdapterLeavesAnEmptyListWithoutLooping) {
  device.adapterList = {{"any", "any", false}};
  controls.adapterEntries.clear();
  controls.selectedAdapter = -1;
  settings.UsedNetworkAdapter = 3;
  control().FillAdapterList();
  EXPECT_TRUE(controls.adapterEntries.empty());
  EXPECT_EQ(controls.selectedAdapter, -1);
  EXPECT_EQ(settings.UsedNetworkAdapter, 1);
  // A RUN then sets nothing up, and its start is refused with a message
  // that says why: the mode ends, the buttons are back at RUN, the program
  // goes on.
  device.configs.clear();
  // All four RUN buttons start pressed, so the refused start can be seen releasing every one of
  // them.
  controls.value.fill(true);
  control().InitNetworkAdapter(kViewBufferSize);
  EXPECT_TRUE(device.configs.empty());
  // A set-up with nothing to set up is silent; the message comes only with the start.
  EXPECT_TRUE(dialogs.messages.empty());
  control().StartCapture(CaptureMode::Values);
  EXPECT_EQ(device.starts, 0);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_FALSE(engine->timers.watchdog.IsEnabled());
  EXPECT_EQ(controls.value, (std::array<bool, 4>{false, false, false, false}));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_EQ(LastMessage(), QStringLiteral("Can't receive packets!\r\n\r\nReason:\r\n"
                                          "- no usable network adapter was found (see 'Setup')"));
  EXPECT_EQ(dialogs.endProgramCalls, 0);
}

// A set-up that fails says so itself; the start that follows starts nothing
// and gives the buttons back without a second message.
TEST_F(CaptureControlTest, AFailedSetUpStartsNothing) {
  // The list holds only "lo", so position 7 has no adapter; the set-up reports its own failure
  // under the title "unknown exception".
  settings.UsedNetworkAdapter = 7;  // beyond the list
  control().InitNetworkAdapter(kViewBufferSize);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("unknown exception"));
  control().StartCapture(CaptureMode::Scope);
  EXPECT_EQ(device.starts, 0);
  EXPECT_FALSE(state.modes.WaveformsMode);
  // The refused start adds no second message.
  EXPECT_EQ(dialogs.messages.size(), 1u);
  // The next good set-up starts again.
  settings.UsedNetworkAdapter = 1;
  // Position 1 is "lo" again, and a start after a good set-up runs.
  control().InitNetworkAdapter(kViewBufferSize);
  control().StartCapture(CaptureMode::Scope);
  EXPECT_TRUE(state.modes.CaptureRunning);
}

// Both answers are tried: the failed listing asks a critical Yes/No question, and only Yes ends
// the program.
TEST_F(CaptureControlTest, AFailedAdapterListAsksWhetherToEnd) {
  for (auto answer : {shared::MessageAnswer::Yes, shared::MessageAnswer::No}) {
    dialogs.answers = {answer};
    dialogs.endProgramCalls = 0;
    // The failure is queued again in each pass so every pass takes the failing path.
    device.adapterListResult = CaptureStatus::Failure(CaptureFailure::Other, QStringLiteral("no devices"));
    control().FillAdapterList();
    EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("Attention"));
    EXPECT_EQ(dialogs.messages.back().buttons, shared::MessageButtons::YesNo);
    EXPECT_EQ(dialogs.messages.back().icon, shared::MessageIcon::Critical);
    EXPECT_EQ(LastMessage(),
              QStringLiteral("In a correct environment this error should not happen!\r\n\r\n"
                             "Maybe WinPcap or PacketX is not installed. Therefore no "
                             "networkadapter was found.\r\n\r\n\r\nShould the program be finished?"));
    EXPECT_EQ(dialogs.endProgramCalls, answer == shared::MessageAnswer::Yes ? 1 : 0);
  }
}

// Only a recording, which shows nothing within milliseconds, lets the
// device batch its frames; a view started after it is prompt again.
TEST_F(CaptureControlTest, EachModeArmsItsWatchdogAndSetsOnlyItsFlag) {
  // One row per mode: Report arms the watchdog for 4000 ms, every other mode for 2000 ms, and only
  // Recording gets batched delivery.
  struct Case {
    CaptureMode mode;
    int interval;
    // A pointer to member lets one loop read each mode's own flag.
    bool capture::CaptureModes::*flag;
    Delivery delivery;
  } cases[] = {{CaptureMode::Report, 4000, &capture::CaptureModes::ReportRequested, Delivery::Prompt},
               {CaptureMode::Scope, 2000, &capture::CaptureModes::WaveformsMode, Delivery::Prompt},
               {CaptureMode::Recording, 2000, &capture::CaptureModes::RecordingMode, Delivery::Batched},
               {CaptureMode::Values, 2000, &capture::CaptureModes::ValuesMode, Delivery::Prompt},
               {CaptureMode::Phases, 2000, &capture::CaptureModes::PhasorMode, Delivery::Prompt},
               {CaptureMode::Id, 2000, &capture::CaptureModes::StreamFinderMode, Delivery::Prompt}};
  for (const Case& c : cases) {
    // Modes and watchdog are reset before each case, so what is seen afterwards comes from this
    // start alone.
    state.modes.ClearAllModes();
    engine->timers.watchdog.SetEnabled(false);
    control().StartCapture(c.mode);
    EXPECT_EQ(engine->timers.watchdog.Interval(), c.interval) << static_cast<int>(c.mode);
    EXPECT_TRUE(engine->timers.watchdog.IsEnabled());
    EXPECT_TRUE(state.modes.*c.flag);
    int set = 0;
    // Summing the bool flags of all rows counts the set flags; a total of 1 means the start set
    // its own flag and no other.
    for (const Case& other : cases) set += state.modes.*other.flag;
    EXPECT_EQ(set, 1);
    EXPECT_TRUE(state.modes.CaptureRunning);
    EXPECT_EQ(device.delivery(), c.delivery) << static_cast<int>(c.mode);
  }
}

// The real-time mode's live value is batched too; the Values blocks are not.
TEST_F(CaptureControlTest, TheLiveValueIsHandedOverInBatches) {
  // RealTimeValue alone switches a Values start from prompt to batched delivery.
  for (const bool realTime : {true, false}) {
    state.modes.RealTimeValue = realTime;
    control().StartCapture(CaptureMode::Values);
    EXPECT_EQ(device.delivery(), realTime ? Delivery::Batched : Delivery::Prompt) << realTime;
  }
}

// A second start on a running capture stops the device once, starts it again and clears each
// stream's OffsetsFound.
TEST_F(CaptureControlTest, StartWhileRunningStopsFirstAndForgetsTheOffsets) {
  control().StartCapture(CaptureMode::Values);
  state.streams[0].OffsetsFound = true;
  state.streams[1].OffsetsFound = true;
  log.clear();
  const int stops = device.stops;
  control().StartCapture(CaptureMode::Values);
  EXPECT_EQ(device.stops, stops + 1);
  EXPECT_EQ(device.starts, 2);
  EXPECT_TRUE(device.IsRunning());
  EXPECT_FALSE(state.streams[0].OffsetsFound);
  EXPECT_FALSE(state.streams[1].OffsetsFound);
  // A stop hides the rings and yields twice; the new start then shows the rings again.
  EXPECT_EQ(log, (testing::Log{"Rings hidden", "Yield", "Yield", "Rings shown"}));
}

// Even with the device idle, a stop whose flag says running does every step: it hides the rings,
// yields twice, clears the collection, resets the flag and reports success.
TEST_F(CaptureControlTest, StopWithNothingRunningRunsEveryStep) {
  state.modes.CaptureRunning = true;  // left set by an earlier failure
  log.clear();
  EXPECT_TRUE(control().StopCapture().ok());
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_EQ(device.collectionClears, 1);
  EXPECT_EQ(log, (testing::Log{"Rings hidden", "Yield", "Yield"}));
}

// A stop failure of kind Other returns the device's text and ends the stop right after the rings
// are hidden: no yields, no collection clear, and CaptureRunning stays set.
TEST_F(CaptureControlTest, AnotherStopFailureEndsTheStopThere) {
  control().StartCapture(CaptureMode::Values);
  // Queued results are taken by the next stop call.
  device.stopResults.push_back(CaptureStatus::Failure(CaptureFailure::Other, QStringLiteral("busy")));
  const int clears = device.collectionClears;
  log.clear();
  const CaptureStatus status = control().StopCapture();
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.text, QStringLiteral("busy"));
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_EQ(device.collectionClears, clears);
  EXPECT_EQ(log, (testing::Log{"Rings hidden"}));
}

// A start always runs the stop steps first, even with nothing running; the filter rejection then
// hides the rings, enables Report, releases each RUN button in order, enables the Values and
// Phasor buttons and shows a warning, without ending the program.
TEST_F(CaptureControlTest, RejectedFilterResetsTheButtonsAndSaysSo) {
  state.streams[0].OffsetsFound = true;
  controls.value.fill(true);
  device.startResults.push_back(
      CaptureStatus::Failure(CaptureFailure::FilterRejected, QStringLiteral("syntax")));
  log.clear();
  control().StartCapture(CaptureMode::Phases);
  EXPECT_FALSE(state.modes.CaptureRunning);
  // The refused mode ends: nothing may restart it, no ring stays, and every
  // RUN button is usable again, the Phasor one too.
  EXPECT_FALSE(state.modes.PhasorMode);
  EXPECT_FALSE(controls.ringsVisible);
  EXPECT_FALSE(engine->timers.watchdog.IsEnabled());
  EXPECT_FALSE(state.streams[0].OffsetsFound);
  const testing::Log expected{"Rings hidden",
                              "Yield",
                              "Yield",
                              "Rings shown",
                              "Rings hidden",
                              "Enabled Report on",
                              "Value Waveforms off",
                              "Value Recorder off",
                              "Value Values off",
                              "Value Phasor off",
                              "Enabled Values on",
                              "Enabled Phasor on",
                              "Message Attention"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(controls.value, (std::array<bool, 4>{false, false, false, false}));
  EXPECT_EQ(LastMessage(), QStringLiteral("Can't receive packets!\r\n\r\nReason:\r\n"
                                          "- filter setup ('Packet filter condition') isn't correct"));
  EXPECT_EQ(dialogs.messages.back().icon, shared::MessageIcon::Warning);
  EXPECT_EQ(dialogs.endProgramCalls, 0);
}

// Missing capture rights, an adapter that went away and any other failure
// the device gives a reason for are named with the adapter, and the program
// goes on, since ending it would mend none of them; only a failure without
// a reason ends the program.
TEST_F(CaptureControlTest, OtherStartFailuresSaySoAndEndOnlyWhenBeyondRepair) {
  // Failures with a reason name the adapter "lo" and let the program go on; a failure of kind
  // Other with an empty reason gives the generic text and ends the program once.
  struct Case {
    CaptureFailure kind;
    CaptureMode mode;
    QString message;
    int ends;
  } cases[] = {{CaptureFailure::PermissionDenied, CaptureMode::Recording,
                QStringLiteral("Can't receive packets!\r\n\r\nReason:\r\n"
                               "- no permission to capture on this adapter (see README)"),
                0},
               {CaptureFailure::AdapterGone, CaptureMode::Values,
                QStringLiteral("Can't receive packets!\r\n\r\nReason:\r\n"
                               "- the network adapter 'lo' isn't available (refused)"),
                0},
               {CaptureFailure::Other, CaptureMode::Report,
                QStringLiteral("Can't receive packets!\r\n\r\nReason:\r\n"
                               "- the network adapter 'lo' can't capture: refused"),
                0},
               {CaptureFailure::Other, CaptureMode::Values,
                QStringLiteral("Unknown error!\r\n\r\nCan't handle network connection!\r\n\r\n"
                               "Reason:\r\n- setup isn't correct"),
                1}};
  for (const Case& c : cases) {
    dialogs.endProgramCalls = 0;
    dialogs.messages.clear();
    // The row's end count tells whether the queued failure carries the reason "refused" or an
    // empty text.
    const bool withReason = c.ends == 0;
    device.startResults.push_back(
        CaptureStatus::Failure(c.kind, withReason ? QStringLiteral("refused") : QString()));
    // Each case sets the adapter up again before its start, so the start fails on the queued start
    // result and not on the set-up.
    control().InitNetworkAdapter(kViewBufferSize);
    control().StartCapture(c.mode);
    EXPECT_FALSE(state.modes.CaptureRunning) << static_cast<int>(c.mode);
    EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("Attention"));
    EXPECT_EQ(dialogs.messages.back().icon, shared::MessageIcon::Warning);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(dialogs.endProgramCalls, c.ends) << static_cast<int>(c.mode);
    // One message: the watchdog armed for the mode is off again.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    // The watchdog is checked only where the program goes on.
    if (withReason) {
      EXPECT_FALSE(engine->timers.watchdog.IsEnabled());
    }
  }
}

// The first length is stored and MeasurePacketLength is cleared; later calls still store the
// length, up to 32767.
TEST_F(CaptureControlTest, LearnsTheLengthOfAFrame) {
  std::vector<uint8_t> frame(123);
  state.modes.MeasurePacketLength = true;
  EXPECT_TRUE(control().LearnFrameLength(Packet{123, frame}).ok());
  EXPECT_EQ(state.frame.PacketLength, 123);
  EXPECT_FALSE(state.modes.MeasurePacketLength);
  EXPECT_TRUE(control().LearnFrameLength(Packet{32767, frame}).ok());
  EXPECT_EQ(state.frame.PacketLength, 32767);
  // 32768 is refused with "Overflow", and the stored length keeps its previous value of 32767.
  const CaptureStatus overflow = control().LearnFrameLength(Packet{32768, frame});
  EXPECT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.text, QStringLiteral("Overflow"));
  EXPECT_EQ(state.frame.PacketLength, 32767);
}

// A negative wait is passed on as 0, and the follow-up runs after either wait.
TEST_F(CaptureControlTest, NegativeWaitWaitsNothing) {
  int followed = 0;
  control().WaitMilliseconds(-5, [&] { ++followed; });
  control().WaitMilliseconds(250, [&] { ++followed; });
  EXPECT_EQ(waits, (std::vector<int32_t>{0, 250}));
  EXPECT_EQ(followed, 2);
}

// The fixture's 400 samples per block pass without a message; 0 refuses the run with an Attention
// message that names 'Samplings'.
TEST_F(CaptureControlTest, EmptyBlockSizeRefusesTheRun) {
  EXPECT_FALSE(control().RefuseEmptyBlockSize());
  EXPECT_TRUE(dialogs.messages.empty());
  state.SamplesPerBlock = 0;
  EXPECT_TRUE(control().RefuseEmptyBlockSize());
  EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("Attention"));
  EXPECT_TRUE(LastMessage().contains(QStringLiteral("'Samplings'")));
}

}  // namespace
}  // namespace kelvora::capture
