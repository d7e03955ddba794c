#include "editor/InputKeypads.h"

#include "frame/Text.h"
#include "frame/Theme.h"
#include "vehicle/VehicleRules.h"

#include <QFrame>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace InputKeypads {
namespace {

constexpr int kKey = 24;
constexpr int kPitch = kKey + 5;
constexpr int kWide = 53;
constexpr int kNumberFunctionHeight = 29;

QFrame* makePanel(QWidget* parent, int width, int height) {
    QFrame* panel = Theme::MakeRoundedPanel(parent, Theme::kPanel);
    panel->resize(width, height);
    panel->setFocusPolicy(Qt::NoFocus);
    panel->hide();
    return panel;
}

QLabel* addKey(TKeypad& pad, const QString& caption, int left, int top, int width, int height = kKey) {
    QLabel* key = Theme::MakeKey(caption, pad.panel);
    key->setGeometry(left, top, width, height);
    pad.keys.append(key);
    return key;
}

} // namespace

TKeypad BuildPlateKeypad(QWidget* parent) {
    constexpr int kMarginLeft = 8;
    constexpr int kMarginTop = 7;
    constexpr int kRightBlock = 208;
    const QString rightRows[6] = {u"ABCDEFG"_s, u"HIJKLMN"_s, u"OPQRSTU"_s, u"VWXYZ"_s, u"12345"_s, u"67890"_s};

    TKeypad pad;
    pad.panel = makePanel(parent, 416, 184);
    // The prefixes in the order the plate rule knows them.
    const auto prefixes = Zentra::platePrefixes();
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        const int row = static_cast<int>(i) / 6;
        const int column = static_cast<int>(i) % 6;
        addKey(pad, toQ(prefixes[i]), kMarginLeft + column * kPitch, kMarginTop + row * kPitch, kKey);
    }
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < rightRows[row].size(); ++column) {
            addKey(pad, rightRows[row].at(column), kRightBlock + column * kPitch, kMarginTop + row * kPitch, kKey);
        }
    }
    const int functionLeft = kRightBlock + 5 * kPitch;
    addKey(pad, u"退格"_s, functionLeft, kMarginTop + 3 * kPitch, kWide);
    addKey(pad, u"清除"_s, functionLeft, kMarginTop + 4 * kPitch, kWide);
    addKey(pad, u"关闭"_s, functionLeft, kMarginTop + 5 * kPitch, kWide);
    return pad;
}

TKeypad BuildNumberKeypad(QWidget* parent) {
    constexpr int kMarginLeft = 10;
    constexpr int kMarginTop = 8;
    const QString rows[3] = {u"123"_s, u"456"_s, u"789"_s};

    TKeypad pad;
    pad.panel = makePanel(parent, 160, 128);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            addKey(pad, rows[row].at(column), kMarginLeft + column * kPitch, kMarginTop + row * kPitch, kKey);
        }
    }
    const int lastRow = kMarginTop + 3 * kPitch;
    addKey(pad, u"0"_s, kMarginLeft, lastRow, kKey + kPitch);
    addKey(pad, u"."_s, kMarginLeft + 2 * kPitch, lastRow, kKey);

    const int functionLeft = kMarginLeft + 3 * kPitch;
    addKey(pad, u"退格"_s, functionLeft, kMarginTop, kWide, kNumberFunctionHeight);
    addKey(pad, u"清空"_s, functionLeft, kMarginTop + kNumberFunctionHeight + 4, kWide, kNumberFunctionHeight);
    addKey(pad, u"关闭"_s, functionLeft, lastRow + kKey - kNumberFunctionHeight, kWide, kNumberFunctionHeight);
    return pad;
}

QLabel* FindKey(const QList<QLabel*>& keys, const QString& caption) {
    for (QLabel* key : keys) {
        if (key->text() == caption) {
            return key;
        }
    }
    return nullptr;
}

} // namespace InputKeypads
