// SPDX-License-Identifier: GPL-3.0-or-later
// Printing through the real print system. A private CUPS scheduler (its own
// configuration, spool and socket) gets a CUPS-PDF queue as its default
// printer; the window lists the print system's printers with "*" on the
// default, and both print-outs come out of the queue as PDF files whose text
// pdftotext reads back. Without a queue the window says there is no printer.
//
// The scheduler runs the PDF printer as root, so the test needs root (CI runs
// as root); elsewhere, or when the scheduler does not start, it says why and
// skips.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>

#include "mainwindow/main_window_fixture.h"
#include "shared/program_identity.h"
#include "views/report_tab.h"
#include "views/waveforms_tab.h"

namespace kelvora::testing {
namespace {

const QString kPdfPrinterDriver = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
const QString kPdfBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");

QString FindTool(const QString& name) {
  return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                               QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

// One scheduler serves all tests of the program: the print system's client
// keeps the first server it reached for the rest of the process.
class CupsPrintingTest : public MainWindowTest {
 protected:
  static void SetUpTestSuite() {
    MainWindowTest::SetUpTestSuite();
    skipReason_ = SchedulerMissing();
    if (!skipReason_.isEmpty()) return;
    root_ = new QTemporaryDir;
    scheduler_ = new QProcess;
    const QString why = StartScheduler();
    if (!why.isEmpty()) skipReason_ = QStringLiteral("the private CUPS scheduler does not start: ") + why;
  }

  static void TearDownTestSuite() {
    if (scheduler_) {
      scheduler_->terminate();
      if (!scheduler_->waitForFinished(5000)) {
        scheduler_->kill();
        scheduler_->waitForFinished(3000);
      }
    }
    delete scheduler_;
    scheduler_ = nullptr;
    delete root_;
    root_ = nullptr;
  }

  void SetUp() override {
    MainWindowTest::SetUp();
    if (!skipReason_.isEmpty()) GTEST_SKIP() << skipReason_.toStdString();
    printerSource = &systemPrinters;
  }

  void TearDown() override {
    MainWindowTest::TearDown();
    for (const QString& queue : queues_) {
      Cups(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
      QFile::remove(QueueConfig(queue));
    }
    for (const QString& pdf : OutputFiles()) QFile::remove(Path(QStringLiteral("out/") + pdf));
  }

  static QString SchedulerMissing() {
    if (::geteuid() != 0)
      return QStringLiteral("the PDF printer of a private CUPS scheduler runs as root; run as root");
    for (const QString& tool : {QStringLiteral("cupsd"), QStringLiteral("lpadmin"), QStringLiteral("lpstat"),
                                QStringLiteral("pdftotext"), QStringLiteral("pdfinfo")}) {
      if (FindTool(tool).isEmpty()) return tool + QStringLiteral(" is not installed");
    }
    if (!QFile::exists(kPdfBackend) || !QFile::exists(kPdfPrinterDriver))
      return QStringLiteral("the CUPS PDF printer (printer-driver-cups-pdf) is not installed");
    return {};
  }

  static QString Path(const QString& name) { return root_->filePath(name); }

  // Empty when the scheduler answers on its socket; else why not.
  static QString StartScheduler() {
    if (!root_->isValid()) return QStringLiteral("no temporary folder");
    // The filters run as the scheduler's own user: the folders must be
    // reachable for it.
    QFile(root_->path())
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    for (const char* dir : {"etc", "spool/tmp", "cache", "state", "logs", "out", "pdf-spool"})
      QDir().mkpath(Path(QString::fromLatin1(dir)));
    ::chmod(Path(QStringLiteral("spool/tmp")).toLocal8Bit().constData(), 01777);
    const QString socket = Path(QStringLiteral("cups.sock"));
    const bool written =
        WriteFile(
            Path(QStringLiteral("etc/cupsd.conf")),
            QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                .arg(socket)) &&
        WriteFile(Path(QStringLiteral("etc/cups-files.conf")),
                  QStringLiteral("ServerRoot %1\nRequestRoot %2\nTempDir %3\nCacheDir %4\nStateDir %5\n"
                                 "ErrorLog %6/error_log\nAccessLog %6/access_log\nPageLog %6/page_log\n"
                                 "Printcap %7\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n")
                      .arg(Path(QStringLiteral("etc")), Path(QStringLiteral("spool")),
                           Path(QStringLiteral("spool/tmp")), Path(QStringLiteral("cache")),
                           Path(QStringLiteral("state")), Path(QStringLiteral("logs")),
                           Path(QStringLiteral("printcap"))));
    if (!written) return QStringLiteral("its configuration cannot be written");
    // The window and the CUPS tools of this test talk to this scheduler only.
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    scheduler_->setProcessChannelMode(QProcess::MergedChannels);
    scheduler_->start(FindTool(QStringLiteral("cupsd")),
                      {QStringLiteral("-f"), QStringLiteral("-c"), Path(QStringLiteral("etc/cupsd.conf")),
                       QStringLiteral("-s"), Path(QStringLiteral("etc/cups-files.conf"))});
    if (!scheduler_->waitForStarted(5000)) return QStringLiteral("cupsd cannot be run");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
      if (scheduler_->state() != QProcess::Running) break;
      if (Cups(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QStringLiteral("is running")))
        return {};
      QThread::msleep(100);
    }
    return QString::fromLocal8Bit(scheduler_->readAll()) + ErrorLog();
  }

  static QString ErrorLog() {
    QFile log(Path(QStringLiteral("logs/error_log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()).right(2000) : QString();
  }

  static bool WriteFile(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toLocal8Bit()) >= 0;
  }

  // A CUPS tool's output (stdout and stderr).
  static QString Cups(const QString& tool, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(FindTool(tool), args);
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAll());
  }

  // CUPS-PDF reads the output folder of a queue from its own file beside the
  // common one; the test's queues write into the test's folder.
  static QString QueueConfig(const QString& queue) {
    return QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(queue);
  }

  // Adds a PDF queue. Its documents pass the cairo renderer on their way to
  // PostScript, which keeps the text readable in the PDF that comes out.
  void AddPdfQueue(const QString& queue) {
    queues_ << queue;
    ASSERT_TRUE(
        WriteFile(QueueConfig(queue), QStringLiteral("Out %1\nAnonDirName %1\nSpool %2\nLog %3\nGrp root\n")
                                          .arg(Path(QStringLiteral("out")), Path(QStringLiteral("pdf-spool")),
                                               Path(QStringLiteral("logs")))));
    Cups(QStringLiteral("lpadmin"),
         {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
          QStringLiteral("cups-pdf:/") + queue, QStringLiteral("-P"), kPdfPrinterDriver, QStringLiteral("-o"),
          QStringLiteral("pdftops-renderer-default=pdftocairo")});
  }

  static QStringList OutputFiles() {
    return QDir(Path(QStringLiteral("out")))
        .entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed);
  }

  // Waits for the `count`th PDF out of the queue and returns its path.
  QString WaitForPdf(int count) {
    QString found;
    const bool arrived = WaitFor(
        [&] {
          const QStringList files = OutputFiles();
          if (files.size() < count) return false;
          found = Path(QStringLiteral("out/") + files[count - 1]);
          // Complete once pdfinfo reads it.
          return Tool(QStringLiteral("pdfinfo"), {found}).contains(QStringLiteral("Pages:"));
        },
        90000);
    EXPECT_TRUE(arrived) << "no PDF came out of the queue; scheduler log:\n" << ErrorLog().toStdString();
    return arrived ? found : QString();
  }

  static QString Tool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(FindTool(tool), args);
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
  }
  // A text without its blanks: on its way through PostScript a page keeps its
  // glyphs but not always the blanks between them.
  static QString Squeezed(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
  }
  // The PDF's text as pdftotext reads it, squeezed.
  static QString PdfText(const QString& pdf) {
    return Squeezed(Tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
  }
  // The page's width and height in points.
  static QSizeF PageSize(const QString& pdf) {
    const QString info = Tool(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : info.split(QLatin1Char('\n'))) {
      if (!line.startsWith(QStringLiteral("Page size:"))) continue;
      const QStringList parts = line.mid(10).simplified().split(QLatin1Char(' '));
      if (parts.size() >= 3) return {parts[0].toDouble(), parts[2].toDouble()};
    }
    return {};
  }

  mainwindow::SystemPrinters systemPrinters;
  QString pdfQueue = QStringLiteral("kelvora-pdf-%1").arg(::getpid());
  QString otherQueue = QStringLiteral("kelvora-a-%1").arg(::getpid());

 private:
  static inline QString skipReason_;
  static inline QTemporaryDir* root_ = nullptr;
  static inline QProcess* scheduler_ = nullptr;
  QStringList queues_;
};

TEST_F(CupsPrintingTest, WithoutAQueueTheWindowSaysThereIsNoPrinter) {
  Start();
  const std::vector<QString> told = dialogs.TextsTitled(QStringLiteral("Attention"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], QStringLiteral("There is no printer available\r\nTherefore printing is disabled."));
  EXPECT_EQ(window->Setup()->PrinterList()->count(), 0);
  EXPECT_TRUE(window->PrintingDisabled());
  EXPECT_FALSE(Find<QPushButton>(QStringLiteral("Command1"))->isEnabled());
  EXPECT_EQ(Panel(2), QStringLiteral("Standard printer:  "));
}

TEST_F(CupsPrintingTest, TheDefaultQueueIsMarkedAndBothPrintOutsArriveFromIt) {
  AddPdfQueue(otherQueue);
  AddPdfQueue(pdfQueue);
  Cups(QStringLiteral("lpadmin"), {QStringLiteral("-d"), pdfQueue});
  ASSERT_TRUE(Cups(QStringLiteral("lpstat"), {QStringLiteral("-d")}).contains(pdfQueue))
      << ErrorLog().toStdString();

  Start();
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
  // The print system's printers in its order, "*" on its default, which is
  // chosen and named in the status bar.
  QComboBox* list = window->Setup()->PrinterList();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(0), otherQueue);
  EXPECT_EQ(list->itemText(1), QStringLiteral("*") + pdfQueue);
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(Panel(2), QStringLiteral("Standard printer: ") + pdfQueue + QStringLiteral(" "));

  // The report page, as the Report tab shows it before any report.
  window->Tabs()->Select(mainwindow::kTabReport);
  QPushButton* printReport = Find<QPushButton>(QStringLiteral("Command4"));
  printReport->setEnabled(true);  // as after a report
  printReport->click();
  const QString report = WaitForPdf(1);
  ASSERT_FALSE(report.isEmpty());
  const QString reportText = PdfText(report);
  for (const QString& expected :
       {QStringLiteral("Kelvora: for Real-Time Communication"),
        QStringLiteral("Report of received sample set;"), QStringLiteral("Destination adress:"),
        QStringLiteral("Sample Sync:"), QStringLiteral("Complete packet:"), QStringLiteral("- - - -"),
        QStringLiteral("Kelvora 2.3.5; Valdrex GmbH & Co. KG; dated")}) {
    EXPECT_TRUE(reportText.contains(Squeezed(expected))) << expected.toStdString() << "\nin:\n"
                                                         << reportText.toStdString();
  }
  const QSizeF portrait = PageSize(report);
  EXPECT_LT(portrait.width(), portrait.height());

  // The waveform page with the channels' plots shown.
  window->Tabs()->Select(mainwindow::kTabWaveforms);
  window->Waveforms()->ShowWaveforms(window->Engine().control.CurrentBlock(shared::kShownStream),
                                     capture::ScaleMode::Auto);
  Find<QPushButton>(QStringLiteral("Command1"))->click();
  const QString waves = WaitForPdf(2);
  ASSERT_FALSE(waves.isEmpty());
  const QString wavesText = PdfText(waves);
  for (const QString& expected :
       {QStringLiteral("Print-out of sampled values"), QStringLiteral("shown samples: 399"),
        QStringLiteral("Legend:"), QStringLiteral("Current Sensor A"), QStringLiteral("Voltage Sensor N"),
        QStringLiteral("Kelvora 2.3.5")}) {
    EXPECT_TRUE(wavesText.contains(Squeezed(expected))) << expected.toStdString() << "\nin:\n"
                                                        << wavesText.toStdString();
  }
  // The landscape page comes out turned onto the queue's portrait paper.
  const QSizeF page = PageSize(waves);
  EXPECT_NEAR(std::min(page.width(), page.height()), 595, 2);
  EXPECT_NEAR(std::max(page.width(), page.height()), 842, 2);
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace kelvora::testing
