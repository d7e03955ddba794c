// SPDX-License-Identifier: Apache-2.0
// Draws the window pictures of the client and saves them as JPEG files.
//
//     zentra_draw_assets <output folder>
//     zentra_draw_assets --icon SIZE FILE.png
//
// The second form draws the window icon at SIZE pixels for the desktop's
// icon theme; the build of the packages runs it.
//
// The pictures are committed beside this program; run it again after
// changing a drawing and commit the new files.

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QColor kCaption(0xE3, 0x52, 0x10);
const QColor kCaptionHover(0xF2, 0x7A, 0x3C);
const QColor kCaptionDown(0xB2, 0x3E, 0x08);
const QColor kHeader(0xDD, 0x54, 0x1F);
const QColor kContent(0x97, 0xA3, 0x8D);
const QColor kStrip(0xD5, 0xDB, 0xCD);

QFont Song(int pixelSize, bool bold = false) {
    QFont font(u"AR PL UMing CN"_s);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont Sans(int pixelSize, int weight = QFont::Bold) {
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

bool Save(const QString& folder, const QString& name, const QSize& size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        draw(painter);
    }
    const QString path = folder + u'/' + name + u".jpg"_s;
    if (!image.save(path, "JPEG", 95)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

enum class Glyph { Minimise, Close };
enum class State { Normal, Hover, Down };

// A white outlined square with a bar along its lower edge (minimise) or a
// diagonal cross (close), on the caption colour. Hover lightens the ground,
// pressed darkens it and shifts the glyph one pixel down and right.
void DrawCaptionButton(QPainter& p, Glyph glyph, State state) {
    const QColor ground = state == State::Hover ? kCaptionHover : state == State::Down ? kCaptionDown : kCaption;
    p.fillRect(0, 0, 23, 24, ground);
    const qreal shift = state == State::Down ? 1.0 : 0.0;
    const QRectF box(5.5 + shift, 6.5 + shift, 12, 12);
    p.setPen(QPen(Qt::white, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 1.5, 1.5);
    if (glyph == Glyph::Minimise) {
        p.fillRect(QRectF(box.left() + 2.5, box.bottom() - 4, box.width() - 5, 2.2), Qt::white);
    } else {
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(box.topLeft() + QPointF(3.2, 3.2), box.bottomRight() - QPointF(3.2, 3.2));
        p.drawLine(box.topRight() + QPointF(-3.2, 3.2), box.bottomLeft() + QPointF(3.2, -3.2));
    }
}

// A map pin: the mark of a vehicle-location service.
QPainterPath Pin(const QPointF& tip, qreal height) {
    const qreal r = height * 0.36;
    const QPointF centre(tip.x(), tip.y() - height + r);
    QPainterPath path;
    path.moveTo(tip);
    path.cubicTo(QPointF(tip.x() - r * 0.55, tip.y() - height * 0.35), QPointF(centre.x() - r, centre.y() + r * 0.6),
                 QPointF(centre.x() - r, centre.y()));
    path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 180, -180);
    path.cubicTo(QPointF(centre.x() + r, centre.y() + r * 0.6), QPointF(tip.x() + r * 0.55, tip.y() - height * 0.35),
                 tip);
    return path;
}

void DrawPin(QPainter& p, const QPointF& tip, qreal height, const QColor& body, const QColor& eye) {
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(Pin(tip, height));
    const qreal r = height * 0.36;
    p.setBrush(eye);
    p.drawEllipse(QPointF(tip.x(), tip.y() - height + r), r * 0.45, r * 0.45);
}

void DrawIcon(QPainter& p) {
    p.fillRect(0, 0, 16, 16, kCaption);
    DrawPin(p, QPointF(8, 15.2), 14, Qt::white, kCaption);
}

// A head and shoulders, for the user-name box.
void DrawUserIcon(QPainter& p, const QPointF& at) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(at.x() + 4, at.y(), 8, 8));
    QPainterPath body;
    body.moveTo(at.x(), at.y() + 16);
    body.cubicTo(QPointF(at.x(), at.y() + 9), QPointF(at.x() + 16, at.y() + 9), QPointF(at.x() + 16, at.y() + 16));
    body.closeSubpath();
    p.drawPath(body);
}

// A padlock, for the password box.
void DrawLockIcon(QPainter& p, const QPointF& at) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(at.x() + 3.5, at.y() + 1, 9, 10), 0, 180 * 16);
    p.drawLine(QPointF(at.x() + 3.5, at.y() + 6), QPointF(at.x() + 3.5, at.y() + 8));
    p.drawLine(QPointF(at.x() + 12.5, at.y() + 6), QPointF(at.x() + 12.5, at.y() + 8));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(at.x() + 1, at.y() + 7.5, 14, 9), 1.5, 1.5);
    p.setBrush(kContent);
    p.drawEllipse(QPointF(at.x() + 8, at.y() + 11.5), 1.6, 1.6);
}

