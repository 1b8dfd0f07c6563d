// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "capture/capture_engine.h"
#include "mainwindow/decorations.h"
#include "mainwindow/info_page.h"
#include "mainwindow/printers.h"
#include "mainwindow/revision_history_window.h"
#include "mainwindow/settings_store.h"
#include "mainwindow/status_bar.h"
#include "mainwindow/stream_finder_window.h"
#include "mainwindow/twips.h"
#include "recorder/recorder_tab.h"
#include "shared/number_text.h"
#include "shared/program_identity.h"
#include "views/controls/graph.h"
#include "views/controls/logo_picture.h"
#include "views/controls/toggle_button.h"
#include "views/phasor_tab.h"
#include "views/report_print.h"
#include "views/report_tab.h"
#include "views/values_tab.h"
#include "views/waveforms_tab.h"

namespace kelvora::mainwindow {

namespace {

// The screen the program needs, in pixels (15360 x 11520 twips).
constexpr int kMinimumScreenWidth = 1024;
constexpr int kMinimumScreenHeight = 768;

// Sizes the layout reads, in twips.
constexpr double kLogoWidth = 2310;
constexpr double kLogoHeight = 495;
constexpr double kBannerWidth = 9195;
constexpr double kBannerHeight = 2670;
constexpr double kRingSide = 1335;
constexpr double kRunButtonSide = 1095;

// The value displays of the Values tab: two columns of four.
constexpr std::array<double, 2> kValueColumns{1200, 6480};
constexpr std::array<double, 4> kValueDisplayTops{1800, 3480, 5280, 7080};
constexpr double kValueDisplayWidth = 4095;
constexpr double kValueDisplayHeight = 975;
constexpr double kValueFontPoints = 36;
// The tallest display: its box ends above the caption of the row below
// (tops 1440 apart from the caption below, 1320 for the first row), with
// 60 twips to spare. Taller, a display would cover that caption.
constexpr double kValueDisplayMaxHeight = 3120 - 1800 - 60;

void PlaceLeftTop(QWidget* w, double left, double top) {
  if (w) w->move(Px(left), Px(top));
}

double TwipsHeight(const QWidget* w) { return Twips(w->height()); }

}  // namespace

MainWindow::MainWindow(MainWindowParts parts, MainWindowOptions options)
    : state_(parts.state),
      settings_(parts.settings),
      scaling_(parts.scaling),
      dialogs_(parts.dialogs),
      printers_(parts.printers),
      options_(std::move(options)),
      storeMessages_(parts.dialogs) {
  setObjectName(QStringLiteral("Main"));
  engine_ = std::make_unique<capture::CaptureEngine>(state_, settings_, scaling_, parts.capture, dialogs_,
                                                     static_cast<capture::FrameViews&>(*this),
                                                     static_cast<capture::CaptureControls&>(*this));
  BuildWindow();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildWindow() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("MainClient"));
  setCentralWidget(client);
  tabStrip_ = new TabStrip(client);

  // Info tab: the banner; its page lines and links come with the Info page.
  banner_ = new BannerPicture(tabStrip_->Page(kTabInfo));
  banner_->setObjectName(QStringLiteral("Picture4"));
  PlaceTwips(banner_, 0, 0, kBannerWidth, kBannerHeight);
  tabStrip_->AddControl(kTabInfo, banner_);
  info_ = std::make_unique<InfoPage>(tabStrip_->Page(kTabInfo), dialogs_, shared::ProgramVersion(),
                                     InfoPage::Hooks{[this] { tabStrip_->Select(kTabInfo); },
                                                     [this] {
                                                       RevisionHistoryWindow history(this);
                                                       history.exec();
                                                     }});
  for (QWidget* control : info_->Controls()) tabStrip_->AddControl(kTabInfo, control);

  // The views read the two stream IDs from the Setup boxes.
  const views::StreamIdBoxes idBoxes{[this] { return setup_->StreamId(0); },
                                     [this] { return setup_->StreamId(1); }};

