// SPDX-License-Identifier: Apache-2.0
#include "editor/FormCarType.h"
#include "editor/FormInput.h"
#include "editor/ValueMenu.h"
#include "frame/CompanionEdit.h"
#include "frame/FormMsg.h"
#include "frame/Text.h"
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"
#include "tests/editor/KeypadPlace.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/RequestDecoding.h"
#include "tests/support/TestCore.h"
#include "vehicle/Catalogue.h"
#include "vehicle/Regions.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using zentra::test::FixtureServer;
using zentra::test::SentItems;

namespace {

const QString kSavedText = u"车辆数据保存成功!"_s;
const QString kModelText = u"请选择车型!\r\n\r\n拖挂轮轴和货厢结构为必填项!"_s;

// Splits the body that SentItems returns on '&' and then on the first '=' into a map. An item
// without '=' maps to an empty value, and a repeated name keeps its last value. For example,
// "a=1&b" gives {a: "1", b: ""}.
std::map<std::string, std::string> itemsOf(const zentra::test::RecordedRequest& request) {
    std::map<std::string, std::string> items;
    const std::string sent = SentItems(request);
    std::size_t from = 0;
    // The test is <= rather than < so that the item after the last '&' is still read. It also
    // means an empty body yields one entry with an empty name and an empty value.
    while (from <= sent.size()) {
        // find returns npos once no '&' is left, and min clamps that to the body's size, so substr
        // takes the rest of the string.
        const std::size_t end = std::min(sent.find('&', from), sent.size());
        const std::string item = sent.substr(from, end - from);
        const std::size_t eq = item.find('=');
        items[item.substr(0, eq)] = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        // Skips the '&'. After the last item, from becomes size + 1, which ends the loop.
        from = end + 1;
    }
    return items;
}

// What the editor handed to the fleet window's row refresh.
struct SavedSpy {
    // The lambda keeps a raw this with no context object, so the spy has to stay alive for as long
    // as the editor can still emit saved.
    explicit SavedSpy(TFormInput* editor) {
        QObject::connect(editor, &TFormInput::saved, [this](const QString& plate, const Halvek::TCar& car) {
            row = plate;
            // Keeps the address, not a copy, so tests can compare it with the store's own element
            // and see that the list holds that exact object.
            held = &car;
            ++count;
        });
    }
    // Starts as "unset" so that "never emitted" differs from an emission with an empty plate,
    // which a new vehicle sends.
    QString row = u"unset"_s;
    const Halvek::TCar* held = nullptr;
    // Number of emissions: a successful save expects one, and a refused or failed save expects
    // none.
    int count = 0;
};

// All fleet records share these fields and differ only in plate and mobile. The gender makes rb_f
// the checked button when loaded. The location and time are the values the locate and leave-list
// tests compare against.
std::unique_ptr<Halvek::TCar> listedCar(const std::string& plate, const std::string& mobile) {
    auto car = std::make_unique<Halvek::TCar>();
    car->plate_number = plate;
    car->locate_number = mobile;
    car->driver_name = "王五";
    car->driver_gender = "女";
    car->expected_flow = "河北省,北京市";
    car->model_1 = "CM1_02";
    car->model_2 = "CM2_04";
    car->model_4 = "CM4_01";
    car->length = "9.6";
    car->tonnage = "300吨以下";
    car->width = "2.4";
    car->location = "北京市海淀区";
    car->located_time = "2020-01-01 08:00:00";
    car->locate_status = "1";
    car->description = "旧备注";
    return car;
}

// A fleet of three (京A00001, 京A00002, and 京A00003 without a mobile), a
// scripted service that accepts everything, and the message box recorded.
class InputTest : public testing::Test {
protected:
    // One server serves the whole suite; SetUp resets its reply and clears its request log before
    // each test.
    static void SetUpTestSuite() { s_server = std::make_unique<FixtureServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        core.fleet.logOut();
        Halvek::SetApiBaseUrl(s_server->baseUrl());
        // The default reply accepts any request. Tests that need a result or a failure set their
        // own reply before clicking.
        s_server->reply(R"({"success":true})");
        // Cleared so that request-count assertions only see this test's traffic.
        s_server->clearRequests();
        // 京A00003 has an empty mobile. The edit case that clears 京A00001's mobile relies on it, so
        // that the empty value collides with another vehicle.
        core.store.insert(listedCar("京A00003", ""));
        core.store.insert(listedCar("京A00002", "13800000002"));
        core.store.insert(listedCar("京A00001", "13800000001"));
    }
    void TearDown() override {
        // Editors own top-level menus: gather first, then delete.
        QList<QPointer<TFormInput>> editors;
        // Collects every top-level editor, including those a test left open, so none survives into
        // the next test.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* editor = qobject_cast<TFormInput*>(window)) {
                editors.append(editor);
            }
        }
        // An editor already destroyed by an earlier delete shows up as a null QPointer here, and
        // deleting null does nothing.
        qDeleteAll(editors);
        core.fleet.logOut();
    }

    // A fresh editor, shown and active as after a click in the fleet window.
    static TFormInput* open(int mode, const std::string& plate = {}) {
        // mode indexes titles from 1, so only 1 to 3 are valid; any other value reads outside the
        // array.
        auto* editor = new TFormInput(core.fleet);
        const QString titles[] = {u"新增车辆"_s, u"修改车辆"_s, u"车辆资料"_s};
        // An empty plate passes a null record, which is how the add cases open the editor.
        editor->showInput(titles[mode - 1], mode, plate.empty() ? nullptr : core.store.find(plate));
        editor->activateWindow();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions
        // returning void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
        return editor;
    }

    // The fields of a new vehicle that passes every rule.
    static void fillValid(TFormInput& editor) {
        // An 11-digit mobile starting with 1 that no listed vehicle has, and a plate that is not
        // listed. Each table case can then break exactly one rule.
        editor.txt_mobile->setText(u"13900000009"_s);
        editor.txt_code->setText(u"京B12345"_s);
        editor.txt_driver->setText(u"张三"_s);
        // Shown names and companion codes are set separately. The codes fill four comma-separated
        // slots, here only the first two. The "trailer and axles only" case shows that the first
        // slot alone is refused.
        editor.txt_model->setTexts(u"半挂一拖三,厢式"_s, u"CM1_02,CM2_04,,"_s);
        editor.txt_length->setText(u"9.6"_s);
        editor.txt_tonnage->setText(u"2000吨以上"_s);
    }

    static void clickKey(QLabel* key) {
        // A failed ASSERT returns only from this helper, not from the test; the failure is still
        // recorded and the click is skipped.
        ASSERT_NE(key, nullptr);
        QTest::mouseClick(key, Qt::LeftButton);
    }

    // Lets a closed editor's deferred deletion happen.
    static void settle() {
        // Deletions queued by deleteLater are not run by processEvents alone outside an event
        // loop, so they are sent explicitly first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    static std::unique_ptr<FixtureServer> s_server;
    // Records each message box's title, text and whether it asked for confirmation; tests can also
    // set the answer a confirmation returns.
    MsgRecorder m_msgs;
};

