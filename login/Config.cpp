// SPDX-License-Identifier: Apache-2.0
#include "login/Config.h"

#include "frame/Platform.h"
#include "frame/Settings.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Section of the settings file that holds the four login keys; the notices use kNotices in a file
// of their own.
const QString kSection = u"HALVEK"_s;
const QString kNotices = u"NOTICES"_s;
const QString kPasswordFile = u"password_file"_s;

// The notices file sits in the same folder as the settings file; for example, settings at
// /a/b/config.ini give /a/b/notices.ini.
QString noticesPath() {
    return QFileInfo(SettingsFilePath()).absolutePath() + u"/notices.ini"_s;
}

// A switch is on when its value is a non-zero whole number.
bool ReadSwitch(const IniFile& ini, const QString& key) {
    return ini.intValue(kSection, key, 0) != 0;
}

// Writes "1" or "0", which ReadSwitch reads back as on or off.
QString Switch(bool on) {
    return on ? u"1"_s : u"0"_s;
}

} // namespace

TConfig ReadConfig() {
    const IniFile ini = IniFile::load(SettingsFilePath());
    TConfig config;
    config.user = ini.value(kSection, u"user"_s);
    config.password = ini.value(kSection, u"password"_s);
    config.remember = ReadSwitch(ini, u"remember"_s);
    config.autologin = ReadSwitch(ini, u"autologin"_s);
    return config;
}

// Each switch is written as "1" or "0", and the result is WriteSettings' own.
bool WriteConfig(const TConfig& config) {
    return WriteSettings(kSection, {
                                       {u"user"_s, config.user},
                                       {u"password"_s, config.password},
                                       {u"remember"_s, Switch(config.remember)},
                                       {u"autologin"_s, Switch(config.autologin)},
                                   });
}

// A missing file or key reads as 0, so the notice counts as not yet shown.
bool PasswordFileNoticeShown() {
    return IniFile::load(noticesPath()).intValue(kNotices, kPasswordFile, 0) != 0;
}

// Load, set, save, so any other keys already in notices.ini are kept.
void NotePasswordFileNoticeShown() {
    IniFile notices = IniFile::load(noticesPath());
    notices.setValue(kNotices, kPasswordFile, u"1"_s);
    notices.save(noticesPath());
}
