// SPDX-License-Identifier: Apache-2.0
// The settings file, which a user may edit or damage by hand: read it, look
// a few keys up, change one and write the text again.
#include "frame/Settings.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    IniFile ini = IniFile::parse(bytes);
    (void)ini.value(QStringLiteral("HALVEK"), QStringLiteral("user"));
    (void)ini.intValue(QStringLiteral("GRID"), QStringLiteral("col0"), 140);
    ini.setValue(QStringLiteral("HALVEK"), QStringLiteral("password"), QStringLiteral("p=w;#[x]"));
    const QString text = ini.toText();
    // What is written reads back the same.
    const IniFile again = IniFile::parse(text.toUtf8());
    if (again.toText() != text) {
        __builtin_trap();
    }
    return 0;
}
