// SPDX-License-Identifier: Apache-2.0
#include "frame/Settings.h"

#include "frame/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>

#include <algorithm>

namespace {

// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxFileSize = 1024 * 1024;

// Values are written on one line each, so the characters that would end the
// line or start an escape are escaped; anything else is kept as typed,
// including leading and trailing spaces.
QString escaped(const QString& value) {
    QString out;
    out.reserve(value.size());
    // The backslash itself is escaped so that read-back can tell an escape from typed text: a
    // value C:\new is written as C:\\new and comes back unchanged rather than with a line break.
    for (const QChar c : value) {
        if (c == u'\\') {
            out += u"\\\\";
        } else if (c == u'\n') {
            out += u"\\n";
        } else if (c == u'\r') {
            out += u"\\r";
        } else {
            out += c;
        }
    }
    return out;
}

QString unescaped(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash before any other character, or as the last character, is kept as it stands,
        // so hand-written paths with single backslashes still read as typed.
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            if (next == u'\\' || next == u'n' || next == u'r') {
                out += next == u'\\' ? u'\\' : next == u'n' ? u'\n' : u'\r';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

IniFile IniFile::load(const QString& path) {
    IniFile ini;
    QFile file(path);
    // The size test before reading and the capped read after it both matter: size() may not match
    // what is read, and reading one byte past the limit is enough for the second test to catch an
    // oversized file.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) {
        return ini;
    }
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) {
        return ini;
    }
    return parse(bytes);
}

IniFile IniFile::parse(const QByteArray& bytes) {
    IniFile ini;
    Section* current = nullptr;
    // Lines split on '\n' only; the '\r' of a CRLF file is chopped from each line below.
    for (const QByteArray& rawLine : bytes.split('\n')) {
        // A line that is not valid UTF-8 is damage, not a value to keep.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = decoder.decode(rawLine);
        if (decoder.hasError() || line.contains(QChar(0))) {
            continue;
        }
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']')) {
                current = nullptr; // a damaged header: its keys cannot be placed
                continue;
            }
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // A repeated header reopens the earlier section, so its keys merge into the first one
            // of that name.
            current = ini.find(name);
            if (current == nullptr) {
                ini.m_sections.push_back(Section{name, {}});
                current = &ini.m_sections.back();
            }
            continue;
        }
        // '=' is found in the untrimmed line and only the key is trimmed; the value keeps its
        // spaces, matching escaped(). A line starting with '=' or lacking one is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (current == nullptr || eq <= 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty()) {
            continue;
        }
        const QString value = unescaped(QStringView(line).mid(eq + 1));
        auto it = std::find_if(current->keys.begin(), current->keys.end(),
                               [&](const auto& entry) { return entry.first.compare(key, Qt::CaseInsensitive) == 0; });
        if (it == current->keys.end()) {
            current->keys.emplace_back(key, value);
        } else {
            it->second = value; // the first occurrence keeps its place, the last one wins
        }
    }
    return ini;
}

// Section and key names compare without case, as on the system the file
// format comes from.
IniFile::Section* IniFile::find(const QString& section) {
    for (Section& s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0) {
            return &s;
        }
    }
    return nullptr;
}

const IniFile::Section* IniFile::find(const QString& section) const {
    // The non-const find changes nothing, so going through it from const is only a way to share
    // one loop.
    return const_cast<IniFile*>(this)->find(section);
}

bool IniFile::contains(const QString& section, const QString& key) const {
    const Section* s = find(section);
    if (s == nullptr) {
        return false;
    }
    return std::any_of(s->keys.begin(), s->keys.end(),
                       [&](const auto& entry) { return entry.first.compare(key, Qt::CaseInsensitive) == 0; });
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    if (const Section* s = find(section)) {
        for (const auto& [name, value] : s->keys) {
            if (name.compare(key, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
    }
    return fallback;
}

int IniFile::intValue(const QString& section, const QString& key, int fallback) const {
    bool ok = false;
    // The text is trimmed first: " 42 " gives 42, while "4x" or an absent key gives fallback.
    const int number = value(section, key).trimmed().toInt(&ok);
    return ok ? number : fallback;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    // A new section goes after all existing ones and a new key after its section's keys; an
    // existing key keeps the spelling it was read with, only its value changes.
    Section* s = find(section);
    if (s == nullptr) {
        m_sections.push_back(Section{section, {}});
        s = &m_sections.back();
    }
    for (auto& entry : s->keys) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    s->keys.emplace_back(key, value);
}

QString IniFile::toText() const {
    QString text;
    for (const Section& s : m_sections) {
        // A blank line separates sections; the first has none before it.
        if (!text.isEmpty()) {
            text += u'\n';
        }
        text += u'[' + s.name + u"]\n";
        for (const auto& [key, value] : s.keys) {
            text += key + u'=' + escaped(value) + u'\n';
        }
    }
    return text;
}

bool IniFile::save(const QString& path) const {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // QSaveFile writes to a temporary file and commit() renames it over path, so a failure at any
    // step leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The new file is private before the first byte goes in, so a remembered
    // password is never readable by others, not even for a moment.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = toText().toUtf8();
    // A short write is treated as failure, and the temporary file is discarded.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString ReadSetting(const QString& section, const QString& key, const QString& fallback) {
    // No cache: every read opens and parses the file again.
    return IniFile::load(SettingsFilePath()).value(section, key, fallback);
}

int ReadIntSetting(const QString& section, const QString& key, int fallback) {
    return IniFile::load(SettingsFilePath()).intValue(section, key, fallback);
}

bool WriteSettings(const QString& section, const IniKeys& keys) {
    const QString path = SettingsFilePath();
    // Loading first keeps every other section and key. A file that cannot be read loads empty, so
    // the saved file then holds only these keys.
    IniFile ini = IniFile::load(path);
    for (const auto& [key, value] : keys) {
        ini.setValue(section, key, value);
    }
    return ini.save(path);
}
