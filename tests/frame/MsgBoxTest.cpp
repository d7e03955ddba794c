// SPDX-License-Identifier: Apache-2.0
#include "frame/FormMsg.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString Chinese(int count) {
    // This character is in GBK's double-byte range, so the string measures 2 * count bytes in the
    // cases below.
    return QString(count, QChar(0x8F66)); // 车
}

// The cases pin how FitTextExtra turns text into extra height. Each line after the first adds 12
// px, so three lines give 24. A line of 35 GBK bytes adds 8 px and one of 70 adds 16, so 34 bytes
// give 0 and 36 give 8. CR LF and a lone CR start a line, while a bare LF neither starts one nor
// counts as a byte. A character outside GBK counts two bytes: 33 letters and an emoji make 35
// bytes. The network text has four lines, none reaching 35 bytes, so it adds 3 * 12 = 36.
TEST(FitTextTest, ExtraHeightFromLinesAndGbkLength) {
    const struct {
        const char* what;
        QString text;
        int extra;
    } cases[] = {
        {"empty", u""_s, 0},
        {"CR LF, CR LF: three lines", u"A\r\n\r\nB"_s, 24},
        {"35 Chinese characters, 70 bytes", Chinese(35), 16},
        {"17 Chinese characters, 34 bytes", Chinese(17), 0},
        {"18 Chinese characters, 36 bytes", Chinese(18), 8},
        {"trailing CR LF adds an empty line", Chinese(18) + u"\r\n"_s, 20},
        {"LF only: one line, LFs not counted", QString(20, u'a') + u"\n"_s + QString(20, u'a'), 8},
        {"LF only, short: nothing", QString(17, u'a') + u"\n\n"_s + QString(17, u'a'), 0},
        {"ASCII and Chinese mixed, 35 bytes", u"A"_s + Chinese(17), 8},
        {"a lone CR at the end", u"x\r"_s, 12},
        {"outside GBK counts two bytes", QString(33, u'a') + u"😀"_s, 8},
        {"outside GBK counts two bytes, not four", QString(31, u'a') + u"😀"_s, 0},
        {"the network failure text",
         u"网络连接失败[错误代码:000]\r\n\r\n请检查本机网络链接是否正常!\r\n或者请联系客服协助解决!"_s, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TFormMsg::FitTextExtra(c.text), c.extra);
    }
}

// Runs `answer` once the box is up, then shows it; returns the modal result.
int WhileShowing(const std::function<int()>& show, const std::function<void(TFormMsg*)>& answer) {
    // The box is one shared instance. The timer posted here fires inside the modal loop that
    // show() starts, so it finds that same box visible. With the box as context, Qt drops the
    // callback if the box is destroyed first. The answer has to close the box for show() to
    // return.
    TFormMsg* box = TFormMsg::instance();
    QTimer::singleShot(0, box, [box, answer] {
        EXPECT_TRUE(box->isVisible());
        answer(box);
    });
    return show();
}

// A box opens where the last one was; one widened for its text keeps that
// middle, so a long line does not hang off to one side of the window.
TEST(MsgBoxTest, ABoxWidenedForItsTextKeepsItsMiddle) {
    // The first, short message fixes the middle to compare against. The long one must come out
    // wider than the standard 289 px yet centred within a pixel of it, the pixel allowing for an
    // odd width difference being halved.
    int middle = 0;
    WhileShowing([] { return ShowMsg(u"提示"_s, u"短"_s); },
                 [&middle](TFormMsg* shown) {
                     middle = shown->geometry().center().x();
                     shown->btn_ok->click();
                 });
    WhileShowing([] { return ShowMsg(u"错误"_s, u"登录失败次数过多,请 10 分钟后再试[错误代码:207]"_s); },
                 [&middle](TFormMsg* shown) {
                     EXPECT_GT(shown->width(), 289);
                     EXPECT_NEAR(shown->geometry().center().x(), middle, 1);
                     shown->btn_ok->click();
                 });
    // A short message afterwards narrows the box back around the same middle, so widening did not
    // shift the box's position.
    WhileShowing([] { return ShowMsg(u"提示"_s, u"短"_s); },
                 [&middle](TFormMsg* shown) {
                     EXPECT_NEAR(shown->geometry().center().x(), middle, 1);
                     shown->btn_ok->click();
                 });
}