  // A view's controls go on its tab.
  const auto placeView = [this](int tab, const auto& view, size_t) {
    for (QWidget* control : view.Controls()) tabStrip_->AddControl(tab, control);
  };

  // Values tab.
  values_ = std::make_unique<views::ValuesTab>(tabStrip_->Page(kTabValues), state_, scaling_, settings_,
                                               engine_->control, idBoxes);
  placeView(kTabValues, *values_, 0);

  // Phasor tab: everything stands in its frame.
  phasor_ = std::make_unique<views::PhasorTab>(tabStrip_->Page(kTabPhasor), state_, scaling_, settings_,
                                               engine_->control, idBoxes);
  placeView(kTabPhasor, *phasor_, 4);
  // Waveforms tab; its logo stands in its side panel.
  waves_ = std::make_unique<views::WaveformsTab>(
      tabStrip_->Page(kTabWaveforms), state_, scaling_, settings_, engine_->control, dialogs_, idBoxes,
      views::WaveformsTab::Hooks{[this] { SaveSettings(); }, [this] { PrintWaveformsOnChosenPrinter(); },
                                 QStringLiteral("Kelvora ") + shared::ProgramVersion(),
                                 [] {
                                   // Drawn large so that it stays sharp on paper.
                                   views::LogoPicture logo;
                                   logo.resize(1280, 244);
                                   return logo.grab().toImage();
                                 }});
  placeView(kTabWaveforms, *waves_, 2);
  auto* panelLogo = new views::LogoPicture(waves_->SidePanel());
  panelLogo->setObjectName(QStringLiteral("Picture1(0)"));
  PlaceTwips(panelLogo, 0, 0, kLogoWidth, kLogoHeight);
  logos_[0] = panelLogo;

  // Recorder tab.
  recorder_ = std::make_unique<recorder::RecorderTab>(
      tabStrip_->Page(kTabRecorder), state_, settings_, scaling_, dialogs_, engine_->control,
      [this] { SaveSettings(); }, shared::ProgramName() + QStringLiteral(" ") + shared::ProgramVersion());
  for (QWidget* control : recorder_->Controls()) tabStrip_->AddControl(kTabRecorder, control);

  // Report tab.
  report_ = std::make_unique<views::ReportTab>(tabStrip_->Page(kTabReport), state_, settings_, dialogs_,
                                               engine_->control, idBoxes);
  placeView(kTabReport, *report_, 6);
  connect(report_.get(), &views::ReportTab::PrintRequested, this, &MainWindow::PrintReport);

  // Setup tab.
  setup_ = new SetupTab(tabStrip_->Page(kTabSetup), settings_, state_, scaling_, dialogs_, printers_, *this);
  for (QWidget* control : setup_->Controls()) tabStrip_->AddControl(kTabSetup, control);

  // The small logo of each working tab; the Waveforms copy (0) stands in
  // that tab's side panel.
  constexpr std::array<int, 6> kLogoTabs{kTabWaveforms, kTabRecorder, kTabReport,
                                         kTabSetup,     kTabValues,   kTabPhasor};
  for (int i = 1; i < 6; ++i) {
    const int tab = kLogoTabs[static_cast<size_t>(i)];
    auto* logo = new views::LogoPicture(tabStrip_->Page(tab));
    logo->setObjectName(QStringLiteral("Picture1(%1)").arg(i));
    PlaceTwips(logo, 0, 0, kLogoWidth, kLogoHeight);
    logos_[static_cast<size_t>(i)] = logo;
    tabStrip_->AddControl(tab, logo);
  }