std::unique_ptr<FixtureServer> InputTest::s_server;

// Table-driven: each case opens a fresh editor, applies one change and calls checkInput directly.
// The order of the cases' expected messages shows which rule is checked first.
TEST_F(InputTest, RulesRefuseInOrderWithTheirMessageAndFocus) {
    using Field = std::function<QWidget*(TFormInput&)>;
    const Field code = [](TFormInput& e) { return e.txt_code; };
    const Field mobile = [](TFormInput& e) { return e.txt_mobile; };
    const Field driver = [](TFormInput& e) { return e.txt_driver; };
    const Field model = [](TFormInput& e) { return e.txt_model; };
    const Field memo = [](TFormInput& e) { return e.txt_memo; };
    // An empty function, used only where message is empty. Focus is compared only on a refusal, so
    // it is never called.
    const Field none;
    const QString badDriver = u"随车司机内容中包含以下字符 [!#$%^&*()=+|\\[]{};:\\\",?/<>;']"_s;
    const QString badMemo = u"备注内容中包含以下字符 [!#$%^&*()=+|\\[]{};:\\\",?/<>;']"_s;
    const struct {
        const char* what;
        int mode;
        std::string plate; // the vehicle loaded in edit mode
        std::function<void(TFormInput&)> change;
        QString message; // empty: every rule passes
        Field focus;
    } cases[] = {
        {"nothing typed: the plate comes first",
         1,
         {},
         [](TFormInput& e) { e.txt_code->clear(); },
         u"车牌号码格式不正确!"_s,
         code},
        {"plate with a dash",
         1,
         {},
         [](TFormInput& e) { e.txt_code->setText(u"京A1234-"_s); },
         u"车牌号码格式不正确!"_s,
         code},
        {"lower-case letters pass as typed",
         1,
         {},
         [](TFormInput& e) { e.txt_code->setText(u"渝b1c2d3"_s); },
         {},
         none},
        {"a listed plate",
         1,
         {},
         [](TFormInput& e) { e.txt_code->setText(u"京A00001"_s); },
         u"车牌号码已经添加!"_s,
         code},
        {"duplicates are case-sensitive", 1, {}, [](TFormInput& e) { e.txt_code->setText(u"京a00001"_s); }, {}, none},
        {"another vehicle's mobile",
         1,
         {},
         [](TFormInput& e) { e.txt_mobile->setText(u"13800000002"_s); },
         u"随车手机已经添加!"_s,
         mobile},
        {"blank mobile", 1, {}, [](TFormInput& e) { e.txt_mobile->setText(u" \t "_s); }, u"请输入随车手机!"_s, mobile},
        {"own plate and mobile in edit mode", 2, "京A00001", [](TFormInput&) {}, {}, none},
        {"an empty mobile another vehicle has, before the empty-mobile rule", 2, "京A00001",
         [](TFormInput& e) { e.txt_mobile->clear(); }, u"随车手机已经添加!"_s, mobile},
        {"blank driver", 1, {}, [](TFormInput& e) { e.txt_driver->setText(u"  "_s); }, u"请输入随车司机!"_s, driver},
        {"brand only",
         1,
         {},
         [](TFormInput& e) { e.txt_model->setTexts(u"中国重汽"_s, u",,,CM4_01"_s); },
         kModelText,
         model},
        {"trailer and axles only",
         1,
         {},
         [](TFormInput& e) { e.txt_model->setTexts(u"半挂一拖三"_s, u"CM1_02,,,"_s); },
         kModelText,
         model},
        {"names without codes",
         1,
         {},
         [](TFormInput& e) { e.txt_model->setTexts(u"厢式"_s, QString()); },
         kModelText,
         model},
        {"no length",
         1,
         {},
         [](TFormInput& e) { e.txt_length->clear(); },
         u"请选择车长!"_s,
         [](TFormInput& e) { return e.txt_length; }},
        {"no tonnage",
         1,
         {},
         [](TFormInput& e) { e.txt_tonnage->clear(); },
         u"请选择吨位!"_s,
         [](TFormInput& e) { return e.txt_tonnage; }},
        {"! in the driver", 1, {}, [](TFormInput& e) { e.txt_driver->setText(u"张!三"_s); }, badDriver, driver},
        {"backslash in the driver",
         1,
         {},
         [](TFormInput& e) { e.txt_driver->setText(u"张\\三"_s); },
         badDriver,
         driver},
        {"double quote in the memo",
         1,
         {},
         [](TFormInput& e) { e.txt_memo->setPlainText(u"说\"明"_s); },
         badMemo,
         memo},
        {"Chinese driver, Chinese memo",
         1,
         {},
         [](TFormInput& e) { e.txt_memo->setPlainText(u"常跑京津"_s); },
         {},
         none},
        {"a mobile of ten digits",
         1,
         {},
         [](TFormInput& e) { e.txt_mobile->setText(u"1380000000"_s); },
         u"随车手机必须是以1开头的11位数字!"_s,
         mobile},
        {"the memo's rule before the mobile's number",
         1,
         {},
         [](TFormInput& e) {
             // This mobile fails both the leading-1 rule and the length rule. The memo's message
             // still wins, so the memo is checked before the mobile's number format.
             e.txt_mobile->setText(u"2380000000"_s);
             e.txt_memo->setPlainText(u"说\"明"_s);
         },
         badMemo,
         memo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFormInput* editor = open(c.mode, c.plate);
        // Add cases start from fillValid, so the case's change is the only violation; edit cases
        // start from the loaded record.
        if (c.mode == Halvek::kModeAdd) {
            fillValid(*editor);
        }
        c.change(*editor);
        // Cleared after opening, so only messages from checkInput are counted.
        m_msgs.clear();
        // Focus is parked on cancel so that the later focus comparison proves checkInput moved it,
        // not that it was already there.
        editor->btn_cancel->setFocus(); // the refusal must move the focus
        const bool passed = editor->checkInput();
        EXPECT_EQ(passed, c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_msgs.calls().empty());
        } else {
            // Exactly one message per refusal: the check stops at the first rule that fails.
            ASSERT_EQ(m_msgs.calls().size(), 1u);
            EXPECT_EQ(m_msgs.calls()[0].title, u"提示"_s);
            EXPECT_EQ(m_msgs.calls()[0].text, c.message);
            EXPECT_EQ(QApplication::focusWidget(), c.focus(*editor));
        }
        // checkInput neither closes nor deletes the editor, so each case frees its own.
        delete editor;
    }
    // Across every case, checking alone never reached the service.
    EXPECT_TRUE(s_server->requests().empty()); // checking sends nothing
}