TEST(MsgBoxTest, TheBoxSizesItselfToItsText) {
    TFormMsg* box = TFormMsg::instance();
    const QString text = u"第一行\r\n"_s + Chinese(12);
    WhileShowing([&] { return ShowMsg(u"提示"_s, text); },
                 [](TFormMsg* shown) {
                     // Two lines (12) and 24 bytes (0): 12 px taller than the standard box.
                     EXPECT_EQ(shown->height(), 149 + 12);
                     EXPECT_EQ(shown->width(), 289);
                     // The label grows and the OK button moves down by the same 12 px. A lone OK
                     // button sits at x 112, and the label shows the CR LF as a plain LF.
                     EXPECT_EQ(shown->lbl_message->geometry(), QRect(16, 33, 249, 41 + 12));
                     EXPECT_EQ(shown->btn_ok->pos(), QPoint(112, 68 + 12));
                     EXPECT_EQ(shown->Label_title->text(), u"提示"_s);
                     EXPECT_EQ(shown->lbl_message->text(), u"第一行\n"_s + Chinese(12));
                     shown->btn_ok->click();
                 });

    // A line longer than the standard box widens it instead of wrapping,
    // the buttons about its middle: how long to wait reads as one line.
    for (const QString& line : {u"登录失败次数过多,请 10 分钟后再试[错误代码:207]"_s, Chinese(40)}) {
        WhileShowing(
            [&] { return ShowConfirm(u"错误"_s, line); },
            [&](TFormMsg* shown) {
                // Wrapping is detected by laying the line out at the label's width with word wrap
                // and comparing the result with one unwrapped line's height. Equal heights mean
                // the line stayed whole.
                const QFontMetrics metrics = shown->lbl_message->fontMetrics();
                EXPECT_GT(shown->width(), 289);
                EXPECT_EQ(metrics.boundingRect(QRect(0, 0, shown->lbl_message->width(), 10000), Qt::TextWordWrap, line)
                              .height(),
                          metrics.boundingRect(line).height())
                    << "wrapped: " << line.toStdString();
                // A confirmation's buttons sit at 80 and 152 in the standard 289 px box. They
                // shift right by half the extra width, so they stay centred.
                EXPECT_EQ(shown->btn_ok->x(), 80 + (shown->width() - 289) / 2);
                EXPECT_EQ(shown->btn_cancel->x(), 152 + (shown->width() - 289) / 2);
                shown->btn_ok->click();
            });
    }

    // A text too long for the widest box wraps, and the box grows so that
    // its last line stays above the buttons instead of running under them.
    const QString longText = Chinese(150) + u"\r\n"_s + Chinese(60) + u"\r\n末行"_s;
    WhileShowing([&] { return ShowMsg(u"错误"_s, longText); },
                 [&](TFormMsg* shown) {
                     // 150 characters, 300 bytes, cannot fit on one line even at the widest box.
                     // The width stops at 640 and the text wraps past three font lines. The height
                     // then grows so that OK keeps the standard 149 - 68 = 81 px above the bottom
                     // edge and the wrapped text ends at or above it.
                     const int wrapped = shown->lbl_message->fontMetrics()
                                             .boundingRect(QRect(0, 0, shown->lbl_message->width(), 10000),
                                                           Qt::TextWordWrap, shown->lbl_message->text())
                                             .height();
                     EXPECT_EQ(shown->width(), 640);
                     EXPECT_GT(wrapped, 3 * shown->lbl_message->fontMetrics().height()) << "not wrapped";
                     EXPECT_LE(shown->lbl_message->y() + wrapped, shown->btn_ok->y());
                     EXPECT_EQ(shown->height() - shown->btn_ok->y(), 149 - 68);
                     shown->btn_ok->click();
                 });

    // The next, empty text gives the standard box again.
    WhileShowing([&] { return ShowMsg(u"错误"_s, QString()); },
                 [](TFormMsg* shown) {
                     // Shown right after the tallest box, these standard figures (149 high, label
                     // 41, OK at y 68) show the size is worked out again on each show.
                     EXPECT_EQ(shown->height(), 149);
                     EXPECT_EQ(shown->lbl_message->height(), 41);
                     EXPECT_EQ(shown->btn_ok->y(), 68);
                     shown->btn_ok->click();
                 });
    // Every answer closed the box, so once the last modal call returns, the shared box is hidden.
    EXPECT_FALSE(box->isVisible());
}