  // Exit tab: what the window shows while it shuts down.
  QWidget* exitPage = tabStrip_->Page(kTabExit);
  exitGradient_ = new GradientPicture(exitPage);
  exitGradient_->setObjectName(QStringLiteral("Picture6"));
  PlaceTwips(exitGradient_, 3840, 2880, 7680, 4320);
  tabStrip_->AddControl(kTabExit, exitGradient_);
  exitLogo_ = new views::LogoPicture(exitPage);
  exitLogo_->setObjectName(QStringLiteral("Picture3"));
  PlaceTwips(exitLogo_, 6525, 3600, kLogoWidth, kLogoHeight);
  tabStrip_->AddControl(kTabExit, exitLogo_);
  endButton_ = new QPushButton(QStringLiteral("&End"), exitPage);
  endButton_->setObjectName(QStringLiteral("Command8"));
  endButton_->setFont(VerdanaFont(12, true));
  endButton_->setToolTip(QStringLiteral("ends the program at once"));
  PlaceTwips(endButton_, 6675, 4800, 2010, 600);
  connect(endButton_, &QPushButton::clicked, this, &MainWindow::EndClicked);
  tabStrip_->AddControl(kTabExit, endButton_);

  // Until an ID box holds an ID, the stream options say so.
  for (views::StreamOptionPair* pair : OptionPairs()) {
    for (int k = 0; k < 2; ++k) pair->SetCaption(k, NotYetDeterminated());
  }

  statusBar_ = new MainStatusBar(this);
  setStatusBar(statusBar_);

  connect(tabStrip_, &TabStrip::TabSelected, this, [this](int) { SwitchTab(); });
}

