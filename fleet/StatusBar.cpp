// SPDX-License-Identifier: Apache-2.0
#include "fleet/StatusBar.h"

#include "frame/ServiceText.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace {

// The width limit a panel has until setPanelMaxWidth sets one; large enough that the std::min in
// wantedWidth keeps the text's own width.
constexpr int kUnbounded = 1 << 20;
constexpr int kSideMargin = 4;
constexpr int kPanelMargin = 6;
const QString kBorder = QStringLiteral("QLabel { border-right: 1px solid #B9BFB0; }");

} // namespace

// Each name adds a label, an empty text and an unbounded limit, so the three vectors stay equal in
// length and are all indexed by panel.
TStatusBar::TStatusBar(const QStringList& panelNames, QWidget* parent) : QFrame(parent) {
    for (const QString& name : panelNames) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
        label->setFrameShape(QFrame::NoFrame);
        m_panels.push_back(label);
        m_texts.emplace_back();
        m_maxWidths.push_back(kUnbounded);
    }
}

// A panel out of range is ignored; the text kept is the capped one, and the whole row is laid out
// again.
void TStatusBar::setPanelText(int panel, const QString& text) {
    if (panel >= 0 && static_cast<std::size_t>(panel) < m_panels.size()) {
        m_texts[static_cast<std::size_t>(panel)] = CapText(text);
        layoutPanels();
    }
}

QString TStatusBar::panelText(int panel) const {
    if (panel >= 0 && static_cast<std::size_t>(panel) < m_panels.size()) {
        return m_texts[static_cast<std::size_t>(panel)];
    }
    return {};
}

void TStatusBar::setPanelMaxWidth(int panel, int pixels) {
    if (panel >= 0 && static_cast<std::size_t>(panel) < m_panels.size()) {
        m_maxWidths[static_cast<std::size_t>(panel)] = pixels;
        layoutPanels();
    }
}

void TStatusBar::setDropOrder(std::vector<int> panels) {
    m_dropOrder = std::move(panels);
    layoutPanels();
}

// Side margins plus each panel's wanted width; an empty panel adds nothing.
QSize TStatusBar::sizeHint() const {
    int width = 2 * kSideMargin;
    for (std::size_t panel = 0; panel < m_panels.size(); ++panel) {
        width += wantedWidth(panel);
    }
    return {width, fontMetrics().height() + 4};
}

QSize TStatusBar::minimumSizeHint() const {
    // Any width will do: panels are left out or elided to fit.
    return {0, fontMetrics().height() + 4};
}

void TStatusBar::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        for (QLabel* label : m_panels) {
            label->setFont(font());
        }
        layoutPanels(); // elided for the new face
    }
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutPanels();
}

int TStatusBar::wantedWidth(std::size_t panel) const {
    // An empty text takes no room, so layoutPanels never shows its panel.
    if (m_texts[panel].isEmpty()) {
        return 0;
    }
    // Text advance plus both margins plus 2: a 100-pixel text wants 100 + 12 + 2 = 114, then the
    // panel's limit caps it.
    const int text = fontMetrics().horizontalAdvance(m_texts[panel]) + 2 * kPanelMargin + 2;
    return std::min(text, m_maxWidths[panel]);
}

void TStatusBar::layoutPanels() {
    const std::size_t count = m_panels.size();
    std::vector<int> widths(count);
    std::vector<bool> shown(count);
    int total = 0;
    for (std::size_t panel = 0; panel < count; ++panel) {
        widths[panel] = wantedWidth(panel);
        shown[panel] = widths[panel] > 0;
        total += widths[panel];
    }
    // The room between the side margins, never negative.
    const int room = std::max(0, width() - 2 * kSideMargin);
    // Panels are dropped in the order given until the total fits. Indices out of range, repeats
    // and empty panels are skipped. Panels not named stay even when the total still does not fit.
    for (const int drop : m_dropOrder) {
        if (total <= room) {
            break;
        }
        const auto panel = static_cast<std::size_t>(drop);
        if (panel < count && shown[panel]) {
            shown[panel] = false;
            total -= widths[panel];
        }
    }
    // Stays count when no panel is shown, so no label is treated as the last.
    std::size_t last = count;
    for (std::size_t panel = 0; panel < count; ++panel) {
        if (shown[panel]) {
            last = panel;
        }
    }
    int x = kSideMargin;
    for (std::size_t panel = 0; panel < count; ++panel) {
        QLabel* label = m_panels[panel];
        // A panel that would start at or past the right edge is hidden, even if it was not
        // dropped.
        if (!shown[panel] || x >= kSideMargin + room) {
            label->hide();
            continue;
        }
        // The last panel shown takes the rest; any other keeps its width
        // unless the panels that cannot be left out still do not fit.
        const int rest = kSideMargin + room - x;
        // With room 300 (right edge 304) and wanted widths 120 and 200 before the last, the first
        // gets 120, the second min(200, 180) = 180, and the last starts at 304 and is hidden.
        const int w = panel == last ? rest : std::min(widths[panel], rest);
        label->setAlignment((panel == last ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        label->setStyleSheet(panel == last ? QString() : kBorder);
        // One pixel less for the border line drawn on every panel but the last.
        SetElidedText(label, m_texts[panel], w - 2 * kPanelMargin - 1);
        label->setGeometry(x, 0, w, height());
        label->show();
        x += w;
    }
}
