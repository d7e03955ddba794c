#include "fleet/StatusBar.h"

#include "frame/ServiceText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int kUnbounded = 1 << 20;

} // namespace

TStatusBar::TStatusBar(int panels, QWidget* parent) : QFrame(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(0);
    for (int i = 0; i < panels; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("panel%1").arg(i));
        const bool last = i == panels - 1;
        label->setAlignment((last ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        label->setContentsMargins(6, 0, 6, 0);
        if (!last) {
            label->setFrameShape(QFrame::NoFrame);
            label->setStyleSheet(QStringLiteral("QLabel { border-right: 1px solid #B9BFB0; }"));
        }
        layout->addWidget(label, last ? 1 : 0);
        m_panels.push_back(label);
        m_texts.emplace_back();
        m_maxWidths.push_back(kUnbounded);
    }
}

void TStatusBar::setPanelText(int panel, const QString& text) {
    if (panel >= 0 && static_cast<std::size_t>(panel) < m_panels.size()) {
        m_texts[static_cast<std::size_t>(panel)] = CapText(text);
        showPanel(static_cast<std::size_t>(panel));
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
        showPanel(static_cast<std::size_t>(panel));
    }
}

void TStatusBar::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        for (std::size_t panel = 0; panel < m_panels.size(); ++panel) {
            showPanel(panel); // elided for the new face
        }
    }
}

void TStatusBar::showPanel(std::size_t panel) {
    QLabel* label = m_panels[panel];
    const int margins = label->contentsMargins().left() + label->contentsMargins().right() + 1;
    SetElidedText(label, m_texts[panel], m_maxWidths[panel] - margins);
}