TEST_F(InputTest, SavingANewVehicleSendsCodesAndPutsItFirstInTheList) {
    QPointer<TFormInput> editor = open(Halvek::kModeAdd);
    fillValid(*editor);
    // A lower-case plate, to show that saving does not change its case.
    editor->txt_code->setText(u"京b12345"_s);
    // Choosing rb_f is what the request's driver_gender value below is compared against.
    editor->rb_f->setChecked(true);
    editor->txt_width->setText(u"2.5"_s);
    // Leading and trailing spaces, which the request must keep.
    editor->txt_memo->setPlainText(u"  带空格  "_s);
    // Attached after filling, so only the save's emission is counted.
    SavedSpy saved(editor);

    // One click runs the check, the request, the success message, the saved signal and the close.
    editor->btn_save->click();

    ASSERT_EQ(s_server->requests().size(), 1u);
    EXPECT_EQ(s_server->requests()[0].path, "/car/add");
    auto items = itemsOf(s_server->requests()[0]);
    EXPECT_EQ(items["plate_number"], "京b12345"); // saved as typed
    // txt_flow is read-only and fillValid never picks a flow, so the field is sent as an empty
    // value.
    EXPECT_EQ(items["expected_flow"], "");        // no flow chosen: sent empty
    EXPECT_EQ(items["model_1"], "CM1_02");
    EXPECT_EQ(items["model_2"], "CM2_04");
    // The empty third slot of "CM1_02,CM2_04,," is sent as an empty model_3.
    EXPECT_EQ(items["model_3"], "");
    EXPECT_EQ(items["tonnage"], "2000吨以上");
    EXPECT_EQ(items["driver_gender"], "女");
    EXPECT_EQ(items["description"], "  带空格  "); // untrimmed
    ASSERT_EQ(m_msgs.calls().size(), 1u);
    EXPECT_EQ(m_msgs.calls()[0].text, kSavedText);

    ASSERT_EQ(saved.count, 1);
    // An empty row, as opposed to "unset", tells the fleet window that there is no existing row to
    // refresh.
    EXPECT_EQ(saved.row, QString());
    ASSERT_EQ(core.store.cars()->cars->size(), 4u);
    // The pointer the signal carried is the store's first element, so the new vehicle is at the
    // front of the list.
    EXPECT_EQ(saved.held, core.store.cars()->cars->front().get());
    EXPECT_EQ(saved.held->plate_number, "京b12345");
    settle();
    // The editor deleted itself once the deferred deletion ran.
    EXPECT_TRUE(editor.isNull()); // closed and destroyed
}

