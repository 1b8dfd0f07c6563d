// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/printers.h"

#include <QPrinterInfo>

namespace kelvora::mainwindow {

QStringList SystemPrinters::PrinterNames() const { return QPrinterInfo::availablePrinterNames(); }

QString SystemPrinters::DefaultPrinterName() const { return QPrinterInfo::defaultPrinterName(); }

// Each name gives exactly one text at its own index. An empty currentName matches nothing, and a
// name listed twice leaves the later position. Example: names A, B with currentName B and
// markDefault give texts A, *B and defaultPosition 1.
PrinterEntries BuildPrinterEntries(const QStringList& names, const QString& currentName, bool markDefault) {
  PrinterEntries out;
  for (int p = 0; p < names.size(); ++p) {
    if (!currentName.isEmpty() && names[p] == currentName) {
      out.defaultPosition = p;
      out.texts.append(markDefault ? QStringLiteral("*") + names[p] : names[p]);
    } else {
      out.texts.append(names[p]);
    }
  }
  return out;
}

}  // namespace kelvora::mainwindow
