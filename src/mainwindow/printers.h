// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The printers the desktop offers, and the entries of the printer list.

#include <QString>
#include <QStringList>

namespace kelvora::mainwindow {

class PrinterSource {
 public:
  virtual ~PrinterSource() = default;
  // The installed printers by name, in the system's order.
  virtual QStringList PrinterNames() const = 0;
  // The system's default printer; empty when there is none.
  virtual QString DefaultPrinterName() const = 0;
};

// The printers of the print system (CUPS on Linux).
class SystemPrinters final : public PrinterSource {
 public:
  QStringList PrinterNames() const override;
  QString DefaultPrinterName() const override;
};

struct PrinterEntries {
  QStringList texts;        // one per printer, positions as in the system's list
  int defaultPosition = 0;  // where `currentName` stands; 0 when it is not listed
};

// The texts of the printer list: plain names, or with `markDefault` the entry
// of `currentName` preceded by "*".
PrinterEntries BuildPrinterEntries(const QStringList& names, const QString& currentName, bool markDefault);

}  // namespace kelvora::mainwindow
