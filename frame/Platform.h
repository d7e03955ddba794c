// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringList>

// Everything that differs between the systems the client runs on.

// Linux: $XDG_CONFIG_HOME/zentra/config.ini (default ~/.config/zentra/).
// Windows: config.ini in the Windows directory.
QString SettingsFilePath();

// The user's desktop folder: $XDG_DESKTOP_DIR when set, otherwise what the
// desktop's user-dirs configuration names (usually ~/Desktop).
QString DesktopDir();

// Writes a launcher for the program target: on Linux "<name>.desktop" with
// the executable bit, on Windows "<name>.lnk". name empty: the target's file
// name without extension. folder empty and specialFolder -1: the desktop
// (special folder 0). Returns false, writing nothing, when target does not
// exist, the folder does not exist, or the launcher would land in the
// target's own folder. An existing launcher of that name is replaced.
bool CreateDesktopShortcut(const QString& target, const QString& name, const QString& folder, int specialFolder);

// Before the QApplication exists: what the embedded browser of the history
// window needs (a shared GL context; no sandbox when running as root, where
// it refuses to start).
void PrepareWebEngine();

// Before the QApplication exists, in a program that draws nothing with
// OpenGL (the client; the history helper does): keeps Qt's X11 platform from
// bringing up the GL stack, which on a software renderer is about 120 ms of
// a cold start. Only when the user has not chosen a GL integration.
void SkipOpenGL();
// Once the first window exists, when the platform has made its choice: the
// programs started from here on (the history helper, a browser) get the
// environment as it was.
void RestoreOpenGLForChildren();

// Asks for "SimSun" wherever the windows name 宋体, and lets it fall back to
// the installed Song face (AR PL UMing) where SimSun is missing.
void SetupFonts();

// The whole program speaks Chinese, whatever the system's language: the
// default locale becomes zh_CN (numbers, dates, and pinyin order of the
// collator) and Qt's own texts (file dialogs, context menus) load their
// Chinese translations for each module named ("qtbase", "qtwebengine").
// False when a translation was not found; the program then runs with Qt's
// English texts.
bool UseChinese(const QStringList& modules);
