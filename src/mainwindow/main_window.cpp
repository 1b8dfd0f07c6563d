// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <exception>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "mainwindow/exit_page.h"
#include "mainwindow/info_page.h"
#include "mainwindow/revision_history_window.h"
#include "mainwindow/settings_store.h"
#include "mainwindow/status_bar.h"
#include "mainwindow/termination_signals.h"
#include "mainwindow/window_wiring.h"
#include "recorder/recorder_tab.h"
#include "shared/program_identity.h"
#include "views/controls/toggle_button.h"
#include "views/phasor_tab.h"
#include "views/report_tab.h"
#include "views/stream_options.h"
#include "views/values_tab.h"
#include "views/waveforms_tab.h"

namespace kelvora::mainwindow {

MainWindow::MainWindow(MainWindowParts parts, MainWindowOptions options)
    : settings_(parts.settings),
      scaling_(parts.scaling),
      dialogs_(parts.dialogs),
      printers_(parts.printers),
      options_(std::move(options)),
      storeMessages_(parts.dialogs) {
  setObjectName(QStringLiteral("Main"));
  wiring_ = std::make_unique<WindowWiring>(
      dialogs_, WindowWiring::WindowSteps{[this] { SwitchTab(); },
                                          [this](const QString& line) { ShowNoDataMessage(line); }});
  // The engine keeps the decode state; the window and its pages reach it
  // only through the capture control.
  engine_ = std::make_unique<capture::CaptureEngine>(parts.decodeState, settings_, scaling_, parts.capture,
                                                     dialogs_, *wiring_, *wiring_);
  recording_ = std::make_unique<recorder::RecordingRunner>(settings_, scaling_, dialogs_, *engine_,
                                                           shared::ProgramNameAndVersion());
  BuildWindow();
}

MainWindow::~MainWindow() { dialogs_.SetBeforeFatalEnd(nullptr); }

void MainWindow::BuildWindow() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("MainClient"));
  setCentralWidget(client);
  tabStrip_ = new TabStrip(client);
  const auto page = [this](int tab) { return tabStrip_->Page(tab); };

  info_ = std::make_unique<InfoPage>(page(kTabInfo), dialogs_, shared::ProgramVersion(),
                                     InfoPage::Hooks{[this] { tabStrip_->Select(kTabInfo); },
                                                     [this] {
                                                       RevisionHistoryWindow history(this);
                                                       history.exec();
                                                     }});

  // The views read the two stream IDs from the Setup tab.
  const views::StreamIdBoxes idBoxes{[this] { return setup_->StreamId(0); },
                                     [this] { return setup_->StreamId(1); }};
  values_ =
      std::make_unique<views::ValuesTab>(page(kTabValues), scaling_, settings_, engine_->control, idBoxes);
  phasor_ =
      std::make_unique<views::PhasorTab>(page(kTabPhasor), scaling_, settings_, engine_->control, idBoxes);
  waves_ = std::make_unique<views::WaveformsTab>(
      page(kTabWaveforms), scaling_, settings_, engine_->control, dialogs_, idBoxes,
      views::WaveformsTab::Hooks{[this] { SaveSettings(); }, [this] { PrintWaveformsOnChosenPrinter(); },
                                 shared::ProgramNameAndVersion(),
                                 [] {
                                   // Drawn large so that it stays sharp on paper.
                                   views::LogoPicture logo;
                                   logo.resize(1280, 244);
                                   return logo.grab().toImage();
                                 }});
  recorder_ = std::make_unique<recorder::RecorderTab>(
      page(kTabRecorder), settings_, dialogs_, *recording_, [this] { SaveSettings(); },
      [this] { return setup_->StreamId(1); });
  // A fatal error ends the program at once, but never with a recording's
  // files unfinished.
  dialogs_.SetBeforeFatalEnd([this] { recording_->EndRecording(QString()); });
  termination_ = std::make_unique<TerminationSignals>([this](int) { EndOnSignal(); });
  lastResort_ = new QTimer(this);
  lastResort_->setSingleShot(true);
  lastResort_->setInterval(options_.signalGraceMs);
  connect(lastResort_, &QTimer::timeout, this, [this] { EndAtOnce(); });
  report_ =
      std::make_unique<views::ReportTab>(page(kTabReport), settings_, dialogs_, engine_->control, idBoxes);
  connect(report_.get(), &views::ReportTab::PrintRequested, this, &MainWindow::PrintReport);
  setup_ = new SetupTab(page(kTabSetup), settings_, engine_->control, scaling_, dialogs_, printers_, *this);
  exit_ = std::make_unique<ExitPage>(page(kTabExit), [this] { EndClicked(); });

  AddPage(kTabInfo, *info_);
  AddPage(kTabValues, *values_);
  AddPage(kTabPhasor, *phasor_);
  AddPage(kTabWaveforms, *waves_);
  AddPage(kTabRecorder, *recorder_);
  AddPage(kTabReport, *report_);
  AddPage(kTabSetup, *setup_);
  AddPage(kTabExit, *exit_);
  wiring_->Connect({values_.get(), phasor_.get(), waves_.get(), recorder_.get(), report_.get(), setup_});

  // Until an ID box holds an ID, the stream options say so.
  for (views::StreamOptionPair* pair : OptionPairs()) {
    for (int k = 0; k < shared::kStreamCount; ++k) pair->SetCaption(k, NotYetDeterminated());
  }

  statusBar_ = new MainStatusBar(this);
  setStatusBar(statusBar_);

  connect(tabStrip_, &TabStrip::TabSelected, this, [this](int) { SwitchTab(); });
}

