// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The window pictures are JPEG files decoded by libjpeg. Every function
// returns a null QImage when the data is not a JPEG it can decode; a window
// then shows an empty picture rather than failing.

// Decodes JPEG bytes held in memory.
QImage DecodeJpeg(const QByteArray& data);

// Reads and decodes a JPEG file from disk.
QImage LoadJpegFile(const QString& path);

// One of the pictures built into the program, by its name without folder or
// extension: "min_normal", "min_move", "min_down", "close_normal",
// "close_move", "close_down", "icon", "banner", "tab_cars_on",
// "tab_cars_off", "tab_portal_on", "tab_portal_off", "sort_asc", "sort_desc".
QImage LoadJpegResource(const QString& name);
