// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// The small INI file the client keeps its settings in (config.ini). The file
// may be edited or damaged by hand, so reading never fails: whatever cannot
// be read counts as missing, and a missing value reads as its default.
//
// Writing replaces the whole file atomically (a new file, then a rename) with
// mode 0600, because it may hold a remembered password. Every section and key
// that could be read is kept; the written keys replace theirs in place or are
// appended to their section in the given order.

using IniKeys = std::vector<std::pair<QString, QString>>;

class IniFile {
public:
    // An empty file; nothing is read.
    IniFile() = default;
    // Reads path; an absent, unreadable or oversized file gives an empty one,
    // and lines that are not sections, keys or comments are dropped.
    static IniFile load(const QString& path);
    // The same from the file's bytes.
    static IniFile parse(const QByteArray& bytes);

    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    // A whole number; an absent key or any other text gives the fallback.
    int intValue(const QString& section, const QString& key, int fallback) const;
    void setValue(const QString& section, const QString& key, const QString& value);

    // The file's text as save() writes it.
    QString toText() const;
    // Writes atomically with mode 0600, creating the folder when needed.
    bool save(const QString& path) const;

private:
    struct Section {
        QString name;
        IniKeys keys;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;

    std::vector<Section> m_sections;
};

// The same operations on the program's own settings file (SettingsFilePath()
// of Platform.h).
QString ReadSetting(const QString& section, const QString& key, const QString& fallback = {});
int ReadIntSetting(const QString& section, const QString& key, int fallback);
// Writes the keys of one section in one atomic replacement of the file.
bool WriteSettings(const QString& section, const IniKeys& keys);