TEST_F(InputTest, SavingAnEditReplacesTheRecordWithNamesAndKeepsUnknownCodes) {
    // Copies the listed record, alters it and puts it back before the editor loads it.
    auto old = std::make_unique<Halvek::TCar>(*core.store.find("京A00002"));
    old->model_3 = "CM3_77";           // no name in the catalogue
    old->description = "一行\r\n两行"; // written elsewhere with CR LF
    core.store.replace("京A00002", std::move(old));
    QPointer<TFormInput> editor = open(Halvek::kModeEdit, "京A00002");
    // The shown model names come only from the three catalogued codes; the unknown model_3 adds no
    // name.
    EXPECT_EQ(editor->txt_model->text(),
              ToQ(Zentra::ModelNames(std::array<std::string_view, 3>{"CM1_02", "CM2_04", "CM4_01"})));
    // The gender radio follows the loaded record.
    EXPECT_TRUE(editor->rb_f->isChecked());
    editor->txt_driver->setText(u"李四"_s);
    SavedSpy saved(editor);

    editor->btn_save->click();

    ASSERT_EQ(s_server->requests().size(), 1u);
    EXPECT_EQ(s_server->requests()[0].path, "/car/edit");
    auto items = itemsOf(s_server->requests()[0]);
    // A code with no catalogue name is still sent back unchanged.
    EXPECT_EQ(items["model_3"], "CM3_77");
    // The request carries region codes, while the stored record below keeps the names.
    EXPECT_EQ(items["expected_flow"], Zentra::RegionCodes("河北省,北京市"));
    EXPECT_EQ(items["description"], "一行\r\n两行") << "an untouched memo keeps its line breaks";
    // Editing signals the plate, so the fleet window refreshes that row.
    EXPECT_EQ(saved.row, u"京A00002"_s);
    const Halvek::TCar* signalled = saved.held;
    ASSERT_NE(signalled, nullptr);
    // The store's entry for the plate is the object the signal carried, so the record was replaced
    // in place. The count check after this line shows that nothing was added.
    EXPECT_EQ(core.store.find("京A00002"), signalled);
    EXPECT_EQ(core.store.cars()->cars->size(), 3u);
    // The list holds names and keeps the position, its time and the status.
    EXPECT_EQ(signalled->expected_flow, "河北省,北京市");
    EXPECT_EQ(signalled->driver_name, "李四");
    EXPECT_EQ(signalled->location, "北京市海淀区");
    // Location, its time and the status come from the old record, not from the form.
    EXPECT_EQ(signalled->located_time, "2020-01-01 08:00:00");
    EXPECT_EQ(signalled->locate_status, "1");
    settle();
    EXPECT_TRUE(editor.isNull());
}

