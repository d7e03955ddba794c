// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

// The saved login settings, section "HALVEK" of config.ini.
struct TConfig {
    QString user;
    // Kept only when remember is set, and only where the desktop has no
    // keyring (login/Keyring.h); otherwise empty, the password being there.
    QString password;
    bool remember = false;
    bool autologin = false;
};

// Missing keys, or a missing or unreadable file, give the defaults: empty
// texts, both switches off.
TConfig ReadConfig();
// Writes user, password, remember and autologin, in that order, keeping the
// rest of the file. False when the file could not be replaced.
bool WriteConfig(const TConfig& config);

// Whether the user was told that the remembered password is kept in
// config.ini for want of a keyring; told once, ever. Kept in a file of its
// own beside config.ini, which stays as it always was.
bool PasswordFileNoticeShown();
void NotePasswordFileNoticeShown();