void MainWindow::AddPage(int tab, views::TabPage& page) {
  pages_[static_cast<size_t>(tab - 1)] = &page;
  for (QWidget* control : page.Controls()) tabStrip_->AddControl(tab, control);
}

views::TabPage* MainWindow::Page(int tab) const {
  return tab >= 1 && tab <= kTabCount ? pages_[static_cast<size_t>(tab - 1)] : nullptr;
}

std::array<views::StreamOptionPair*, 4> MainWindow::OptionPairs() const {
  return {values_->StreamOptions(), waves_->StreamOptions(), phasor_->StreamOptions(),
          report_->StreamOptions()};
}

bool MainWindow::Load() {
  // The version is fixed in program_identity.
  if (!CheckScreenResolution()) return false;
  // Unreadable keys are told before the set-up goes on with their defaults.
  storeMessages_.Loaded(LoadSettings(settings_));
  // A termination signal while that message was open has shut the window.
  if (engine_->control.Exiting()) return true;
  InitMainForm();
  return true;
}

bool MainWindow::CheckScreenResolution() {
  QSize screen;
  if (options_.screenSize) {
    screen = options_.screenSize();
  } else if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    screen = primary->size();
  }
  if (screen.width() >= kMinimumScreenWidth && screen.height() >= kMinimumScreenHeight) {
    return true;
  }
  dialogs_.ShowMessage(QStringLiteral("Attention"),
                       QStringLiteral("Please change the resolution of the screen \r\n"
                                      "to minimum of 1024x768 pixels!\r\n"
                                      "Program will now terminate!"),
                       shared::MessageIcon::Critical);
  dialogs_.EndProgram();
  return false;
}

void MainWindow::InitMainForm() {
  // Nothing of the set-up shows until it is done. A message of the set-up
  // (no printer, say) can bring the window up early: it comes up maximised
  // then, not at some default size.
  resize(WorkArea());
  setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
  show();
  tabStrip_->hide();

  // Selecting tab 1 below stores the tab; keep the saved one.
  const int savedTab = settings_.MainActiveTab;

  setWindowTitle(shared::ProgramTitle());
  tabStrip_->SetBackgroundColors(Qt::white, QColor(52, 153, 254));
  tabStrip_->move(0, 0);
  tabStrip_->Select(kTabInfo);

  // Colours, and what stays hidden until a page's tab shows it. The
  // Recorder selects its first trigger option; the stored one is put back
  // with the settings below.
  for (views::TabPage* page : pages_) page->InitControls();

  // The Setup boxes from the settings; each write runs its Setup handling.
  setup_->StartWithDefaultBlockSize();
  setup_->ApplyStoredChoices();
  ApplyChannelNames();
  setup_->FillFormatAndUnitLists();
  values_->ClearValueLabels();
  engine_->timers.debounce.SetEnabled(false);
  engine_->timers.debounce.SetInterval(1000);
  setup_->WriteStoredStreamBoxes();

  // The first frame after start-up only gives the frame length, also for
  // a stream finder opened before any RUN.
  engine_->control.SetLiveValue(false);
  engine_->control.SetMeasurePacketLength(true);
  engine_->control.SetLiveChannel(1);

  recorder_->ApplySettings();

  // Stream 1 is the first ID box on every tab (selecting runs the option's
  // handling, which fills the stream slots).
  for (views::StreamOptionPair* pair : OptionPairs()) pair->SelectFirst();
  engine_->control.SetSelectedStream(1);
  waves_->SelectPanMode();

  QCoreApplication::processEvents();

  statusBar_->SetPanelText(4, QString());

  // The hint line tells whether the stream finder was ever used.
  info_->BuildInfoPage(settings_.SetupDone);

  // The tabs light up under the mouse.
  tabStrip_->Bar()->setAttribute(Qt::WA_Hover);

  show();

  // The lists are filled only now, once the window is shown, so that their
  // selection handling finds every setting in place.
  engine_->control.FillAdapterList();
  setup_->FillPrinterList(true, true);
  setup_->SelectStoredPrinter();
  // A termination signal while a message of the set-up was open (no
  // adapter, no printer) has shut the window: nothing may bring it back.
  if (engine_->control.Exiting()) return;

  // Never the Exit tab: the program would end as it starts.
  if (savedTab != kTabExit) tabStrip_->Select(savedTab);

  SwitchTab();

  tabStrip_->show();
  showMaximized();
  initDone_ = true;
  LayoutMainForm();
}

// ------------------------------------------------------------ tab switching