bool MainWindow::Load() {
  // The version is fixed in program_identity.
  if (!CheckScreenResolution()) return false;
  // Unreadable keys are told before the set-up goes on with their defaults.
  storeMessages_.Loaded(LoadSettings(settings_));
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

  // ChannelValue is a fixed array of the scaling and the recorder sizes its
  // own record buffers: nothing to size here.

  setWindowTitle(shared::ProgramTitle());
  setup_->TitleLabel()->setText(shared::ProgramName() + QStringLiteral(" ") + shared::ProgramVersion());

  // Hidden until their tab shows them.
  endButton_->hide();
  values_->RealTimeBox()->hide();
  values_->RunButton()->hide();
  exitLogo_->hide();
  exitGradient_->hide();
  values_->RunButton()->SetValue(false);

  tabStrip_->SetBackgroundColors(Qt::white, QColor(52, 153, 254));
  tabStrip_->move(0, 0);
  tabStrip_->Select(kTabInfo);

  values_->RunButton()->SetBackgroundColor(QColor(204, 229, 254));

  // The Phasor tab's colours, drawing defaults, table headers and
  // full-scale lists; the scale starts automatic.
  phasor_->InitControls();

  // The waveform graph and its panel hidden, its plots hidden, the channel
  // boxes from the settings in their plot colours.
  waves_->InitControls();

  // The small logos stay hidden until their tab shows them.
  for (int i = 0; i <= 4; ++i) logos_[static_cast<size_t>(i)]->hide();

  SetBackground(setup_->AdapterList(), QColor(229, 235, 240));
  SetBackground(setup_->PrinterList(), QColor(217, 236, 240));
  SetBackground(setup_->ValueFormatList(), QColor(199, 227, 254));
  SetBackground(setup_->UnitList(0), QColor(199, 227, 254));
  SetBackground(setup_->UnitList(1), QColor(199, 227, 254));

  // Every start works with blocks of 400 samples; writing the box sizes
  // the block buffers and saves.
  state_.SamplesPerBlock = shared::kDefaultSamplesPerBlock;
  setup_->TextBox(2)->setText(QString::number(shared::kDefaultSamplesPerBlock));

  SetBackground(setup_->TextBox(0), QColor(228, 241, 254));
  SetBackground(setup_->TextBox(12), QColor(221, 238, 254));
  SetBackground(setup_->TextBox(14), QColor(221, 238, 254));
  SetBackground(setup_->TextBox(13), QColor(172, 209, 245));
  SetBackground(setup_->TextBox(1), QColor(172, 209, 245));
  SetBackground(setup_->TextBox(3), QColor(192, 223, 254));
  for (int i = 4; i <= 7; ++i) SetBackground(setup_->TextBox(i), QColor(147, 201, 254));
  for (int i = 8; i <= 11; ++i) SetBackground(setup_->TextBox(i), QColor(118, 186, 252));
  SetBackground(setup_->DcOffsetBox(), QColor(199, 227, 254));
  setup_->DcOffsetBox()->setAutoFillBackground(true);

  // The Report tab: empty rows but the first placeholder, RUN and print
  // hidden, print disabled until the first report.
  report_->InitControls();

  // The Recorder hides what its own tab shows and selects its first
  // trigger option; the stored one is put back with the settings below.
  recorder_->InitControls();

  // The DC box from the settings; the rings are off.
  values_->RealTimeBox()->hide();
  values_->RunButton()->hide();
  setup_->DcOffsetBox()->setChecked(settings_.ACDC);
  values_->Ring()->hide();

  // Packet filter and data path (each runs its Setup handling).
  setup_->TextBox(0)->setText(settings_.Filterstring);
  setup_->TextBox(3)->setText(settings_.DataPath);

  ApplyChannelNames();
  FillUnitLists(*setup_->UnitList(0), *setup_->UnitList(1), settings_);
  FillValueFormats(*setup_->ValueFormatList(), settings_);

  setup_->ValueFormatList()->setCurrentIndex(settings_.UnitResolution);
  scaling_.ValueFormat = setup_->ValueFormatList()->currentText();
  // A stored unit the lists do not have keeps the base unit the lists chose.
  for (int list = 0; list < 2; ++list) {
    QComboBox* units = setup_->UnitList(list);
    const int stored = list == 0 ? settings_.UnitCurrent : settings_.UnitVoltage;
    if (stored >= 0 && stored < units->count()) units->setCurrentIndex(stored);
  }
  DeriveUnitFactors(settings_.UnitCurrent, settings_.UnitVoltage, scaling_);

  values_->ClearValueLabels();

  engine_->timers.debounce.SetEnabled(false);
  engine_->timers.debounce.SetInterval(1000);

  // Each write runs its Setup handling: the ID boxes caption the stream
  // options and set StreamCount, the first before the second, so that two
  // stored IDs make two streams.
  setup_->TextBox(1)->setText(shared::SingleText(settings_.Frequency));
  setup_->TextBox(12)->setText(settings_.FilterContentString[0]);
  setup_->TextBox(13)->setText(QString::number(settings_.InternalDelay));
  setup_->TextBox(14)->setText(settings_.FilterContentString[1]);

  // The first frame after start-up only gives the frame length, also for
  // a stream finder opened before any RUN.
  state_.modes.RealTimeValue = false;
  state_.modes.MeasurePacketLength = true;
  state_.modes.RealTimeChannel = 1;

  recorder_->ApplySettings();

  // Stream 1 is the first ID box on every tab (selecting runs the option's
  // handling, which fills the stream slots).
  for (views::StreamOptionPair* pair : OptionPairs()) pair->SelectFirst();
  state_.SelectedStream = 1;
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

  // A stored printer other than the first position becomes current.
  if (settings_.Printerchoice > 0 && settings_.Printerchoice < setup_->PrinterList()->count()) {
    setup_->PrinterList()->setCurrentIndex(settings_.Printerchoice);
  }

  // Never the Exit tab: the program would end as it starts.
  if (savedTab != kTabExit) tabStrip_->Select(savedTab);

  SwitchTab();

  tabStrip_->show();
  showMaximized();
  initDone_ = true;
  LayoutMainForm();
}

void MainWindow::UpdateStatusBar() {
  statusBar_->UpdateStatusBar(setup_->AdapterText(), setup_->CurrentPrinterName(), state_.SamplesPerBlock);
}

void MainWindow::PrintReport() {
  QPrinter printer(QPrinter::HighResolution);
  if (!AimAtChosenPrinter(printer)) return;
  views::PrintReportPage(printer, report_->CaptionTexts(), report_->ValueTexts(),
                         {shared::ProgramTitle(), shared::ProgramName(), shared::ProgramVersion(),
                          QDate::currentDate(), QLocale()});
}