// 290 x 212; the frame strips cover its last 14 columns, so everything that
// matters stays left of x = 276. The edit boxes lie over its lower part at
// (88, 131) and (88, 179), 153 x 24: the captions and icons go to their left.
void DrawBanner(QPainter& p) {
    p.fillRect(0, 0, 290, 212, kContent);

    // The head: an orange field with a faint road grid and the product mark.
    QLinearGradient head(0, 0, 0, 112);
    head.setColorAt(0, QColor(0xEE, 0x6A, 0x2A));
    head.setColorAt(1, kCaption);
    p.fillRect(0, 0, 290, 112, head);
    p.setPen(QPen(QColor(255, 255, 255, 36), 1));
    for (int x = -40; x < 290; x += 26) {
        p.drawLine(x, 112, x + 60, 0);
    }
    for (int y = 18; y < 112; y += 22) {
        p.drawLine(0, y, 290, y - 10);
    }
    // A soft light behind the mark.
    QRadialGradient glow(QPointF(60, 52), 60);
    glow.setColorAt(0, QColor(255, 255, 255, 70));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(60, 52), 60, 60);

    DrawPin(p, QPointF(52, 80), 52, Qt::white, kCaption);
    p.setPen(Qt::white);
    p.setFont(Sans(34));
    p.drawText(QRectF(84, 22, 190, 44), Qt::AlignLeft | Qt::AlignVCenter, u"Zentra"_s);
    p.setFont(Song(14));
    p.drawText(QRectF(86, 66, 190, 20), Qt::AlignLeft | Qt::AlignVCenter, u"车辆定位  车队管理"_s);

    // A white line closing the head, then the captions of the two boxes.
    p.fillRect(0, 112, 290, 2, QColor(255, 255, 255, 180));
    DrawUserIcon(p, QPointF(24, 135));
    DrawLockIcon(p, QPointF(24, 183));
    p.setFont(Song(14, true));
    p.setPen(Qt::white);
    p.drawText(QRectF(44, 131, 44, 24), Qt::AlignLeft | Qt::AlignVCenter, u"用户:"_s);
    p.drawText(QRectF(44, 179, 44, 24), Qt::AlignLeft | Qt::AlignVCenter, u"密码:"_s);
}

// A vertical tab, its text running down. Selected: the orange of the grid's
// header with white text. Unselected: the tab strip's grey with orange text.
void DrawTab(QPainter& p, bool selected, bool portal) {
    const QColor ground = selected ? kHeader : QColor(0xE8, 0xEC, 0xE3);
    const QColor ink = selected ? QColor(Qt::white) : kHeader;
    p.fillRect(0, 0, 29, 85, kStrip);
    p.setPen(QPen(selected ? kHeader.darker(115) : QColor(0xB9, 0xC1, 0xAF), 1));
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(1.5, 0.5, 27, 84), 4, 4);
    p.setPen(ink);
    if (portal) {
        p.save();
        p.translate(15, 42.5);
        p.rotate(90);
        p.setFont(Sans(13));
        p.drawText(QRectF(-40, -10, 80, 20), Qt::AlignCenter, u"Zentra"_s);
        p.restore();
    } else {
        p.setFont(Song(14, true));
        const QString text = u"车辆列表"_s;
        for (int i = 0; i < text.size(); ++i) {
            p.drawText(QRectF(0, 11 + i * 16, 29, 16), Qt::AlignCenter, text.mid(i, 1));
        }
    }
}

// White arrows on the grid header's orange.
void DrawArrow(QPainter& p, bool up) {
    p.fillRect(0, 0, 16, 16, kHeader);
    QPolygonF arrow;
    if (up) {
        arrow << QPointF(8, 3) << QPointF(13.5, 10) << QPointF(2.5, 10);
    } else {
        arrow << QPointF(8, 13) << QPointF(13.5, 6) << QPointF(2.5, 6);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
}

// The 16-pixel window icon scaled up, not a picture enlarged, so every size
// of the desktop's icon theme is sharp; the ground stays a square like the
// one in the window's caption.
bool SaveIcon(int size, const QString& path) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        DrawIcon(painter);
    }
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--icon") == 0) {
        const int size = QByteArray(argv[2]).toInt();
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "icon size must be 16 to 1024: %s\n", argv[2]);
            return 2;
        }
        return SaveIcon(size, QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: zentra_draw_assets <output folder> | --icon SIZE FILE.png\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const QSize button(23, 24);
    const struct {
        const char16_t* name;
        Glyph glyph;
        State state;
    } buttons[] = {
        {u"min_normal", Glyph::Minimise, State::Normal}, {u"min_move", Glyph::Minimise, State::Hover},
        {u"min_down", Glyph::Minimise, State::Down},     {u"close_normal", Glyph::Close, State::Normal},
        {u"close_move", Glyph::Close, State::Hover},     {u"close_down", Glyph::Close, State::Down},
    };
    bool ok = true;
    for (const auto& b : buttons) {
        ok &= Save(folder, QString::fromUtf16(b.name), button,
                   [&](QPainter& p) { DrawCaptionButton(p, b.glyph, b.state); });
    }
    ok &= Save(folder, u"icon"_s, QSize(16, 16), DrawIcon);
    ok &= Save(folder, u"banner"_s, QSize(290, 212), DrawBanner);
    ok &= Save(folder, u"tab_cars_on"_s, QSize(29, 85), [](QPainter& p) { DrawTab(p, true, false); });
    ok &= Save(folder, u"tab_cars_off"_s, QSize(29, 85), [](QPainter& p) { DrawTab(p, false, false); });
    ok &= Save(folder, u"tab_portal_on"_s, QSize(29, 85), [](QPainter& p) { DrawTab(p, true, true); });
    ok &= Save(folder, u"tab_portal_off"_s, QSize(29, 85), [](QPainter& p) { DrawTab(p, false, true); });
    ok &= Save(folder, u"sort_asc"_s, QSize(16, 16), [](QPainter& p) { DrawArrow(p, true); });
    ok &= Save(folder, u"sort_desc"_s, QSize(16, 16), [](QPainter& p) { DrawArrow(p, false); });
    return ok ? 0 : 1;
}
