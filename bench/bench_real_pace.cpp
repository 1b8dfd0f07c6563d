// SPDX-License-Identifier: GPL-3.0-or-later
// One subject of the real-pace CPU comparison (bench/real_pace_cpu.sh runs
// it): the program's whole main window - capture engine, views, recorder,
// libpcap device - started as a user starts it, on the QPA platform of the
// environment (offscreen, or xcb on an X server), then driven without a
// user: the tab is chosen and its RUN clicked, and after --seconds RUN is
// clicked again and the program ends. It prints "running" once the RUN is
// clicked, so that whoever measures its CPU (from /proc/<pid>/stat) knows
// when the capture runs, and at the end the messages the program showed.
//
//   bench_real_pace --adapter pc0 --subject values|realtime|phasor|waveforms|
//                   text|worksheet|comtrade --seconds 25 --data DIR
//                   [--samplings N] [--svid KMU001 --svid KMU002]
//
// With --subject floor it is the floor instead: libpcap opened as the
// program opens it for a recording (block mode with the prompt timeout, the
// recorder's 32 MiB buffer, the same filter), counting frames in
// pcap_dispatch and nothing else.

#include <pcap/pcap.h>
#include <poll.h>
#include <signal.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/acquisition_state.h"
#include "capture/capture_control.h"
#include "capture/capture_engine.h"
#include "capture/pcap_capture.h"
#include "mainwindow/main_window.h"
#include "mainwindow/printers.h"
#include "mainwindow/tab_strip.h"
#include "noted_dialogs.h"
#include "recorder/recorder_tab.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "views/controls/fit_text.h"
#include "views/controls/toggle_button.h"

namespace {

using namespace kelvora;

using bench::NotedDialogs;

// One printer, so that the start-up has nothing to say about printing.
class OnePrinter : public mainwindow::PrinterSource {
 public:
  QStringList PrinterNames() const override { return {QStringLiteral("Pace")}; }
  QString DefaultPrinterName() const override { return QStringLiteral("Pace"); }
};

struct Options {
  QString adapter;
  QString subject;
  QString data;
  int seconds = 25;
  int samplings = 0;  // 0: the program's default
  std::vector<QString> svIds;
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const QString value = QString::fromLocal8Bit(argv[i + 1]);
    if (key == "--adapter")
      o.adapter = value;
    else if (key == "--subject")
      o.subject = value;
    else if (key == "--data")
      o.data = value;
    else if (key == "--seconds")
      o.seconds = value.toInt();
    else if (key == "--samplings")
      o.samplings = value.toInt();
    else if (key == "--svid")
      o.svIds.push_back(value);
    else
      return false;
  }
  if (o.svIds.empty()) o.svIds = {QStringLiteral("KMU001"), QStringLiteral("KMU002")};
  return !o.adapter.isEmpty() && !o.subject.isEmpty() && o.seconds > 0;
}

volatile sig_atomic_t g_stop = 0;

int RunFloor(const Options& o) {
  signal(SIGTERM, [](int) { g_stop = 1; });
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* h = pcap_create(o.adapter.toLocal8Bit().constData(), errbuf);
  if (h == nullptr) return 2;
  pcap_set_snaplen(h, 65535);
  pcap_set_promisc(h, 1);
  pcap_set_immediate_mode(h, 0);
  pcap_set_timeout(h, 10);
  pcap_set_buffer_size(h, capture::kRecorderBufferSize);
  bpf_program program{};
  if (pcap_activate(h) < 0 || pcap_compile(h, &program, "ether proto 0x88ba", 1, PCAP_NETMASK_UNKNOWN) != 0 ||
      pcap_setfilter(h, &program) != 0 || pcap_setnonblock(h, 1, errbuf) != 0) {
    std::fprintf(stderr, "floor: %s\n", pcap_geterr(h));
    return 3;
  }
  uint64_t frames = 0;
  auto count = [](u_char* user, const pcap_pkthdr*, const u_char*) { ++*reinterpret_cast<uint64_t*>(user); };
  std::printf("running\n");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
  pollfd fd{pcap_get_selectable_fd(h), POLLIN, 0};
  while (!g_stop && std::chrono::steady_clock::now() < end) {
    if (pcap_dispatch(h, -1, count, reinterpret_cast<u_char*>(&frames)) < 0) break;
    poll(&fd, 1, 100);
  }
  pcap_stat stats{};
  pcap_stats(h, &stats);
  std::printf("frames %llu dropped %u\n", static_cast<unsigned long long>(frames), stats.ps_drop);
  pcap_close(h);
  return 0;
}

struct Subject {
  const char* name;
  int tab;
  const char* runButton;
  const char* fileFormat;  // recordings only
  bool realTime = false;
};