// ---------------------------------------------------------------- SetupHost

void MainWindow::SaveSettings() {
  storeMessages_.Saved(mainwindow::SaveSettings(settings_, [this] { UpdateStatusBar(); }));
}

void MainWindow::ApplyChannelNames() {
  for (int i = 0; i < shared::kChannelCount; ++i) {
    setup_->TextBox(4 + i)->setText(settings_.DataName[static_cast<size_t>(i)]);
  }
  values_->ApplyChannelNames(setup_->UnitList(0)->currentText(), setup_->UnitList(1)->currentText());
  phasor_->ApplyChannelNames(settings_.DataName);
}

void MainWindow::SetChannelBoxCaption(int channel, const QString& caption) {
  if (channel >= 0 && channel < shared::kChannelCount) waves_->ChannelBox(channel)->setText(caption);
}

void MainWindow::SetStreamOptionCaption(int box, const QString& caption) {
  for (views::StreamOptionPair* pair : OptionPairs()) pair->SetCaption(box, caption);
}

void MainWindow::SetOptionCaption(int optionIndex, const QString& caption) {
  const auto pairs = OptionPairs();
  if (optionIndex < 0 || optionIndex >= 2 * static_cast<int>(pairs.size())) return;
  pairs[static_cast<size_t>(optionIndex / 2)]->SetCaption(optionIndex % 2, caption);
}

std::array<views::StreamOptionPair*, 4> MainWindow::OptionPairs() const {
  return {values_->StreamOptions(), waves_->StreamOptions(), phasor_->StreamOptions(),
          report_->StreamOptions()};
}

void MainWindow::FindStreams() {
  StreamFinderWindow finder(
      engine_->control,
      StreamFinderWindow::SetupHooks{
          [this] { engine_->timers.DisableAll(); },
          [this](int slot, const QString& id) { setup_->SetStreamId(slot, id); },
          [this](int option, const QString& caption) { SetOptionCaption(option, caption); }},
      this);
  streamFinder_ = &finder;
  finder.exec();
  streamFinder_ = nullptr;
}

StreamFinderWindow* MainWindow::StreamFinder() const { return streamFinder_; }

void MainWindow::DisablePrinting() {
  // No printer: the print buttons of Waveforms and Report stay disabled.
  printingDisabled_ = true;
  report_->DisablePrinting();
  waves_->DisablePrinting();
}

bool MainWindow::AimAtChosenPrinter(QPrinter& printer) {
  // List position n is installed printer n; with none to choose nothing is
  // printed.
  const QStringList names = printers_.PrinterNames();
  const int chosen = setup_->PrinterList()->currentIndex();
  if (chosen < 0 || chosen >= names.size()) return false;
  printer.setPrinterName(names[chosen]);
  if (options_.printerSetup) options_.printerSetup(printer, names[chosen]);
  return true;
}

void MainWindow::PrintWaveformsOnChosenPrinter() {
  QPrinter printer(QPrinter::HighResolution);
  if (AimAtChosenPrinter(printer)) waves_->PrintWaveforms(printer);
}

// ------------------------------------------------------------ tab switching

void MainWindow::HideValueDisplays() { values_->HideValueDisplays(); }

