// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shared/number_text.h"

namespace kelvora::shared {
namespace {

// The 8-bit reader takes shortcuts for speed; on every kind of text it must
// read exactly what the text-box reader reads.
TEST(LeadingNumberBytes, AgreesWithTheTextReader) {
  const char* cases[] = {
      "0",
      "12",
      "-3.25",
      "+7",
      "1.5E-05",
      "2.5e+3",
      "1e",
      "1e+",
      "1.2.3",
      ".5",
      "-.5",
      "5.",
      "500ms",
      "abc",
      "",
      " ",
      "  42",
      "\t-1",
      "1 000",
      "- 5",
      "5. 5",
      "1E 5",
      "1D3",
      "2d-2",
      "1e400",
      "-1e400",
      "1e-400",
      "0x10",
      "inf",
      "nan",
      "--5",
      "+-5",
      ".",
      "-",
      "3;4",
      "0A",
      "123456789012345678901234567890",
      "0.000000000000000000001",
      "99999.5;1",
      "7\r",
  };
  for (const char* text : cases) {
    const double fromBytes = LeadingNumber(std::string_view(text));
    const double fromText = LeadingNumber(QString::fromLatin1(text));
    if (std::isnan(fromText)) {
      EXPECT_TRUE(std::isnan(fromBytes)) << '"' << text << '"';
    } else {
      EXPECT_EQ(fromBytes, fromText) << '"' << text << '"';
    }
  }
}

TEST(LeadingNumberBytes, ReadsRecordFields) {
  EXPECT_EQ(LeadingNumber(std::string_view("-0.123456789012345")), -0.123456789012345);
  EXPECT_EQ(LeadingNumber(std::string_view("1.5E-05;")), 1.5e-05);
  EXPECT_EQ(LeadingNumber(std::string_view("3999")), 3999.0);
  // Only the given bytes are read, even when more digits follow in memory.
  const std::string line = "12345";
  EXPECT_EQ(LeadingNumber(std::string_view(line.data(), 3)), 123.0);
}

}  // namespace
}  // namespace kelvora::shared