// The 确认 button and Return on it answer mrOk, while 取消, the caption's close button and Esc answer
// mrCancel. Each case first checks the two-button layout: cancel shown and OK at x 80.
TEST(MsgBoxTest, ConfirmAnswers) {
    const struct {
        const char* what;
        std::function<void(TFormMsg*)> answer;
        int result;
    } cases[] = {
        {"确认", [](TFormMsg* box) { QTest::mouseClick(box->btn_ok, Qt::LeftButton); }, mrOk},
        {"取消", [](TFormMsg* box) { QTest::mouseClick(box->btn_cancel, Qt::LeftButton); }, mrCancel},
        {"close button", [](TFormMsg* box) { QTest::mouseClick(box->Img_close, Qt::LeftButton); }, mrCancel},
        {"Esc", [](TFormMsg* box) { QTest::keyClick(box, Qt::Key_Escape); }, mrCancel},
        {"Enter on the focused 确认", [](TFormMsg* box) { QTest::keyClick(box->btn_ok, Qt::Key_Return); }, mrOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WhileShowing([] { return ShowConfirm(u"删除提示"_s, u"确定删除?"_s); },
                               [&](TFormMsg* box) {
                                   EXPECT_TRUE(box->btn_cancel->isVisible());
                                   EXPECT_EQ(box->btn_ok->x(), 80);
                                   c.answer(box);
                               }),
                  c.result);
    }
}

// A question about many vehicles: the focus, and so a Return typed ahead,
// is on "取消".
TEST(MsgBoxTest, ACautiousConfirmAnswersReturnWithCancel) {
    EXPECT_EQ(WhileShowing([] { return ShowCautiousConfirm(u"删除提示"_s, u"删除 500 辆车?"_s); },
                           [](TFormMsg* box) {
                               ASSERT_EQ(box->focusWidget(), box->btn_cancel);
                               // Return goes to whatever holds the focus, so the result is what a
                               // Return typed ahead would answer.
                               QTest::keyClick(box->focusWidget(), Qt::Key_Return);
                           }),
              mrCancel);
    // The next ordinary question has its focus on "确认" again.
    EXPECT_EQ(WhileShowing([] { return ShowConfirm(u"提示"_s, u"?"_s); },
                           [](TFormMsg* box) { QTest::keyClick(box->btn_ok, Qt::Key_Return); }),
              mrOk);
}

TEST(MsgBoxTest, ANoticeAfterAConfirmationHasOnlyItsOkButton) {
    // The box is reused, so a notice after a confirmation must hide the cancel button left over
    // from it. It must also bring OK back to the centred x 112 and show the new title.
    WhileShowing([] { return ShowConfirm(u"定位提示"_s, u"?"_s); }, [](TFormMsg* box) { box->btn_cancel->click(); });

    const int result = WhileShowing([] { return ShowMsg(u"提示"_s, u"好"_s); },
                                    [](TFormMsg* box) {
                                        EXPECT_FALSE(box->btn_cancel->isVisible());
                                        EXPECT_EQ(box->btn_ok->x(), 112);
                                        EXPECT_EQ(box->Label_title->text(), u"提示"_s);
                                        box->btn_ok->click();
                                    });
    EXPECT_EQ(result, mrOk);
}

TEST(MsgBoxTest, AChoiceHasTwoAnswersAndCancelThenTheBoxIsItselfAgain) {
    const struct {
        const char* what;
        std::function<void(TFormMsg*)> answer;
        int result;
    } cases[] = {
        {"first", [](TFormMsg* box) { QTest::mouseClick(box->btn_ok, Qt::LeftButton); }, mrOk},
        {"second", [](TFormMsg* box) { QTest::mouseClick(box->btn_other, Qt::LeftButton); }, mrOther},
        {"Tab to the second, Enter",
         [](TFormMsg* box) {
             // Tab moves the focus from the first answer to the second, and Return on the focused
             // button then answers mrOther.
             QTest::keyClick(box->btn_ok, Qt::Key_Tab);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         },
         mrOther},
        {"取消", [](TFormMsg* box) { QTest::mouseClick(box->btn_cancel, Qt::LeftButton); }, mrCancel},
        {"Esc", [](TFormMsg* box) { QTest::keyClick(box, Qt::Key_Escape); }, mrCancel},
    };
    // A choice shows two answers and cancel, here with the longest captions any choice uses. Each
    // caption's width plus 8 px must fit its button, the three must not overlap, and cancel must
    // end inside the content panel. The left and right margins must match within 2 px.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The longest captions a choice has: each fits its button.
        EXPECT_EQ(WhileShowing(
                      [] { return ShowChoice(u"定位提示"_s, u"未开通定位"_s, u"发送授权短信"_s, u"仍要定位"_s); },
                      [&](TFormMsg* box) {
                          EXPECT_EQ(box->btn_ok->text(), u"发送授权短信"_s);
                          EXPECT_EQ(box->btn_other->text(), u"仍要定位"_s);
                          EXPECT_TRUE(box->btn_other->isVisible());
                          for (const QPushButton* button : {box->btn_ok, box->btn_other}) {
                              EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width());
                          }
                          EXPECT_LT(box->btn_ok->geometry().right(), box->btn_other->x());
                          EXPECT_LT(box->btn_other->geometry().right(), box->btn_cancel->x());
                          EXPECT_LE(box->btn_cancel->geometry().right(), box->pan_content->width());
                          EXPECT_NEAR(box->btn_ok->x(),
                                      box->pan_content->width() - 1 - box->btn_cancel->geometry().right(), 2)
                              << "the three across the middle";
                          c.answer(box);
                      }),
                  c.result);
    }
    // After the choices, a plain confirmation must restore the 确认 caption, hide the second answer
    // and put its two buttons back at 80 and 152.
    WhileShowing([] { return ShowConfirm(u"删除提示"_s, u"?"_s); },
                 [](TFormMsg* box) {
                     EXPECT_EQ(box->btn_ok->text(), u"确认"_s);
                     EXPECT_FALSE(box->btn_other->isVisible());
                     EXPECT_EQ(box->btn_ok->x(), 80);
                     EXPECT_EQ(box->btn_cancel->x(), 152);
                     box->btn_cancel->click();
                 });
}

