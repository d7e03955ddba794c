// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QString>

// The folders the GUI tests point the program at, set up by the test main.
namespace zentra::test {

// $XDG_CONFIG_HOME/zentra/config.ini of the test run.
QString ConfigPath();
// The test run's desktop folder ($XDG_DESKTOP_DIR).
QString DesktopPath();
// A scratch folder that is emptied before every test.
QString ScratchPath();

// Removes the settings file and empties the desktop and scratch folders.
void ResetFiles();

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);

} // namespace zentra::test
