// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the Setup tab sees it (SetupHost): saving the settings,
// the channel names and stream IDs wherever they are shown, the stream
// finder, and the printer the print-outs go to.

#include <QDate>
#include <QLocale>
#include <QPrinter>

#include "capture/capture_engine.h"
#include "mainwindow/main_window.h"
#include "mainwindow/printers.h"
#include "mainwindow/status_bar.h"
#include "mainwindow/stream_finder_window.h"
#include "mainwindow/window_wiring.h"
#include "shared/program_identity.h"
#include "views/phasor_tab.h"
#include "views/report_print.h"
#include "views/report_tab.h"
#include "views/stream_options.h"
#include "views/values_tab.h"
#include "views/waveforms_tab.h"

namespace kelvora::mainwindow {

void MainWindow::UpdateStatusBar() {
  statusBar_->UpdateStatusBar(setup_->AdapterText(), setup_->CurrentPrinterName(),
                              engine_->control.SamplesPerBlock());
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
  setup_->ShowChannelNames();
  values_->ApplyChannelNames(setup_->UnitText(0), setup_->UnitText(1));
  phasor_->ApplyChannelNames(settings_.DataName);
}

void MainWindow::SetChannelBoxCaption(int channel, const QString& caption) {
  waves_->SetChannelCaption(channel, caption);
}

void MainWindow::SetStreamOptionCaption(int box, const QString& caption) {
  for (views::StreamOptionPair* pair : OptionPairs()) pair->SetCaption(box, caption);
}

void MainWindow::SetOptionCaption(int optionIndex, const QString& caption) {
  const auto pairs = OptionPairs();
  if (optionIndex < 0 || optionIndex >= 2 * static_cast<int>(pairs.size())) return;
  pairs[static_cast<size_t>(optionIndex / 2)]->SetCaption(optionIndex % 2, caption);
}

void MainWindow::FindStreams() {
  StreamFinderWindow finder(
      engine_->control,
      StreamFinderWindow::SetupHooks{
          [this] { engine_->timers.DisableAll(); },
          [this](int slot, const QString& id) { setup_->SetStreamId(slot, id); },
          [this](int option, const QString& caption) { SetOptionCaption(option, caption); }},
      this);
  wiring_->SetStreamFinder(&finder);
  finder.exec();
  wiring_->SetStreamFinder(nullptr);
}

StreamFinderWindow* MainWindow::StreamFinder() const { return wiring_->StreamFinder(); }

void MainWindow::DisablePrinting() {
  // No printer: the print buttons of Waveforms and Report stay disabled.
  printingDisabled_ = true;
  report_->DisablePrinting();
  waves_->DisablePrinting();
}

bool MainWindow::AimAtChosenPrinter(QPrinter& printer) {
  // List position n is installed printer n; with none to choose nothing is
  // printed. A printer added or removed since the list was read moves the
  // positions, so the list is read again first.
  setup_->RefreshPrinterList();
  const QStringList names = printers_.PrinterNames();
  const int chosen = setup_->ChosenPrinter();
  if (chosen < 0 || chosen >= names.size()) return false;
  printer.setPrinterName(names[chosen]);
  if (options_.printerSetup) options_.printerSetup(printer, names[chosen]);
  return true;
}

void MainWindow::PrintWaveformsOnChosenPrinter() {
  QPrinter printer(QPrinter::HighResolution);
  if (AimAtChosenPrinter(printer)) waves_->PrintWaveforms(printer);
}

}  // namespace kelvora::mainwindow