void MainWindow::ShowValueDisplays() { values_->ShowValueDisplays(); }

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
    recorder_->EndRecording(QString());
    // Every mode ends here. The flags go before the stop: a RUN clicked
    // while the stop yields comes after this tab change, and its mode,
    // capture and button stand.
    const uint64_t starts = engine_->control.Starts();
    state_.modes.ReportRequested = false;
    state_.modes.LookingForScope = false;
    state_.modes.LookingForValues = false;
    state_.modes.LookingForPhases = false;
    state_.modes.LookingForRecording = false;
    state_.modes.LookingForID = false;
    StopCapture();
    // Tested before each switch-off below: the handlers they run yield too.
    const auto runMeanwhile = [&] { return engine_->control.Starts() != starts; };
    // A view RUN left before its first frame comes back with the debounce
    // timer, as after a STOP.
    engine_->control.GiveBackRunButtons();

    // Reset what several tabs share or what the program shows itself.
    values_->RealTimeBox()->hide();
    values_->RunButton()->hide();
    if (!runMeanwhile()) values_->RunButton()->SetValue(false);
    if (!runMeanwhile()) waves_->RunButton()->SetValue(false);
    waves_->WaveGraph()->hide();
    waves_->SidePanel()->hide();
    recorder_->ResetForTabChange();
    report_->RunButton()->hide();
    // A report left waiting reads "RUN" again: the tab change ended its capture.
    report_->RunButton()->SetValue(false);
    report_->PrintButton()->hide();
    banner_->hide();
    values_->ShownStationCaption()->hide();
    for (views::StreamOptionPair* pair : OptionPairs()) pair->Hide();
    phasor_->Frame()->hide();
    HideValueDisplays();
    for (QWidget* logo : logos_) {
      if (logo) logo->hide();
    }

    switch (tabStrip_->Selected()) {
      case kTabInfo:
        banner_->show();
        info_->HideBlankRows();
        break;
      case kTabValues:
        ShowValueDisplays();
        logos_[4]->show();
        values_->RealTimeBox()->show();
        values_->RunButton()->show();
        values_->ShownStationCaption()->show();
        values_->StreamOptions()->Show();
        break;
      case kTabPhasor:
        // A Phasor run left on when another tab stopped its capture is
        // switched off here, through its STOP handling.
        state_.modes.ControlsBusy = true;
        if (!runMeanwhile()) phasor_->RunButton()->SetValue(false);
        phasor_->Frame()->show();
        logos_[5]->show();
        state_.modes.ControlsBusy = false;
        phasor_->ShownStationCaption()->show();
        phasor_->StreamOptions()->Show();
        break;
      case kTabWaveforms:
        waves_->WaveGraph()->show();
        waves_->SidePanel()->show();
        logos_[0]->show();
        waves_->StreamOptions()->Show();
        break;
      case kTabRecorder:
        logos_[1]->show();
        if (!recorder_->EnterTab(setup_->StreamId(1))) {
          // No data folder to record into: off to the Setup tab's path box,
          // focused once its page shows.
          tabStrip_->Select(kTabSetup);
          SwitchTab();
          setup_->FocusDataPath();
          return;
        }
        break;
      case kTabReport:
        report_->RunButton()->show();
        report_->PrintButton()->show();
        report_->StreamOptions()->Show();
        report_->BuildReportPage();
        logos_[2]->show();
        break;
      case kTabSetup:
        logos_[3]->show();
        break;
      default:
        break;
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
  // closes it.
  if (!windowCloseRequested_) {
    const views::ToggleButton* formerRun = nullptr;
    switch (settings_.MainActiveTab) {
      case kTabValues:
        formerRun = values_->RunButton();
        break;
      case kTabPhasor:
        formerRun = phasor_->RunButton();
        break;
      case kTabWaveforms:
        formerRun = waves_->RunButton();
        break;
      case kTabRecorder:
        formerRun = recorder_->RunButton();
        break;
      default:
        break;
    }
    if (formerRun && !formerRun->isEnabled()) {
      tabStrip_->Select(settings_.MainActiveTab);
      return;
    }
  }
  // The program never ends with a recording's files unfinished.
  recorder_->EndRecording(QString());
  // A stop that fails leaves CaptureRunning set; waiting for it on the
  // only thread could never end, so the shutdown goes on at once and
  // the device is dropped with the program.
  StopCapture();
  QCoreApplication::processEvents();
  state_.modes.Exiting = true;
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
  if (!state_.modes.Exiting) {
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
  recorder_->EndRecording(QString());
  dialogs_.EndProgramAsAsked();
}

void MainWindow::ShowNoDataMessage(const QString& line) {
  mainwindow::ShowNoDataMessage(line, options_.noData, this);
}

// ------------------------------------------------------------------- layout

QSize MainWindow::WorkArea() const {
  if (options_.workArea) return options_.workArea();
  if (options_.screenSize) return options_.screenSize();
  const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
  return shownOn ? shownOn->availableGeometry().size() : QSize(kMinimumScreenWidth, kMinimumScreenHeight);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (initDone_) LayoutMainForm();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A window brought back from maximised may keep its size, so no resize
  // runs the layout; the limits of the normal window are set here instead.
  // The window manager puts the normal window's frame around it a moment
  // after the change, and a busy desktop takes longer: the limits are looked
  // at again a little later (a look that finds them right changes nothing).
  if (initDone_ && event->type() == QEvent::WindowStateChange) {
    ApplyWindowLimits();
    for (int ms : {150, 600, 2000}) QTimer::singleShot(ms, this, [this] { ApplyWindowLimits(); });
  }
}

QSize MainWindow::MinimumOuterSize() const {
  const QSize area = WorkArea();
  return {std::min(kMinimumScreenWidth, area.width()), std::min(kMinimumScreenHeight, area.height())};
}

void MainWindow::ApplyWindowLimits() {
  // The window is never smaller than the screen the program demands, nor
  // larger than the work area of the screen it is on; where a panel leaves
  // less than the program demands, the work area is the limit. The window
  // system holds the limits while the user drags. A maximised (or
  // minimised) window is left as the window system sized it: limits set
  // then, with the frame not yet known, would undo the maximising.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  const QSize frameExtra = frameGeometry().size() - geometry().size();
  const QSize minimumClient = (MinimumOuterSize() - frameExtra).expandedTo(QSize(1, 1));
  const QSize maximumClient = (WorkArea() - frameExtra).expandedTo(minimumClient);
  if (minimumSize() != minimumClient) setMinimumSize(minimumClient);
  if (maximumSize() != maximumClient) setMaximumSize(maximumClient);
}

void MainWindow::LayoutMainForm() {
  ApplyWindowLimits();
  const QSize minimumOuter = MinimumOuterSize();

  const QSize outer = frameGeometry().size();
  const double width = Twips(std::max(outer.width(), minimumOuter.width()));
  const double height = Twips(std::max(outer.height(), minimumOuter.height()));
  scaleX_ = width / kDesignWidthTwips;
  scaleY_ = height / kDesignHeightTwips;

  // The strip spans the window; its controls move while hidden. The
  // selected tab is left as it is: selecting another and back would run the
  // tab switch twice and end a Values run waiting between two blocks.
  layoutTab_ = tabStrip_->Selected();
  const bool stripWasVisible = tabStrip_->isVisible();
  tabStrip_->hide();
  tabStrip_->setGeometry(0, 0, Px(width), Px(height));
  const double W = Twips(tabStrip_->width());
  const double H = Twips(tabStrip_->height());

  // The Info banner: its right edge at 97 % of the width, half its
  // height free below it.
  PlaceLeftTop(banner_, 0.97 * W - kBannerWidth, H - 1.5 * kBannerHeight);
  // The two links share one line under the banner.
  info_->PlaceLinks(W, 0.97 * W - kBannerWidth, H - 1.5 * kBannerHeight, kBannerHeight);

  // The logos of Recorder, Report, Setup, Values and Phasor.
  for (int i = 1; i <= 5; ++i) {
    PlaceLeftTop(logos_[static_cast<size_t>(i)], W - kLogoWidth - 500, H - kLogoHeight - 1250);
  }

  LayoutValuesTab();
  phasor_->Layout(W, H);
  LayoutWaveformsTab();

  tabStrip_->Refresh();
  if (stripWasVisible || initDone_) tabStrip_->show();
}

void MainWindow::LayoutValuesTab() {
  const double sx = scaleX_;
  const double sy = scaleY_;
  std::array<double, shared::kChannelCount> lefts{};
  const double displayWidth = sx * kValueDisplayWidth;
  // Heights and font follow the window's height up to the room between the
  // rows; the font keeps its proportion to the box.
  const double heightScale = std::min(sy, kValueDisplayMaxHeight / kValueDisplayHeight);
  const double displayHeight = heightScale * kValueDisplayHeight;
  QFont displayFont = values_->ValueDisplay(0)->font();
  displayFont.setPointSizeF(heightScale * kValueFontPoints);
  for (int i = 0; i < shared::kChannelCount; ++i) {
    const double x = sx * kValueColumns[static_cast<size_t>(i / 4)];
    const double top = kValueDisplayTops[static_cast<size_t>(i % 4)];
    lefts[static_cast<size_t>(i)] = x;
    QLabel* caption = values_->ChannelCaption(i);
    caption->move(Px(x), caption->y());
    QLabel* display = values_->ValueDisplay(i);
    display->setGeometry(Px(x), Px(top), Px(displayWidth), Px(displayHeight));
    display->setFont(displayFont);
    PlaceLeftTop(values_->DcLine(i), x + 50, top + 50);
  }
  const double bottomRow = kValueDisplayTops[3] + displayHeight;
  for (int k = 0; k < 2; ++k) {
    QLabel* quality = values_->QualityLabel(k);
    PlaceLeftTop(quality, lefts[static_cast<size_t>(4 * k)] + 50, bottomRow - TwipsHeight(quality));
  }
  // The RUN button stands one column gap right of the right column, level
  // with the second row.
  const double gap = lefts[4] - lefts[0] - displayWidth;
  const double runLeft = lefts[4] + displayWidth + gap;
  const double runTop = kValueDisplayTops[1];
  const double W = Twips(tabStrip_->width());
  for (QWidget* w :
       {static_cast<QWidget*>(values_->ShownStationCaption()),
        static_cast<QWidget*>(values_->StreamOption(0)), static_cast<QWidget*>(values_->StreamOption(1))}) {
    w->move(Px(runLeft), w->y());
  }
  // The options reach to the window's edge so that a long ID stays readable.
  for (int k = 0; k < 2; ++k) {
    QRadioButton* option = values_->StreamOption(k);
    option->resize(std::max(Px(kRunButtonSide), Px(W - runLeft - 240)), option->height());
  }
  values_->RunButton()->move(Px(runLeft), Px(runTop));
  QCheckBox* realTime = values_->RealTimeBox();
  PlaceLeftTop(realTime, runLeft + 1.2 * kRunButtonSide,
               runTop + kRunButtonSide / 2 - TwipsHeight(realTime) / 2);
  PlaceLeftTop(values_->Ring(), runLeft - (kRingSide - kRunButtonSide) / 2,
               runTop - (kRingSide - kRunButtonSide) / 2);
  for (int k = 0; k < 2; ++k) {
    values_->QualityLabel(k)->clear();
    values_->QualityLabel(k)->hide();
  }
}

void MainWindow::LayoutWaveformsTab() {
  // The graph fills the tab up to the side panel, 300 twips from the right
  // edge; both are equally high, above the status bar.
  const double W = Twips(tabStrip_->width());
  const double H = Twips(tabStrip_->height());
  QWidget* panel = waves_->SidePanel();
  const double panelWidth = Twips(panel->width());
  const double top = 800;
  const double graphHeight = std::max(0.0, H - 800 - 600 - TwipsHeight(statusBar_));
  panel->move(Px(W - panelWidth - 300), Px(top));
  waves_->WaveGraph()->setGeometry(0, Px(top), std::max(0, Px(W - panelWidth - 300)), Px(graphHeight));
  panel->resize(panel->width(), waves_->WaveGraph()->height());
  QWidget* logo = logos_[0];
  PlaceLeftTop(logo, panelWidth / 2 - Twips(logo->width()) / 2,
               Twips(panel->height()) - TwipsHeight(logo) - 200);
}

}  // namespace kelvora::mainwindow
