// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

class QLabel;

// Texts from the service are shown in places of fixed size, and a broken or
// hostile service may send a name of megabytes: laying that out whole froze
// the windows for seconds. These keep every such text to what fits.

// No label shows more characters of a service text than this, tooltip
// included.
inline constexpr qsizetype kMaxShownChars = 1000;

// text cut to maxChars characters, ending in "…" when cut; a surrogate pair
// is never split.
QString CapText(const QString& text, qsizetype maxChars = kMaxShownChars);

// Shows text in label, elided on the right to maxWidth pixels; when it does
// not fit, the tooltip holds the (capped) whole text.
void SetElidedText(QLabel* label, const QString& text, int maxWidth);
