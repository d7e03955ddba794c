// SPDX-License-Identifier: Apache-2.0
#include "frame/FormMsg.h"

#include "frame/RequestRunner.h"
#include "frame/ServiceText.h"
#include "frame/Text.h"
#include "frame/Theme.h"

#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <iconv.h>

#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// The longest text a box shows: a dozen validation lines fit many times over.
constexpr qsizetype kMaxBoxChars = 600;

// The standard box, for a text of one short line; FitText grows it downwards.
constexpr int kBoxWidth = 289;
// A line is never wrapped while the box can grow to hold it, up to this.
constexpr int kMaxBoxWidth = 640;
// The label's margins: the box is this much wider than its text.
constexpr int kLabelMargins = 40;
constexpr int kBoxHeight = 149;
constexpr int kLabelTop = 33;
constexpr int kLabelHeight = 41;
constexpr int kButtonTop = 68;
// Room left between the last line of text and the buttons.
constexpr int kGap = 3;

QPointer<TFormMsg>& Instance() {
    static QPointer<TFormMsg> box;
    return box;
}

MsgRecorder*& ActiveRecorder() {
    static MsgRecorder* recorder = nullptr;
    return recorder;
}

// Length of one line in GBK bytes, the unit the box was laid out for: two
// bytes per Chinese character, one per ASCII character. A character GBK
// cannot hold counts as two bytes, as wide as a Chinese one.
int GbkLength(const QString& line) {
    if (line.isEmpty()) {
        return 0;
    }
    QByteArray utf8 = line.toUtf8();
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return static_cast<int>(utf8.size());
    }
    char* in = utf8.data();
    std::size_t inLeft = static_cast<std::size_t>(utf8.size());
    char buffer[256];
    int length = 0;
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        length += static_cast<int>(sizeof buffer - outLeft);
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        // Not representable (or not valid): skip one UTF-8 character.
        std::size_t skip = 1;
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) {
            ++skip;
        }
        in += skip;
        inLeft -= skip;
        length += 2;
    }
    iconv_close(cd);
    return length;
}