// The fleet was refreshed while the editor was open and no longer lists the
// vehicle: the saved vehicle goes on top of the list and of the grid, and
// nothing freed is touched (the sanitizer build proves the second part).
TEST_F(InputTest, SavingAVehicleThatLeftTheListPutsItOnTop) {
    TFormInput* editor = open(Halvek::kModeEdit, "京A00002");
    // Empties and refills the store while the editor is open, so 京A00002 is no longer listed when
    // the save runs.
    core.store.reset();
    core.store.insert(listedCar("京A00001", "13800000001"));
    SavedSpy saved(editor);

    editor->btn_save->click();

    // An empty row, since the fleet window has no row for this plate to refresh.
    EXPECT_EQ(saved.row, QString());
    ASSERT_NE(saved.held, nullptr);
    EXPECT_EQ(core.store.cars()->cars->front().get(), saved.held);
    EXPECT_EQ(saved.held->plate_number, "京A00002");
    // 京A00001 plus the saved vehicle put back on top.
    EXPECT_EQ(core.store.cars()->cars->size(), 2u);
}

TEST_F(InputTest, AFailedSaveShowsTheDetailAndKeepsEverything) {
    // A refusal carrying a per-field validation message, which should reach the user's error box.
    s_server->reply(
        R"({"success":false,"error":{"code":"205","message":"参数错误","validates":{"plate_number":["车牌号码已存在"]}}})");
    QPointer<TFormInput> editor = open(Halvek::kModeAdd);
    fillValid(*editor);
    SavedSpy saved(editor);

    editor->btn_save->click();

    ASSERT_EQ(m_msgs.calls().size(), 1u);
    EXPECT_EQ(m_msgs.calls()[0].title, u"错误"_s);
    // The detail is only required to appear somewhere in the text; the full text is printed when
    // it is missing.
    EXPECT_TRUE(m_msgs.calls()[0].text.contains(u"车牌号码已存在"_s)) << m_msgs.calls()[0].text.toStdString();
    // A failed save emits nothing, so the fleet window is left untouched.
    EXPECT_EQ(saved.count, 0);
    // Settling first proves that no deferred deletion was queued either.
    settle();
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->txt_code->text(), u"京B12345"_s);
    // The hidden model codes survive the failure as well as the typed fields.
    EXPECT_EQ(editor->txt_model->companion(), u"CM1_02,CM2_04,,"_s);
    EXPECT_EQ(core.store.cars()->cars->size(), 3u);
}

TEST_F(InputTest, LocatingAsksFirstAndASaveCarriesItsTime) {
    // This reply is what the confirmed locate request receives.
    s_server->reply(R"({"success":true,"result":{"location":"天津市滨海新区"}})");
    TFormInput* editor = open(Halvek::kModeEdit, "京A00001");

    // The first click is answered with cancel.
    m_msgs.setAnswer(mrCancel);
    editor->btn_check->click();
    ASSERT_EQ(m_msgs.calls().size(), 1u);
    EXPECT_EQ(m_msgs.calls()[0].title, u"定位提示"_s);
    EXPECT_EQ(m_msgs.calls()[0].text, u"使用该功能,将从你的帐户中扣除0.2元!"_s);
    // confirm marks a box that asked for an answer rather than just informing.
    EXPECT_TRUE(m_msgs.calls()[0].confirm);
    EXPECT_TRUE(s_server->requests().empty()); // nothing sent, nothing charged
    // Cancelling leaves the shown location as loaded.
    EXPECT_EQ(editor->txt_local->text(), u"北京市海淀区"_s);

    m_msgs.setAnswer(mrOk);
    editor->btn_check->click();
    ASSERT_EQ(s_server->requests().size(), 1u);
    EXPECT_EQ(s_server->requests()[0].path, "/car/locate");
    EXPECT_EQ(editor->txt_local->text(), u"天津市滨海新区"_s);
    // Locating writes a new time into the store's record, so it must differ from the fixture time.
    const std::string locatedAt = core.store.find("京A00001")->located_time;
    EXPECT_NE(locatedAt, "2020-01-01 08:00:00");

    // The next request is a save, which needs a plain success reply.
    s_server->reply(R"({"success":true})");
    SavedSpy saved(editor);
    editor->btn_save->click();
    ASSERT_NE(saved.held, nullptr);
    EXPECT_EQ(saved.held->location, "天津市滨海新区");
    // The saved record carries the time of the locate, not the fixture time.
    EXPECT_EQ(saved.held->located_time, locatedAt);
}