const Subject kSubjects[] = {
    {"values", mainwindow::kTabValues, "CWButton4", nullptr},
    {"realtime", mainwindow::kTabValues, "CWButton4", nullptr, true},
    {"phasor", mainwindow::kTabPhasor, "CWButton2", nullptr},
    {"waveforms", mainwindow::kTabWaveforms, "CWButton1", nullptr},
    {"text", mainwindow::kTabRecorder, "CWButton3", "TXT"},
    {"worksheet", mainwindow::kTabRecorder, "CWButton3", "EXCEL"},
    {"comtrade", mainwindow::kTabRecorder, "CWButton3", "COMTRADE"},
};

// The adapter's position in the Setup list, counted from 1; 0 when absent.
int AdapterPosition(capture::PcapCapture& device, const QString& name) {
  std::vector<capture::AdapterInfo> adapters;
  if (!device.Adapters(adapters).ok()) return 0;
  int position = 0;
  for (const capture::AdapterInfo& a : adapters) {
    if (!a.IsGood) continue;
    ++position;
    if (a.name == name) return position;
  }
  return 0;
}

int RunProgram(char** argv, const Options& o) {
  const Subject* subject = nullptr;
  for (const Subject& s : kSubjects)
    if (o.subject == QLatin1String(s.name)) subject = &s;
  if (subject == nullptr) {
    std::fprintf(stderr, "unknown subject %s\n", qUtf8Printable(o.subject));
    return 2;
  }
  // Qt is given no arguments: the bench's own are not Qt's.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Kelvora"));
  QCoreApplication::setApplicationName(QStringLiteral("Kelvora"));
  // The settings store of this run alone.
  const QString store = QDir(o.data).filePath(QStringLiteral("settings"));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store);

  capture::PcapCapture device;
  const int position = AdapterPosition(device, o.adapter);
  if (position == 0) {
    std::fprintf(stderr, "no usable adapter %s\n", qUtf8Printable(o.adapter));
    return 2;
  }
  {
    QSettings s(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
    s.beginGroup(QStringLiteral("INI"));
    s.setValue(QStringLiteral("Used Networkadapter"), QString::number(position));
    s.setValue(QStringLiteral("FilterContentString"), o.svIds[0]);
    if (o.svIds.size() > 1) s.setValue(QStringLiteral("FilterContentString2"), o.svIds[1]);
    s.setValue(QStringLiteral("Path of stored data"), QDir(o.data).filePath(QStringLiteral("records")));
    s.setValue(QStringLiteral("MainActiveTab"), QString::number(mainwindow::kTabSetup));
    if (subject->fileFormat) s.setValue(QStringLiteral("FileFormat"), QLatin1String(subject->fileFormat));
  }
  QDir().mkpath(QDir(o.data).filePath(QStringLiteral("records")));

  views::SubstituteMissingFaces();
  capture::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  NotedDialogs dialogs;
  OnePrinter printers;
  mainwindow::MainWindowOptions options;
  options.screenSize = [] { return QSize(1280, 1024); };
  mainwindow::MainWindow window(
      mainwindow::MainWindowParts{settings, scaling, dialogs, printers, device, &state}, options);
  if (!window.Load()) return 2;
  QApplication::processEvents();
  if (o.samplings > 0) {
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("Text1(2)"));
    if (box == nullptr) return 2;
    box->setText(QString::number(o.samplings));
  }
  window.Tabs()->Select(subject->tab);
  QApplication::processEvents();
  if (subject->realTime) {
    auto* box = window.findChild<QCheckBox*>(QStringLiteral("Check5"));
    if (box == nullptr) return 2;
    box->setChecked(true);
  }
  auto* run = window.findChild<views::ToggleButton*>(QLatin1String(subject->runButton));
  if (run == nullptr) return 2;
  run->click();
  if (!state.modes.CaptureRunning) {
    std::fprintf(stderr, "the RUN did not start a capture\n");
    return 4;
  }
  std::printf("running\n");
  std::fflush(stdout);
  QTimer::singleShot(o.seconds * 1000, &app, [&] {
    const uint64_t blocks = static_cast<uint64_t>(state.streams[0].BlockCount);
    run->click();
    std::printf("blocks %llu messages %d\n", static_cast<unsigned long long>(blocks), dialogs.messages);
    QApplication::quit();
  });
  QApplication::exec();
  state.modes.Exiting = true;
  window.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Run alone (make bench runs every bench program so), it is no
  // comparison by itself: it says where the comparison is and skips.
  if (argc == 1) {
    std::printf(
        "bench_real_pace is one subject of bench/real_pace_cpu.sh, which compares the real pace's "
        "CPU share with dumpcap (root, a network namespace); skipped\n");
    return 0;
  }
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s --adapter IF --subject floor|values|realtime|phasor|waveforms|text|worksheet|"
                 "comtrade [--seconds N] [--data DIR] [--samplings N] [--svid ID]...\n",
                 argv[0]);
    return 2;
  }
  if (o.subject == QLatin1String("floor")) return RunFloor(o);
  if (o.data.isEmpty()) {
    std::fprintf(stderr, "--data is needed\n");
    return 2;
  }
  return RunProgram(argv, o);
}
