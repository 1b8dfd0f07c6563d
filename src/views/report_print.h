// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The report print-out: one portrait page with the program title, a date
// line, the 23 caption and value rows of the Report tab (the ten hex-dump
// rows in a fixed-width face) and a footer. Positions are millimetres from
// the top left corner of the printer's printable area. A value wider than
// the paper is wrapped onto further lines, never shrunk; should the rows then
// reach the footer, they go on on a second page.

#include <QDate>
#include <QLocale>
#include <QString>
#include <array>

class QPrinter;

namespace kelvora::views {

inline constexpr int kPrintedReportRows = 23;

struct ReportPrintTexts {
  QString programTitle;
  QString programName;
  QString programVersion;
  QDate today;
  // The month names of the dates.
  QLocale locale;
};

// Prints and ends the job. False when the printer could not start the page
// (nothing is printed then and no message is shown).
bool PrintReportPage(QPrinter& printer, const std::array<QString, kPrintedReportRows>& captions,
                     const std::array<QString, kPrintedReportRows>& values, const ReportPrintTexts& texts);

}  // namespace kelvora::views
