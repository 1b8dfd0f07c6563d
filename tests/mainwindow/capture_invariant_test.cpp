// SPDX-License-Identifier: GPL-3.0-or-later
// Random sequences of clicks, tab changes, timer ticks, frames that arrive
// (at once or from the event loop) or stay away, the stream finder and a
// capture that ends by itself, driven through the real main window and the
// fake capture device. After every step:
//  - no RUN button is held disabled with nothing armed to give it back,
//  - no mode runs or waits to be restarted once its owner has left it,
//  - the device runs only for a mode that is running.
// The sequences are seeded, so a failure names the seed and step that
// repeat it.

#include <QListWidget>
#include <QTimer>
#include <cstdlib>
#include <random>
#include <sstream>

#include "capture/acquisition_state.h"
#include "mainwindow/main_window_fixture.h"
#include "mainwindow/stream_finder_window.h"
#include "recorder/recorder_tab.h"
#include "svsim/frame_builder.h"
#include "views/controls/toggle_button.h"
#include "views/report_tab.h"

namespace kelvora::testing {
namespace {

using namespace mainwindow;

class CaptureInvariantTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(data_.isValid());
    device.adapterList = {{QStringLiteral("sv0"), QStringLiteral("Simulated bus"), true}};
    Store(QStringLiteral("Path of stored data"), data_.path());
    Store(QStringLiteral("FilterContentString"), QStringLiteral("MU01"));
    Store(QStringLiteral("FilterContentString2"), QStringLiteral("MU02_second"));
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("2"));
    Store(QStringLiteral("Internal Delay"), QStringLiteral("0"));
    noDataTiming = {1, 1};
  }

  void Begin() {
    Start();
    window->Engine().timers.HoldClocks();
    window->Engine().control.SetWait([](int32_t) {});
    // A user's click or tab change may wait in the queue whenever the
    // program yields: some yields find one there.
    window->Engine().control.SetYield([this] {
      if (rng_() % 4 == 0) QueueUserAction();
      ++busy_;
      QApplication::processEvents();
      --busy_;
    });
    // Short blocks, so that block ends come often.
    Box(2)->setText(QStringLiteral("12"));
    ASSERT_EQ(state.SamplesPerBlock, 12);
  }

  capture::CaptureTimerSet& Timers() const { return window->Engine().timers; }
  views::ToggleButton* Toggle(const char* name) const {
    return Find<views::ToggleButton>(QLatin1String(name));
  }

  std::vector<uint8_t> NextFrame(int sender) {
    static const struct {
      const char* id;
      int entries, asdus;
    } kSenders[] = {{"MU01", 8, 1}, {"MU02_second", 4, 1}, {"OTHER_SENDER_ON_THE_BUS", 12, 2}};
    const auto& s = kSenders[sender];
    svsim::StreamConfig config;
    config.svId = s.id;
    config.entries = s.entries;
    config.asdusPerFrame = s.asdus;
    std::vector<svsim::Sample> samples(static_cast<size_t>(s.asdus));
    for (auto& sample : samples) {
      sample.smpCnt = static_cast<uint16_t>(counters_[static_cast<size_t>(sender)]++ % 4000);
      for (int e = 0; e < 8; ++e)
        sample.raw[static_cast<size_t>(e)] = 1000 * (e + 1) * ((sample.smpCnt % 2) ? 1 : -1);
    }
    return svsim::FrameBuilder(config).Build(samples);
  }

  // What must hold between any two steps; empty when it does.
  std::string Violation() const {
    std::ostringstream out;
    const capture::CaptureModes& m = state.modes;
    const int tab = SelectedTab();
    const bool finderOpen = window->StreamFinder() != nullptr;
    const bool viewWaiting = Timers().watchdog.IsCounting() && m.CaptureRunning &&
                             (m.ValuesMode || m.PhasorMode || m.WaveformsMode);
    for (const char* name : {"CWButton4", "CWButton2", "CWButton1"}) {
      if (!Toggle(name)->isEnabled() && !Timers().debounce.IsCounting() && !viewWaiting)
        out << name << " disabled with nothing armed to enable it; ";
    }
    struct Owner {
      bool flag;
      const char* mode;
      bool owned;
    } owners[] = {
        {m.ValuesMode, "ValuesMode", tab == kTabValues && Toggle("CWButton4")->Value()},
        {m.PhasorMode, "PhasorMode", tab == kTabPhasor && Toggle("CWButton2")->Value()},
        {m.WaveformsMode, "WaveformsMode", tab == kTabWaveforms && Toggle("CWButton1")->Value()},
        {m.RecordingMode, "RecordingMode", tab == kTabRecorder},
        {m.ReportRequested, "ReportRequested", tab == kTabReport},
        {m.StreamFinderMode, "StreamFinderMode", finderOpen},
    };
    bool anyMode = false;
    for (const Owner& o : owners) {
      anyMode = anyMode || o.flag;
      if (o.flag && !o.owned) out << o.mode << " set though its owner left; ";
    }
    // A mode is running or its restart is armed.
    if ((m.ValuesMode || m.PhasorMode || m.WaveformsMode || m.StreamFinderMode) && !m.CaptureRunning &&
        !Timers().rearm.IsCounting())
      out << "a mode neither runs nor waits for its restart; ";
    if ((m.RecordingMode || m.ReportRequested) && !m.CaptureRunning) out << "recording/report not running; ";
    if (m.CaptureRunning && !anyMode) out << "a capture runs for no mode; ";
    if (device.IsRunning() != m.CaptureRunning) out << "device and CaptureRunning disagree; ";
    // The RUN buttons of the Report and Recorder tabs are there when no
    // capture of theirs waits.
    if (tab == kTabReport && !m.ReportRequested && !window->Report()->RunButton()->isVisibleTo(window.get()))
      out << "Report RUN hidden; ";
    if (tab == kTabRecorder && !m.RecordingMode &&
        !(window->Recorder()->RunButton()->isVisibleTo(window.get()) &&
          window->Recorder()->RunButton()->isEnabled()))
      out << "Recorder RUN not usable; ";
    return out.str();
  }

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // What was done, for the failure message.
  void Trace(const std::string& what) {
    const capture::CaptureModes& m = state.modes;
    std::string flags;
    for (auto [set, letter] : {std::pair{m.ValuesMode, 'V'},
                               {m.PhasorMode, 'P'},
                               {m.WaveformsMode, 'S'},
                               {m.RecordingMode, 'R'},
                               {m.ReportRequested, 'Q'},
                               {m.StreamFinderMode, 'I'},
                               {m.CaptureRunning, '*'}})
      if (set) flags += letter;
    if (window) {
      flags += " btn:";
      for (const char* name : {"CWButton4", "CWButton2", "CWButton1"}) {
        const auto* b = window->findChild<views::ToggleButton*>(QLatin1String(name));
        flags += b->Value() ? (b->isEnabled() ? "1" : "d1") : (b->isEnabled() ? "0" : "d0");
      }
      flags += " starts:" + std::to_string(device.starts);
    }
    trace_.push_back(what + " [tab " + std::to_string(SelectedTab()) + " " + flags + "]");
    if (trace_.size() > 40) trace_.erase(trace_.begin());
  }
  std::string TraceText() const {
    std::string all;
    for (const auto& t : trace_) all += "\n  " + t;
    return all;
  }

  void FireACountingTimer() {
    std::vector<capture::CaptureTimer*> counting;
    for (capture::CaptureTimer* t : {&Timers().watchdog, &Timers().rearm, &Timers().debounce})
      if (t->IsCounting()) counting.push_back(t);
    if (counting.empty()) return;
    capture::CaptureTimer* t = counting[static_cast<size_t>(Pick(0, static_cast<int>(counting.size()) - 1))];
    Trace("fire " + t->qtimer().objectName().toStdString());
    t->Fire();
  }

  void FramesArrive() {
    const int n = Pick(1, 30);
    const bool queued = Pick(0, 2) == 0;
    Trace(std::to_string(n) + (queued ? " frames queued" : " frames"));
    for (int i = 0; i < n; ++i) {
      const int sender = Pick(0, 9) < 7 ? 0 : Pick(1, 2);
      if (queued) {
        if (device.IsRunning()) device.Post(NextFrame(sender));
      } else if (!device.Deliver(NextFrame(sender))) {
        break;
      }
    }
    if (queued) QApplication::processEvents();
  }

  // The adapter goes away under a running capture, one time in `odds`.
  void MaybeLoseTheInterface(int odds) {
    if (device.IsRunning() && Pick(0, odds - 1) == 0)
      device.EndByItself(QStringLiteral("The interface disappeared"));
  }

  // A click, tab change or close that the user made while the program was
  // busy: it runs at the next yield, wherever that is.
  void QueueUserAction() {
    const int action = Pick(0, 5);
    QTimer::singleShot(0, window.get(), [this, action] {
      ++busy_;
      struct Done {
        int& busy;
        ~Done() { --busy; }
      } done{busy_};
      Trace("queued user action " + std::to_string(action));
      if (StreamFinderWindow* finder = window->StreamFinder()) {
        if (action == 0) finder->OkButton()->click();
        return;
      }
      const int tab = SelectedTab();
      switch (action) {
        case 0:
        case 1:
          window->Tabs()->Select(Pick(kTabInfo, kTabSetup));
          break;
        default:
          if (tab == kTabValues) Toggle("CWButton4")->click();
          if (tab == kTabPhasor) Toggle("CWButton2")->click();
          if (tab == kTabWaveforms) Toggle("CWButton1")->click();
          if (tab == kTabReport) window->Report()->RunButton()->click();
          break;
      }
      Trace("after queued user action " + std::to_string(action));
    });
  }

  // One step that can happen while the stream finder is open (modal).
  void FinderStep() {
    switch (Pick(0, 5)) {
      case 0:
      case 1:
        FramesArrive();
        break;
      case 2:
        FireACountingTimer();
        break;
      case 3:
        QApplication::processEvents();
        break;
      case 4:
        MaybeLoseTheInterface(6);
        break;
      default:
        WaitFor([this] { return state.modes.CaptureRunning || !window->StreamFinder(); }, 300);
        break;
    }
  }

  // The finder runs modally: its steps are driven from its own event loop,
  // each followed by the check, until it closes.
  void OpenTheStreamFinder(int steps) {
    int done = 0;
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      StreamFinderWindow* finder = window->StreamFinder();
      // Only between two whole steps: not inside a yield or another action.
      if (!finder || busy_ > 0) return;
      ++busy_;
      struct Done {
        int& busy;
        ~Done() { --busy; }
      } stepDone{busy_};
      if (done >= steps) {
        QListWidget* list = finder->List();
        if (list->count() > 0 && Pick(0, 1) == 0) list->item(0)->setCheckState(Qt::Checked);
        finder->OkButton()->click();
        return;
      }
      ++done;
      FinderStep();
      --busy_;
      if (window->StreamFinder() == finder && busy_ == 0) violation_ = Violation();
      ++busy_;
      if (!violation_.empty()) finder->OkButton()->click();
    });
    driver.start();
    Find<QPushButton>(QStringLiteral("Command7"))->click();  // returns once closed
    driver.stop();
  }

  void Step() {
    if (Pick(0, 3) == 0) QueueUserAction();
    const int tab = SelectedTab();
    const int what = Pick(0, 11);
    Trace("step " + std::to_string(what));
    switch (what) {
      case 0:
      case 1:
        FramesArrive();
        break;
      case 2:
      case 3:
        FireACountingTimer();
        break;
      case 4:
        window->Tabs()->Select(Pick(kTabInfo, kTabSetup));
        break;
      case 5:
      case 6:
      case 7:
        if (tab == kTabValues) Toggle("CWButton4")->click();
        if (tab == kTabPhasor) Toggle("CWButton2")->click();
        if (tab == kTabWaveforms) Toggle("CWButton1")->click();
        if (tab == kTabReport) window->Report()->RunButton()->click();
        if (tab == kTabRecorder && Pick(0, 2) == 0) window->Recorder()->RunButton()->click();
        break;
      case 8:
        if (tab == kTabValues) Find<QCheckBox>(QStringLiteral("Check5"))->click();
        if (tab == kTabSetup && Pick(0, 1) == 0) OpenTheStreamFinder(Pick(0, 12));
        if (tab == kTabSetup && Box(12)->text().isEmpty()) Box(12)->setText(QStringLiteral("MU01"));
        break;
      case 9:
        MaybeLoseTheInterface(5);
        break;
      default:
        QApplication::processEvents();
        break;
    }
  }

  void Drive(uint32_t seed, int steps) {
    rng_.seed(seed);
    for (int i = 0; i < steps; ++i) {
      Step();
      QApplication::processEvents();  // what the user queued has run
      if (violation_.empty()) violation_ = Violation();
      ASSERT_TRUE(violation_.empty())
          << "seed " << seed << ", step " << i << ": " << violation_ << TraceText();
    }
  }

  QTemporaryDir data_;
  std::mt19937 rng_;
  std::array<uint32_t, 3> counters_{};
  std::string violation_;
  std::vector<std::string> trace_;
  // Above 0 while a yield, a queued action or a finder step runs: the state
  // is then between two steps of its own and is not checked.
  int busy_ = 0;
};

TEST_F(CaptureInvariantTest, NoSequenceStrandsARunButtonOrRestartsALeftMode) {
  Begin();
  uint32_t first = 1, last = 40;
  // KELVORA_SEED=n repeats one sequence.
  if (const char* one = std::getenv("KELVORA_SEED")) first = last = static_cast<uint32_t>(std::atoi(one));
  for (uint32_t seed = first; seed <= last; ++seed) {
    Drive(seed, 150);
    if (HasFatalFailure()) return;
  }
  // However it went, the program still ends through the Exit tab once the
  // buttons are back, and no message ended it on the way.
  if (Timers().debounce.IsCounting()) Timers().debounce.Fire();
  EXPECT_EQ(dialogs.endProgramCalls, 0);
  window->Tabs()->Select(kTabExit);
  EXPECT_TRUE(state.modes.Exiting);
}

}  // namespace
}  // namespace kelvora::testing
