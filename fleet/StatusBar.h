#pragma once

#include <QFrame>
#include <QString>

#include <vector>

class QLabel;

// A row of text panels, each sized to its text, the last one filling the
// rest and right-aligned.
class TStatusBar : public QFrame {
    Q_OBJECT
public:
    explicit TStatusBar(int panels, QWidget* parent = nullptr);
    // The panel shows as much of text as its room allows, the rest elided;
    // panelText gives the text as set (capped like every shown service text).
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // A panel sized to its text grows no wider than this; longer texts are
    // elided, whole in the tooltip.
    void setPanelMaxWidth(int panel, int pixels);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showPanel(std::size_t panel);

    std::vector<QLabel*> m_panels;
    std::vector<QString> m_texts;
    std::vector<int> m_maxWidths;
};
