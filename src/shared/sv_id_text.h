// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An svID is bytes: frames carry it so, streams are matched on it byte for
// byte, and the settings keep it so. Senders mostly put ASCII there, some
// UTF-8, a few anything at all. Wherever a person reads or types an ID, it is
// the text made here:
//  - valid UTF-8 is shown as the characters it encodes;
//  - a byte that is not part of valid UTF-8, and every byte of a control or
//    layout character (C0, DEL, C1, format characters such as the bidi
//    overrides, line and paragraph separators), is shown as "\xNN" (two
//    upper-case hex digits), so that nothing of the ID is invisible or
//    rearranges the text around it;
//  - a backslash stays one, except where the text after it begins with "x"
//    or a backslash: there it is doubled, so that it cannot be read as the
//    start of an escape.
// SvIdBytes reads such a text back to the very bytes: SvIdBytes(SvIdText(b))
// == b for any bytes b. A text a person typed reads as its UTF-8, with "\xNN"
// (either case of hex digits) as a byte and "\\" as one backslash; any other
// backslash is itself.

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace kelvora::shared {

QString SvIdText(std::string_view bytes);

std::string SvIdBytes(QStringView text);

// The settings keep an ID as one character per byte (Latin-1), as they always
// have: any bytes at all round-trip through the store unchanged.
QString StoredSvId(std::string_view bytes);
std::string StoredSvIdBytes(const QString& stored);

// The shown text of a stored ID.
inline QString SvIdTextOfStored(const QString& stored) { return SvIdText(StoredSvIdBytes(stored)); }

}  // namespace kelvora::shared