// The label breaks lines at LF; the texts of the client break them with CR
// or CR LF.
QString DisplayText(QString text) {
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

TFormMsg::TFormMsg(QWidget* parent) : TFormBase(parent) {
    setWindowTitle(u"提示"_s);
    setModal(true);
    resize(kBoxWidth, kBoxHeight);
    setPlacement(Placement::CentreOnMainWindow);

    pan_content = Theme::MakePanel(this, Theme::kPanel);

    lbl_message = new QLabel(pan_content);
    // Service messages are shown as they are, never read as markup.
    lbl_message->setTextFormat(Qt::PlainText);
    lbl_message->setWordWrap(true);
    lbl_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbl_message->setFont(Theme::SongFont(14));
    lbl_message->setGeometry(16, kLabelTop, 249, kLabelHeight);

    btn_ok = Theme::MakeGlowButton(u"确认"_s, pan_content);
    btn_ok->setGeometry(112, kButtonTop, 49, 21);
    btn_cancel = Theme::MakeGlowButton(u"取消"_s, pan_content);
    btn_cancel->setGeometry(152, kButtonTop, 49, 21);
    btn_other = Theme::MakeGlowButton(QString(), pan_content);
    btn_other->setGeometry(112, kButtonTop, 78, 21);
    btn_other->hide();
    connect(btn_other, &QPushButton::clicked, this, [this] { done(mrOther); });
    // Tab goes along the buttons as they stand.
    setTabOrder(btn_ok, btn_other);
    setTabOrder(btn_other, btn_cancel);
    // Neither is marked as the default button; Enter presses the one that
    // has the focus, as on any dialog of the system.
    connect(btn_ok, &QPushButton::clicked, this, &TFormMsg::btn_okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TFormMsg::btn_cancelClick);

    FormCreate();
    setContent(pan_content);
    CompactCaption();
    HideMinimize();

    if (Instance().isNull()) {
        Instance() = this;
    }
}

TFormMsg::~TFormMsg() = default;

TFormMsg* TFormMsg::instance() {
    if (Instance().isNull()) {
        // Nobody created the shared box (a test of a single window): make it
        // now. It lives until the program ends, like the one made at start.
        Instance() = new TFormMsg;
    }
    return Instance().data();
}

int TFormMsg::ShowMsg(const QString& title, const QString& text) {
    return showBox(title, text, Answers::Ok);
}

int TFormMsg::ShowConfirm(const QString& title, const QString& text) {
    return showBox(title, text, Answers::OkCancel);
}

int TFormMsg::ShowCautiousConfirm(const QString& title, const QString& text) {
    return showBox(title, text, Answers::CancelOk);
}

int TFormMsg::ShowChoice(const QString& title, const QString& text, const QString& first, const QString& second) {
    btn_ok->setText(first);
    btn_other->setText(second);
    const int answer = showBox(title, text, Answers::Choice);
    btn_ok->setText(u"确认"_s);
    return answer;
}

int TFormMsg::showBox(const QString& title, const QString& whole, Answers answers) {
    const bool confirm = answers != Answers::Ok;
    // A service message could be of any length; the box grows with its text,
    // so keep it to what a box can sensibly show.
    const QString text = CapText(whole, kMaxBoxChars);
    if (MsgRecorder* recorder = MsgRecorder::active()) {
        return recorder->record(title, text, confirm, answers == Answers::CancelOk);
    }
    // One box for the whole program: a second request while it shows would
    // replace the question being answered, so it is refused as a Cancel.
    if (isVisible()) {
        return mrCancel;
    }
    // The box opens where the last one was; one that is wider or narrower
    // for its text keeps that middle rather than its left edge.
    const int wasWidth = width();
    FitText(text);
    move(x() + (wasWidth - width()) / 2, y());
    Label_title->setText(title);
    Label_title->adjustSize();
    setWindowTitle(title); // the task bar's name of the box
    lbl_message->setText(DisplayText(text));
    btn_cancel->setVisible(confirm);
    btn_other->setVisible(answers == Answers::Choice);
    // The buttons keep their places about the middle of a wider box.
    const int shift = (width() - kBoxWidth) / 2;
    if (answers == Answers::Choice) {
        // Three buttons across the middle of the box: the two answers, each
        // wide enough for its caption with room beside it, then "取消".
        const auto fit = [](const QPushButton* button) {
            return std::max(78, button->fontMetrics().horizontalAdvance(button->text()) + 16);
        };
        constexpr int kGap = 6;
        const int first = fit(btn_ok);
        const int second = fit(btn_other);
        // The content is laid out anew only when the box shows: its width
        // now is the box's less the frame on either side.
        const int contentWidth = width() - 2 * pan_content->mapTo(this, QPoint(0, 0)).x();
        int left = std::max(0, (contentWidth - (first + second + btn_cancel->width() + 2 * kGap)) / 2);
        btn_ok->setGeometry(left, btn_ok->y(), first, btn_ok->height());
        left += first + kGap;
        btn_other->setGeometry(left, btn_ok->y(), second, btn_ok->height());
        btn_cancel->move(left + second + kGap, btn_ok->y());
    } else {
        btn_ok->setGeometry((confirm ? 80 : 112) + shift, btn_ok->y(), 49, btn_ok->height());
        btn_cancel->move(152 + shift, btn_ok->y());
    }
    // The focused button is the one Return presses.
    (answers == Answers::CancelOk ? btn_cancel : btn_ok)->setFocus();
    return exec();
}

int TFormMsg::FitTextExtra(const QString& text) {
    const QStringList lines = text.split(u'\r');
    int extra = 0;
    for (QString line : lines) {
        line.remove(u'\n');
        extra += GbkLength(line) / 35 * 8;
    }
    extra += (static_cast<int>(lines.size()) - 1) * 12;
    return extra;
}

void TFormMsg::FitText(const QString& text) {
    // A line that does not fit the standard box widens it rather than wrap:
    // a message such as how long to wait reads as one line.
    int widest = 0;
    for (const QString& line : DisplayText(text).split(u'\n')) {
        widest = std::max(widest, lbl_message->fontMetrics().horizontalAdvance(line));
    }
    const int boxWidth = std::clamp(widest + kLabelMargins + 1, kBoxWidth, kMaxBoxWidth);
    lbl_message->resize(boxWidth - kLabelMargins, lbl_message->height());
    // The byte count guesses 8 px for a wrapped row and 12 px for a line,
    // less than a 14-px line really takes: a long text would run under the
    // buttons and lose its last lines. Measure it, and grow as far as it needs.
    const QRect wrapped = lbl_message->fontMetrics().boundingRect(
        QRect(0, 0, lbl_message->width(), 100000), Qt::TextWordWrap | Qt::AlignHCenter, DisplayText(text));
    const int needed = wrapped.height() + kGap - (kButtonTop - kLabelTop);
    // The byte count was made for the standard box; a wider one is measured.
    const int extra = boxWidth == kBoxWidth ? std::max(FitTextExtra(text), needed) : std::max(0, needed);
    lbl_message->resize(lbl_message->width(), kLabelHeight + extra);
    resize(boxWidth, kBoxHeight + extra);
    btn_ok->move(btn_ok->x(), kButtonTop + extra);
    btn_cancel->move(btn_cancel->x(), kButtonTop + extra);
    btn_other->move(btn_other->x(), kButtonTop + extra);
}

void TFormMsg::btn_okClick() {
    done(mrOk);
}

void TFormMsg::btn_cancelClick() {
    done(mrCancel);
}

int ShowMsg(const QString& title, const QString& text) {
    return TFormMsg::instance()->ShowMsg(title, text);
}

int ShowConfirm(const QString& title, const QString& text) {
    return TFormMsg::instance()->ShowConfirm(title, text);
}

int ShowCautiousConfirm(const QString& title, const QString& text) {
    return TFormMsg::instance()->ShowCautiousConfirm(title, text);
}

bool ConfirmByTyping(const QString& title, const QString& text, const QString& expected) {
    if (MsgRecorder* recorder = MsgRecorder::active()) {
        return recorder->record(title, text, true, true) == mrOk;
    }
    bool accepted = false;
    const QString typed =
        QInputDialog::getText(TFormBase::MainWindow(), title, text, QLineEdit::Normal, QString(), &accepted);
    return accepted && typed.trimmed() == expected;
}

int ShowChoice(const QString& title, const QString& text, const QString& first, const QString& second) {
    return TFormMsg::instance()->ShowChoice(title, text, first, second);
}

int ShowError(const Halvek::THalvekResult& result, bool withDetail) {
    // The user cancelled the request that failed: telling them it failed
    // would only be noise.
    if (!result.success && result.cancelled) {
        return mrCancel;
    }
    return ShowMsg(u"错误"_s, ToQ(Halvek::ErrorText(result, withDetail)));
}

MsgRecorder::MsgRecorder(int answer) : m_answer(answer) {
    ActiveRecorder() = this;
}

MsgRecorder::~MsgRecorder() {
    if (ActiveRecorder() == this) {
        ActiveRecorder() = nullptr;
    }
}

MsgRecorder* MsgRecorder::active() {
    return ActiveRecorder();
}

int MsgRecorder::record(const QString& title, const QString& text, bool confirm, bool cautious) {
    m_calls.push_back(Call{title, text, confirm, cautious});
    if (!m_queued.empty()) {
        const int answer = m_queued.front();
        m_queued.erase(m_queued.begin());
        return answer;
    }
    return m_answer;
}
