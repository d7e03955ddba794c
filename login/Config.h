#pragma once

#include <QString>

// The saved login settings, section "HALVEK" of config.ini.
struct TConfig {
    QString user;
    QString password; // kept only when remember is set
    bool remember = false;
    bool autologin = false;
};

// Missing keys, or a missing or unreadable file, give the defaults: empty
// texts, both switches off.
TConfig ReadConfig();
// Writes user, password, remember and autologin, in that order, keeping the
// rest of the file. False when the file could not be replaced.
bool WriteConfig(const TConfig& config);