TEST(MsgBoxTest, TheBoxStaysWhereTheUserLeftIt) {
    TFormMsg* box = TFormMsg::instance();
    WhileShowing([] { return ShowMsg(u"提示"_s, u"一"_s); }, [](TFormMsg* shown) { shown->btn_ok->click(); });
    // The box is moved while hidden between two messages, and the next message must open at that
    // spot rather than recentred.
    box->move(40, 50);

    WhileShowing([] { return ShowMsg(u"提示"_s, u"二"_s); },
                 [](TFormMsg* shown) {
                     EXPECT_EQ(shown->pos(), QPoint(40, 50));
                     shown->btn_ok->click();
                 });
}

TEST(MsgBoxTest, ASecondBoxWhileOneIsShowingIsRefusedAsCancel) {
    const int result = WhileShowing([] { return ShowConfirm(u"退出提示"_s, u"退出?"_s); },
                                    [](TFormMsg* box) {
                                        // While a box is up, a second call neither replaces nor
                                        // stacks it. It returns mrCancel at once and leaves the
                                        // first question's title and text on screen, and the first
                                        // box still answers normally.
                                        EXPECT_EQ(ShowConfirm(u"删除提示"_s, u"删除?"_s), mrCancel);
                                        // The question on screen is still the first one.
                                        EXPECT_EQ(box->lbl_message->text(), u"退出?"_s);
                                        EXPECT_EQ(box->Label_title->text(), u"退出提示"_s);
                                        box->btn_ok->click();
                                    });
    EXPECT_EQ(result, mrOk);
}

TEST(MsgRecorderTest, RecordsAndAnswersWithoutShowing) {
    // While a recorder lives, each message call is recorded and answered with its current answer
    // instead of showing the box: mrCancel from the constructor, then mrOk after setAnswer.
    MsgRecorder recorder(mrCancel);
    EXPECT_EQ(ShowConfirm(u"定位提示"_s, u"扣费?"_s), mrCancel);
    recorder.setAnswer(mrOk);
    // ShowError puts the result's message and code on the first line, then a blank line and a
    // hint, under the title 错误. The recorder sees that composed text.
    EXPECT_EQ(ShowError(Halvek::THalvekResult{false, "102", "时间戳错误", "", false}), mrOk);

    ASSERT_EQ(recorder.calls().size(), 2u);
    EXPECT_TRUE(recorder.calls()[0].confirm);
    EXPECT_EQ(recorder.calls()[1].title, u"错误"_s);
    EXPECT_EQ(recorder.calls()[1].text, u"时间戳错误[错误代码:102]\r\n\r\n请检查本机系统时间是否正确!"_s);
    EXPECT_FALSE(TFormMsg::instance()->isVisible());
}

TEST(MsgBoxTest, AHugeServiceMessageIsCutToWhatABoxShows) {
    MsgRecorder recorder;
    // Ten million characters reach the recorder already cut to at most 600, ending in U+2026, the
    // horizontal ellipsis, so ShowMsg cuts the text before recording or showing it.
    const QString huge = QString(10 * 1024 * 1024, QChar(u'错'));
    ShowMsg(QStringLiteral("错误"), huge);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_LE(recorder.calls()[0].text.size(), 600);
    EXPECT_TRUE(recorder.calls()[0].text.endsWith(QChar(0x2026)));
}

} // namespace
