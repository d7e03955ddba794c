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
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;

private:
    std::vector<QLabel*> m_panels;
};
