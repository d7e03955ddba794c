// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

#include <vector>

class QLabel;

// A row of text panels, each sized to its text, the last one shown filling
// the rest and right-aligned. When the bar is too narrow for them all,
// panels are left out in the order setDropOrder names, so none ever covers
// another; the others keep their room.
class TStatusBar : public QFrame {
    Q_OBJECT
public:
    // One panel per name, in this order; the name is the panel's object name.
    explicit TStatusBar(const QStringList& panelNames, QWidget* parent = nullptr);
    // The panel shows as much of text as its room allows, the rest elided;
    // panelText gives the text as set (capped like every shown service text).
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // The label that shows a panel, for what a click on it does.
    QLabel* panel(int panel) const { return m_panels.at(static_cast<std::size_t>(panel)); }
    // A panel sized to its text grows no wider than this; longer texts are
    // elided, whole in the tooltip.
    void setPanelMaxWidth(int panel, int pixels);
    // The panels that may be left out for room, the first to go first.
    void setDropOrder(std::vector<int> panels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Decides which panels show and where, and what each shows of its text.
    void layoutPanels();
    int wantedWidth(std::size_t panel) const;

    std::vector<QLabel*> m_panels;
    std::vector<QString> m_texts;
    std::vector<int> m_maxWidths;
    std::vector<int> m_dropOrder;
};
