// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"
#include "protocol/Result.h"

#include <QString>

#include <vector>

// The second answer of a ShowChoice box.
inline constexpr int mrOther = 3;

class QLabel;
class QPushButton;
class QFrame;

// The one message box of the client. Every notice, validation message,
// service failure and confirmation goes through it; it grows with the
// length and number of lines of its text.
class TFormMsg : public TFormBase {
    Q_OBJECT
public:
    explicit TFormMsg(QWidget* parent = nullptr);
    ~TFormMsg() override;

    // The box the free functions below use: the one created at start-up, or
    // one made on first use when none was created.
    static TFormMsg* instance();

    // OK only. Returns the modal result (callers ignore it).
    int ShowMsg(const QString& title, const QString& text);
    // OK and Cancel: mrOk for "确认", mrCancel for "取消", Esc or the close button.
    int ShowConfirm(const QString& title, const QString& text);
    // The same with "取消" as the answer Return gives: for a question whose
    // "确认" cannot be taken back (a delete of many vehicles).
    int ShowCautiousConfirm(const QString& title, const QString& text);
    // Two answers and Cancel: mrOk for `first`, mrOther for `second`,
    // mrCancel for "取消", Esc or the close button.
    int ShowChoice(const QString& title, const QString& text, const QString& first, const QString& second);
    // Sizes the label, the buttons and the window to text: FitTextExtra, or
    // more when the wrapped text would otherwise run under the buttons.
    void FitText(const QString& text);
    // The box's extra height for text by its line count and length: lines
    // are split at CR, LF does not count; every 35 GBK bytes of a line add an
    // 8-px row, every line after the first 12 px.
    static int FitTextExtra(const QString& text);

    void btn_okClick();
    void btn_cancelClick();

    QFrame* pan_content = nullptr;
    QLabel* lbl_message = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;
    QPushButton* btn_other = nullptr;

private:
    enum class Answers { Ok, OkCancel, CancelOk, Choice };
    int showBox(const QString& title, const QString& text, Answers answers);
};

int ShowMsg(const QString& title, const QString& text);
int ShowConfirm(const QString& title, const QString& text);
int ShowCautiousConfirm(const QString& title, const QString& text);
// Asks the user to type `expected` to go on (a delete of very many
// vehicles); true only when what was typed is exactly that.
bool ConfirmByTyping(const QString& title, const QString& text, const QString& expected);
int ShowChoice(const QString& title, const QString& text, const QString& first, const QString& second);
// The error box of a failed service call, under "错误".
int ShowError(const Halvek::THalvekResult& result, bool withDetail = false);

// For GUI tests: while one exists, the box is not shown; each call is
// recorded and answered at once. Recorders do not nest.
class MsgRecorder {
public:
    struct Call {
        QString title;
        QString text;
        bool confirm = false;
        // Return answers "取消" (ShowCautiousConfirm, ConfirmByTyping).
        bool cautious = false;
    };

    explicit MsgRecorder(int answer = mrOk);
    ~MsgRecorder();
    MsgRecorder(const MsgRecorder&) = delete;
    MsgRecorder& operator=(const MsgRecorder&) = delete;

    void setAnswer(int answer) { m_answer = answer; }
    // These answers first, one per box in order, then the one of setAnswer.
    void setAnswers(std::vector<int> answers) { m_queued = std::move(answers); }
    const std::vector<Call>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }

    // Used by TFormMsg.
    static MsgRecorder* active();
    int record(const QString& title, const QString& text, bool confirm, bool cautious = false);

private:
    int m_answer;
    std::vector<int> m_queued;
    std::vector<Call> m_calls;
};