TEST_F(InputTest, ModesHideAndLockWhatTheyShould) {
    TFormInput* add = open(Halvek::kModeAdd);
    EXPECT_FALSE(add->btn_mobile->isVisible());
    EXPECT_FALSE(add->txt_local->isVisible());
    EXPECT_FALSE(add->btn_check->isVisible());
    // With the mobile button hidden, the mobile field stretches to the button's right edge.
    EXPECT_EQ(add->txt_mobile->geometry().right(), add->btn_mobile->geometry().right());
    EXPECT_FALSE(add->txt_code->isReadOnly());
    // A read-only flow field means flows can only be chosen with the picker.
    EXPECT_TRUE(add->txt_flow->isReadOnly()); // only the picker's codes reach the service

    TFormInput* edit = open(Halvek::kModeEdit, "京A00001");
    for (QLineEdit* locked :
         {static_cast<QLineEdit*>(edit->txt_code), edit->txt_mobile, static_cast<QLineEdit*>(edit->txt_local)}) {
        EXPECT_TRUE(locked->isReadOnly());
        // Samples a pixel 4 px inside the right edge at mid-height, clear of the text, to read the
        // field's painted background.
        const QImage painted = locked->grab().toImage();
        EXPECT_EQ(painted.pixelColor(painted.width() - 4, painted.height() / 2), QColor(230, 237, 243))
            << locked->text().toStdString();
    }
    // Edit mode shows the mobile button that add mode hides.
    EXPECT_TRUE(edit->btn_mobile->isVisible());
    EXPECT_FALSE(edit->txt_driver->isReadOnly());

    TFormInput* view = open(Halvek::kModeView, "京A00001");
    // View mode locks every line edit; the text is printed for any field that is still writable.
    for (QLineEdit* field :
         {view->txt_mobile, static_cast<QLineEdit*>(view->txt_code), static_cast<QLineEdit*>(view->txt_local),
          view->txt_driver, view->txt_driverCode, static_cast<QLineEdit*>(view->txt_flow),
          static_cast<QLineEdit*>(view->txt_model), view->txt_length, view->txt_width, view->txt_height,
          view->txt_tonnage, view->txt_volume}) {
        EXPECT_TRUE(field->isReadOnly()) << field->text().toStdString();
    }
    EXPECT_TRUE(view->txt_memo->isReadOnly());
    EXPECT_FALSE(view->rb_m->isEnabled());
    EXPECT_FALSE(view->rb_f->isEnabled());
    // The radios are disabled but still show the loaded gender.
    EXPECT_TRUE(view->rb_f->isChecked());
    for (QPushButton* hidden : {view->btn_mobile, view->btn_flow_choose, view->btn_flow_del, view->btn_model,
                                view->btn_length, view->btn_tonnage, view->btn_save}) {
        EXPECT_FALSE(hidden->isVisible()) << hidden->text().toStdString();
    }
    // The locate button takes the hidden save button's place.
    EXPECT_EQ(view->btn_check->pos(), view->btn_save->pos());
    // The model field stretches to the hidden model button's right edge.
    EXPECT_EQ(view->txt_model->geometry().right(), view->btn_model->geometry().right());
    // The length unit moves right of the length field and ends where the hidden length button
    // ended.
    EXPECT_GT(view->lbl_lengthUnit->x(), view->txt_length->geometry().right());
    EXPECT_EQ(view->lbl_lengthUnit->geometry().right(), view->btn_length->geometry().right());

    // No keypad opens, no save happens, and locating still works.
    view->txt_code->setFocus();
    // The click tries to open the plate keypad; the focus move after it tries the number keypad.
    QTest::mouseClick(view->txt_code, Qt::LeftButton);
    view->txt_width->setFocus();
    EXPECT_FALSE(view->pan_code->isVisible());
    EXPECT_FALSE(view->pan_num->isVisible());
    // Neither the shortcut nor the slot called directly shows a message or sends a request.
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    view->btn_saveClick();
    EXPECT_TRUE(m_msgs.calls().empty());
    s_server->reply(R"({"success":true,"result":{"location":"河北省廊坊市"}})");
    view->btn_check->click();
    EXPECT_EQ(view->txt_local->text(), u"河北省廊坊市"_s);
    // The single request is the locate, so neither save attempt above reached the service.
    ASSERT_EQ(s_server->requests().size(), 1u);
    EXPECT_EQ(s_server->requests()[0].path, "/car/locate");
}