void MainWindow::SwitchTab() {
  if (tabStrip_->Selected() == kTabExit) {
    ExitBranch();
    return;
  }
  try {
    QCoreApplication::processEvents();
    settings_.MainActiveTab = static_cast<int16_t>(tabStrip_->Selected());
    QCoreApplication::processEvents();
    storeMessages_.Saved(SaveMainActiveTab(settings_.MainActiveTab));
    // Leaving a tab ends a recording with its files complete.
    recording_->EndRecording(QString());
    // Every mode ends here. The flags go before the stop: a RUN clicked
    // while the stop yields comes after this tab change, and its mode,
    // capture and button stand.
    const uint64_t starts = engine_->control.Starts();
    engine_->control.LeaveAllModes();
    engine_->control.StopCapture();
    const views::TabChange change([this, starts] { return engine_->control.Starts() != starts; });
    // A view RUN left before its first frame comes back with the debounce
    // timer, as after a STOP.
    engine_->control.GiveBackRunButtons();

    // Every page resets, in tab order: the RUN switch-offs of Values,
    // Waveforms, the Recorder and the Report run their handlers in that order.
    for (views::TabPage* page : pages_) page->Leave(change);
    if (!Page(tabStrip_->Selected())->Enter(change)) {
      // A page lacking a setting (the Recorder its data folder): off to the
      // Setup tab's path box, focused once its page shows.
      tabStrip_->Select(kTabSetup);
      SwitchTab();
      setup_->FocusDataPath();
    }
  } catch (const std::exception& e) {
    TabSwitchFailed(QString::fromLocal8Bit(e.what()));
  }
}

void MainWindow::TabSwitchFailed(const QString& what) {
  dialogs_.ShowMessage(
      QStringLiteral("unknown..."),
      QStringLiteral("unknown error. \r\n") + what + QStringLiteral("\r\nthis happens while changing tabs"),
      shared::MessageIcon::Critical);
  dialogs_.EndProgram();
}

// ----------------------------------------------------------------- shutdown

void MainWindow::ExitBranch() {
  // Exit waits while the RUN button of the tab shown before is held
  // disabled by a starting capture: that tab comes back. A close of the
  // window goes on regardless, so the program always ends when the user
  // closes it. The Report's RUN holds no capture start.
  if (!windowCloseRequested_ && settings_.MainActiveTab != kTabReport) {
    const views::TabPage* former = Page(settings_.MainActiveTab);
    const views::ToggleButton* formerRun = former ? former->RunButton() : nullptr;
    if (formerRun && !formerRun->isEnabled()) {
      tabStrip_->Select(settings_.MainActiveTab);
      return;
    }
  }
  // The program never ends with a recording's files unfinished.
  recording_->EndRecording(QString());
  // A stop that fails leaves CaptureRunning set; waiting for it on the
  // only thread could never end, so the shutdown goes on at once and
  // the device is dropped with the program.
  engine_->control.StopCapture();
  QCoreApplication::processEvents();
  engine_->control.SetExiting();
  UnloadAllForms();
  QCoreApplication::processEvents();
  if (isVisible()) close();
}

void MainWindow::UnloadAllForms() {
  if (closingForms_) return;
  engine_->timers.DisableAll();
  closingForms_ = true;
  // Every other window first (the stream finder, a message still open), the
  // main window last.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isVisible()) window->close();
  }
  close();
  closingForms_ = false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!engine_->control.Exiting()) {
    windowCloseRequested_ = true;
    if (tabStrip_->Selected() == kTabExit) {
      ExitBranch();
    } else {
      tabStrip_->Select(kTabExit);
    }
  }
  event->accept();
}

void MainWindow::EndClicked() {
  // Ends the program at once, but not before a recording's files are
  // complete.
  recording_->EndRecording(QString());
  dialogs_.EndProgramAsAsked();
}

void MainWindow::EndOnSignal() {
  ++signalsReceived_;
  // Whatever state the program is in, no message may wait for a person now:
  // one open closes, and with it the event loop the signal came in on.
  dialogs_.StopAskingUser();
  if (signalsReceived_ > 1) {
    // The first one has not ended the program: this one is never ignored.
    EndAtOnce();
    return;
  }
  lastResort_->start();
  if (!engine_->control.Exiting() && !windowCloseRequested_) close();
  // The shutdown may have run inside a nested loop (a message's) or before
  // the main loop began (a message of the start-up): every loop is left, so
  // that nothing a person would have to close holds the end.
  dialogs_.LeaveEventLoops();
}

void MainWindow::EndAtOnce() {
  lastResort_->stop();
  recording_->CompleteBeforeExit();
  dialogs_.EndProgramAsAsked();
}

void MainWindow::ShowNoDataMessage(const QString& line) {
  if (EndRequested()) {
    // The timed message waits for no one either: the dialogs write it out.
    dialogs_.ShowMessage(QStringLiteral("Attention"), NoDataMessageText(line), shared::MessageIcon::Warning);
    return;
  }
  mainwindow::ShowNoDataMessage(line, options_.noData, this);
}

}  // namespace kelvora::mainwindow