TEST_F(InputTest, PlateKeypadTypesAtTheEndAndNeverTakesTheFocus) {
    TFormInput* editor = open(Halvek::kModeAdd);
    // A click, not focus alone, opens the plate keypad.
    QTest::mouseClick(editor->txt_code, Qt::LeftButton);
    ASSERT_TRUE(editor->pan_code->isVisible());
    EXPECT_EQ(editor->pan_code->size(), QSize(416, 184));
    // The first field with a keypad: the driver, next in new mode, stays seen.
    zentra::test::ExpectKeypadClear("plate", *editor, editor->pan_code, editor->txt_code, editor->txt_driver);

    clickKey(editor->codeKey(u"渝"_s));
    // One backspace removes the whole Chinese character, leaving the field empty.
    clickKey(editor->codeKey(u"退格"_s)); // the Chinese character as a whole
    EXPECT_EQ(editor->txt_code->text(), QString());
    // Backspace on an empty field does nothing.
    clickKey(editor->codeKey(u"退格"_s)); // nothing to remove
    editor->txt_code->setText(u"xy"_s);
    editor->txt_code->setSelection(0, 1); // keys ignore the caret and selection
    clickKey(editor->codeKey(u"清除"_s));
    // Each key appends at the end, whatever the caret was before.
    for (const QString& key : {u"渝"_s, u"A"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}) {
        clickKey(editor->codeKey(key));
    }
    EXPECT_EQ(editor->txt_code->text(), u"渝A12345"_s);
    // Seven characters: the Chinese character counts as one, plus six letters and digits.
    EXPECT_EQ(editor->txt_code->cursorPosition(), 7);
    EXPECT_FALSE(editor->txt_code->hasSelectedText());
    // Clicking keys never takes focus from the field.
    EXPECT_EQ(QApplication::focusWidget(), editor->txt_code);
    EXPECT_TRUE(editor->pan_code->isVisible());

    // Closing hides the keypad and leaves focus in the field.
    clickKey(editor->codeKey(u"关闭"_s));
    EXPECT_FALSE(editor->pan_code->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), editor->txt_code);
    QTest::mouseClick(editor->txt_code, Qt::LeftButton);
    EXPECT_TRUE(editor->pan_code->isVisible());
    // Moving focus to another field hides the plate keypad.
    editor->txt_driver->setFocus();
    EXPECT_FALSE(editor->pan_code->isVisible());

    // In edit mode the plate cannot change: no keypad.
    TFormInput* edit = open(Halvek::kModeEdit, "京A00001");
    // A read-only plate never opens the keypad, even when clicked.
    QTest::mouseClick(edit->txt_code, Qt::LeftButton);
    EXPECT_FALSE(edit->pan_code->isVisible());
}

TEST_F(InputTest, NumberKeypadFollowsTheFieldAndEachEditorKeepsItsTarget) {
    TFormInput* first = open(Halvek::kModeAdd);
    // Unlike the plate, the number keypad opens on focus alone.
    first->txt_width->setFocus();
    ASSERT_TRUE(first->pan_num->isVisible());
    EXPECT_EQ(first->pan_num->size(), QSize(160, 128));
    zentra::test::ExpectKeypadClear("width", *first, first->pan_num, first->txt_width, first->txt_height);
    // The second '.' is ignored, and so is the third decimal: "2.5555" becomes "2.55".
    for (const QString& key : {u"2"_s, u"."_s, u"."_s, u"5"_s, u"5"_s, u"5"_s}) {
        clickKey(first->numKey(key));
    }
    EXPECT_EQ(first->txt_width->text(), u"2.55"_s) << "the keypad types only a number";
    // Typed by hand: letters go nowhere, nor a third decimal.
    first->txt_height->setFocus();
    // Letters are dropped and decimals stop at two, so "abc3.456" becomes "3.45".
    QTest::keyClicks(first->txt_height, u"abc3.456"_s);
    EXPECT_EQ(first->txt_height->text(), u"3.45"_s);
    first->txt_height->clear();

    first->txt_volume->setFocus();
    // The last field with a keypad: the memo below it stays seen.
    zentra::test::ExpectKeypadClear("volume", *first, first->pan_num, first->txt_volume, first->txt_memo);
    clickKey(first->numKey(u"0"_s));
    // Clearing with the keypad affects only the current target, leaving width as typed.
    clickKey(first->numKey(u"清空"_s));
    EXPECT_EQ(first->txt_volume->text(), QString());
    EXPECT_EQ(first->txt_width->text(), u"2.55"_s);

    // A second editor, its own plate keypad open; the first keeps its target.
    TFormInput* second = open(Halvek::kModeAdd);
    // A second editor with its own plate keypad open.
    QTest::mouseClick(second->txt_code, Qt::LeftButton);
    clickKey(second->codeKey(u"京"_s));
    // Each editor keeps its own key target; typing in the second never reaches the first.
    EXPECT_EQ(second->keyTarget(), second->txt_code);
    EXPECT_EQ(first->keyTarget(), first->txt_volume);
    EXPECT_EQ(second->txt_code->text(), u"京"_s);
    EXPECT_EQ(first->txt_code->text(), QString());
    EXPECT_EQ(second->mode(), Halvek::kModeAdd);
}

// A dispatcher entering vehicles never needs the mouse.
TEST_F(InputTest, KeyboardPathFollowsTheRows) {
    // Records the focused widget before and after each of count Tab presses, so the result has
    // count + 1 entries.
    auto tabs = [](int count) {
        std::vector<QWidget*> stops{QApplication::focusWidget()};
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops.push_back(QApplication::focusWidget());
        }
        return stops;
    };
    TFormInput* add = open(Halvek::kModeAdd);
    // Sixteen Tabs visit fifteen other stops and wrap back to the mobile, giving seventeen
    // entries.
    const std::vector<QWidget*> addStops = {
        add->txt_mobile,   add->txt_code,  add->txt_driver, add->rb_m,       add->txt_driverCode, add->btn_flow_choose,
        add->btn_flow_del, add->btn_model, add->btn_length, add->txt_width,  add->txt_height,     add->btn_tonnage,
        add->txt_volume,   add->txt_memo,  add->btn_save,   add->btn_cancel, add->txt_mobile};
    EXPECT_EQ(tabs(16), addStops);

    TFormInput* edit = open(Halvek::kModeEdit, "京A00002");
    // Edit mode starts in the driver field, since mobile and plate are locked.
    EXPECT_EQ(QApplication::focusWidget(), edit->txt_driver);
    // The gender is one stop; the arrows choose.
    QTest::keyClick(edit->txt_driver, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit->rb_f); // the chosen one
    // The arrow moves both the check and the focus to the other radio.
    QTest::keyClick(edit->rb_f, Qt::Key_Left);
    EXPECT_TRUE(edit->rb_m->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), edit->rb_m);
    QTest::keyClick(edit->rb_m, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit->txt_driverCode);
    // In the memo Tab moves on.
    edit->txt_memo->setFocus();
    QTest::keyClick(edit->txt_memo, Qt::Key_Tab);
    // Tab leaves the memo without typing a tab character into it.
    EXPECT_EQ(QApplication::focusWidget(), edit->btn_check);
    EXPECT_EQ(edit->txt_memo->toPlainText(), u"旧备注"_s);
    const std::vector<QWidget*> editTail = {edit->btn_check, edit->btn_save, edit->btn_cancel, edit->btn_mobile,
                                            edit->txt_driver};
    EXPECT_EQ(tabs(4), editTail);

    // View mode leaves only locate and cancel as stops.
    TFormInput* view = open(Halvek::kModeView, "京A00002");
    const std::vector<QWidget*> viewStops = {view->btn_check, view->btn_cancel, view->btn_check};
    EXPECT_EQ(tabs(2), viewStops);

    // Space on a "选择" opens its picker.
    bool pickerShown = false;
    // The view editor became active last, so edit is reactivated before its button gets focus.
    edit->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
    edit->btn_model->setFocus();
    // The zero timer fires inside the picker's modal loop; rejecting the picker lets keyClick
    // return.
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<TFormCarType*>(QApplication::activeModalWidget());
        pickerShown = picker != nullptr;
        if (picker != nullptr) {
            picker->reject();
        }
    });
    QTest::keyClick(edit->btn_model, Qt::Key_Space);
    EXPECT_TRUE(pickerShown);

    // Ctrl+S is "保存", Esc is "放弃" and ends the window.
    QPointer<TFormInput> fresh = open(Halvek::kModeAdd);
    // Nothing typed, so Ctrl+S runs the check and is refused at the plate rule.
    QTest::keyClick(fresh->txt_mobile, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(m_msgs.calls().size(), 1u);
    EXPECT_EQ(m_msgs.calls()[0].text, u"车牌号码格式不正确!"_s);
    // Esc goes to whichever widget the refusal focused, and still closes the editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(fresh.isNull());
}

// A screen reader names each field by its caption.
TEST_F(InputTest, EachFieldIsNamedByItsCaption) {
    TFormInput* editor = open(Halvek::kModeEdit, "京A00001");
    const std::pair<const QWidget*, QString> fields[] = {
        {editor->txt_mobile, u"随车手机"_s}, {editor->txt_code, u"车牌号码"_s}, {editor->txt_driver, u"随车司机"_s},
        {editor->txt_model, u"车型"_s},      {editor->txt_volume, u"容积"_s},   {editor->txt_memo, u"备注"_s},
    };
    // accessibleName must equal the caption label's text.
    for (const auto& [field, name] : fields) {
        EXPECT_EQ(field->accessibleName(), name);
    }
}

TEST_F(InputTest, FieldsAndTheValueMenusAreInTheLabelsSize) {
    TFormInput* editor = open(Halvek::kModeEdit, "京A00001");
    const QLabel* label = nullptr;
    // Finds the plate caption by its text; if several labels match, the last one is kept.
    for (const QLabel* candidate : editor->pan_content->findChildren<QLabel*>()) {
        if (candidate->text() == u"车牌号码"_s) {
            label = candidate;
        }
    }
    ASSERT_NE(label, nullptr);
    // QFontInfo gives the pixel size actually resolved, so inherited fonts and style sheets are
    // compared as they render.
    const int size = QFontInfo(label->font()).pixelSize();
    // Read-only and typed fields, the memo, and the menus' items alike.
    const QWidget* texts[] = {editor->txt_code, editor->txt_driver, editor->txt_length,
                              editor->txt_memo, editor->MenuLength, editor->MenuTonnage};
    // The class name is printed for any widget whose size differs.
    for (const QWidget* text : texts) {
        EXPECT_EQ(QFontInfo(text->font()).pixelSize(), size) << text->metaObject()->className();
    }
}

} // namespace
