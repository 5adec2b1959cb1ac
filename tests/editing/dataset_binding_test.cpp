/*
 * Qt Test suite for the data-aware controls and the grid model over the USPD and interface
 * datasets of a StoreRig. The grid and the dataset follow each other's current row, row state
 * markers and appended rows. Edits reach a field only on commit, and a refused value is shown once
 * and then replaced by the stored value. Check box, lookup combo and radio group write their
 * fields and show restored values after cancel. init builds a fresh rig with three USPDs before
 * each test, and cleanup destroys it and fails the test if the rig reported problems.
 */
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "store/ui/dataset_table_model.h"
#include "store/ui/field_controls.h"
#include "support/store_rig.h"
#include "widget_helpers.h"

namespace orvet {

using testing::typeText;

// Message boxes that take the focus as a real box does, and record the errors.
class FocusTakingBoxes final : public MessageBoxes {
public:
    // The focus target is a widget outside the edit under test.
    explicit FocusTakingBoxes(QWidget* focus) : focus_(focus) {}
    void information(const QString&, const QString&) override {}
    void warning(const QString&, const QString&) override {}
    // Records the text, then moves the focus as a modal box would; the edit loses focus during the
    // refusal, which ends its editing a second time.
    void error(const QString& text, const QString&) override {
        errors << text;
        focus_->setFocus(Qt::OtherFocusReason);
    }
    // No answer is needed here, so questions get the negative or Cancel answer.
    bool question(const QString&, const QString&, QuestionIcon) override { return false; }
    Answer questionWithCancel(const QString&, const QString&) override { return Answer::Cancel; }

    QStringList errors;

private:
    QWidget* focus_;
};

class DatasetBindingTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so each test starts with three USPDs and the first one
    // current.
    void init() {
        rig_ = std::make_unique<testing::StoreRig>();
        test_ = &rig_->test;
        data_ = rig_->data.get();
        for (const char* name : {"Котельная", "Насосная", "Подстанция"})
            rig_->addUspd(QString::fromUtf8(name));
        data_->tblUSPD.first();
    }
    // Problems are read before reset and checked after, so the rig is destroyed even when QVERIFY2
    // fails and returns.
    void cleanup() {
        const QStringList problems = rig_->problems();
        rig_.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void gridAndDatasetFollowEachOther() {
        Dataset& uspd = data_->tblUSPD;
        // Column specs give field, header and width; the width 136 is checked on the view below.
        DatasetTableModel model(
            uspd, {{"uspd_name", "Название УСПД", 136}, {"enterprise", "Предприятие", 186}},
            test_->messages);
        QTableView view;
        bindGrid(&view, &model);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Название УСПД"));
        QCOMPARE(view.columnWidth(0), 136);
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Насосная"));
        // After bindGrid the view's current row follows the dataset's current row 0.
        QCOMPARE(view.currentIndex().row(), 0);

        // Choosing a cell in the view moves the dataset to row 2; moving the dataset back moves
        // the view.
        view.setCurrentIndex(model.index(2, 1));
        QCOMPARE(uspd.currentRow(), 2);
        uspd.first();
        QCOMPARE(view.currentIndex().row(), 0);
        // The vertical header marks the current browsed row with ▶.
        QCOMPARE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(),
                 QStringLiteral("▶"));

        // An appended row shows in the grid as row 3 with the * marker and becomes current; cancel
        // removes it again.
        uspd.append();
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(view.currentIndex().row(), 3);
        QCOMPARE(model.headerData(3, Qt::Vertical, Qt::DisplayRole).toString(),
                 QStringLiteral("*"));
        uspd.cancel();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(uspd.recordCount(), 3);
        QCOMPARE(view.currentIndex().row(), uspd.currentRow());
    }

    void gridEditsAssignAndRefusalsAreShown() {
        Dataset& uspd = data_->tblUSPD;
        DatasetTableModel model(uspd, {{"uspd_name", "Название УСПД"}, {"id_uspd", "Ключ"}},
                                test_->messages);
        // setData on row 1 moves the dataset there and puts it in Edit state, which the header
        // shows as I.
        QVERIFY(model.setData(model.index(1, 0), QStringLiteral("Насосная №2"), Qt::EditRole));
        QCOMPARE(uspd.currentRow(), 1);
        QCOMPARE(uspd.state(), Dataset::State::Edit);
        QCOMPARE(model.headerData(1, Qt::Vertical, Qt::DisplayRole).toString(),
                 QStringLiteral("I"));
        QCOMPARE(uspd.fieldByName(u"uspd_name").asString(), QStringLiteral("Насосная №2"));

        test_->messages.allowNotices();
        // A 51-character name is refused; one error box is shown and the field keeps the earlier
        // edit.
        QVERIFY(!model.setData(model.index(1, 0), QString(51, QChar(u'я')), Qt::EditRole));
        QCOMPARE(test_->messages.shown().size(), size_t(1));
        QCOMPARE(test_->messages.shown()[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(uspd.fieldByName(u"uspd_name").asString(), QStringLiteral("Насосная №2"));
        // The key column is shown but not editable.
        QVERIFY2(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable), "the key is not edited");
    }

    void editStoresOnFinishAndEscapeRestores() {
        Dataset& uspd = data_->tblUSPD;
        DBEdit edit(uspd, "enterprise", test_->messages);
        edit.show();
        QCOMPARE(edit.text(), QString());
        edit.setFocus();
        typeText(&edit, "Завод");
        // Typing stays in the edit; Return commits it to the field, and post saves the row.
        QCOMPARE(uspd.state(), Dataset::State::Browse);  // nothing stored while typing
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(uspd.fieldByName(u"enterprise").asString(), QStringLiteral("Завод"));
        uspd.post();

        // Escape drops the typed text and shows the field's value again.
        typeText(&edit, " 2");
        QTest::keyClick(&edit, Qt::Key_Escape);
        QCOMPARE(edit.text(), QStringLiteral("Завод"));

        // Moving to the next row shows that row's empty field; moving back shows the saved value.
        uspd.next();
        QCOMPARE(edit.text(), QString());
        uspd.first();
        QCOMPARE(edit.text(), QStringLiteral("Завод"));

        // The edit holds no more than the field: a longer text is cut, not refused.
        QCOMPARE(edit.maxLength(), 50);
        // setText clears QLineEdit's modified flag, so it is set again to make commit treat the
        // text as typed.
        edit.setText(QString(60, QChar(u'x')));
        edit.setModified(true);
        QVERIFY(edit.commit());
        QCOMPARE(uspd.fieldByName(u"enterprise").asString(), QString(50, QChar(u'x')));
        // Drops the truncated value so the row is left as posted.
        uspd.cancel();
    }

    // A refusal is shown once, also when its box takes the focus from the edit (which ends
    // the edit's editing again), and the edit shows the field again.
    void refusalIsShownOnce() {
        Dataset& ifaces = data_->tblSpecInterFace;
        // Posts an interface row with port 2, the value the edit must show again after each
        // refusal.
        ifaces.append();
        ifaces.fieldByName(u"port").setAsInteger(2);
        ifaces.post();
        QWidget window;
        auto* other = new QLineEdit(&window);
        FocusTakingBoxes boxes(other);
        auto* edit = new DBEdit(ifaces, "port", boxes, &window);
        edit->move(0, 40);
        edit->setCaption("COM-порт");
        window.show();
        // An active window is needed so the focus changes below really happen.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(edit->toolTip(), QStringLiteral("COM-порт: от 0 до 65535"));
        edit->setFocus();
        // Selecting everything makes the typed text replace the current value.
        edit->selectAll();
        typeText(edit, "70000");
        QCOMPARE(edit->text(), QStringLiteral("70000"));
        // 70000 is outside 0..65535, so commit fails; the error box's focus change ends editing
        // again, yet only one error is recorded.
        QVERIFY(!edit->commit());
        QCOMPARE(boxes.errors, QStringList{"Значение «70000» недопустимо для поля «COM-порт»: "
                                           "допустимы значения от 0 до 65535"});
        QCOMPARE(edit->text(), QStringLiteral("2"));
        QCOMPARE(ifaces.fieldByName(u"port").asInteger(), 2);

        // Leaving the edit with such a value refuses it too: it is not dropped silently.
        edit->setFocus();
        edit->selectAll();
        typeText(edit, "99999");
        // Leaving the edit commits too, so the out-of-range value gives a second error and the
        // field's value returns.
        other->setFocus();
        QCOMPARE(boxes.errors.size(), 2);
        QCOMPARE(edit->text(), QStringLiteral("2"));
    }

    void checkBoxLookupAndRadioGroup() {
        Dataset& ifaces = data_->tblSpecInterFace;
        ifaces.append();
        ifaces.fieldByName(u"port").setAsInteger(2);
        // DTR 1 and parity 0 are stored so the controls start checked and at item 0.
        ifaces.fieldByName(u"DTR_enable").setAsInteger(1);
        ifaces.fieldByName(u"parity").setAsInteger(0);
        ifaces.post();

        // The check box starts checked from 1, and a click stores 0.
        DBCheckBox dtr("DTR", ifaces, "DTR_enable", test_->messages);
        QVERIFY(dtr.isChecked());
        dtr.click();
        QCOMPARE(ifaces.fieldByName(u"DTR_enable").asString(), QStringLiteral("0"));

        // Lookup on tblPort: the stored port 2 shows as COM2, among 8 entries.
        DBLookupComboBox port(ifaces, "port", data_->tblPort, "key", "portname", test_->messages);
        QCOMPARE(port.count(), 8);
        QCOMPARE(port.currentText(), QStringLiteral("COM2"));
        QSignalSpy closeUp(&port, &DBLookupComboBox::closeUp);
        port.showPopup();
        // Emitting activated mimics a user's pick; item index 4 stores key 5.
        port.setCurrentIndex(4);
        emit port.activated(4);
        port.hidePopup();
        QCOMPARE(ifaces.fieldByName(u"port").asInteger(), 5);
        // closeUp must follow hidePopup within 1000 ms.
        QVERIFY(closeUp.wait(1000));

        // Items map to the stored values 0, 1 and 2, so the third button stores 2.
        DBRadioGroup parity("Четность", {"нет", "чет", "нечет"}, {"0", "1", "2"}, ifaces, "parity",
                            test_->messages);
        QCOMPARE(parity.itemIndex(), 0);
        auto buttons = parity.findChildren<QAbstractButton*>();
        buttons[2]->click();
        QCOMPARE(ifaces.fieldByName(u"parity").asInteger(), 2);
        // Cancel restores the posted row, and every bound control shows the posted values again.
        ifaces.cancel();
        QCOMPARE(parity.itemIndex(), 0);
        QVERIFY(buttons[0]->isChecked());
        QCOMPARE(port.currentText(), QStringLiteral("COM2"));
        QVERIFY(dtr.isChecked());
    }

private:
    std::unique_ptr<testing::StoreRig> rig_;
    testing::TestPlatform* test_ = nullptr;
    ConfigStore* data_ = nullptr;
};

}  // namespace orvet

// Builds the QApplication the widget tests need and runs every private slot as a test.
QTEST_MAIN(orvet::DatasetBindingTest)
#include "dataset_binding_test.moc"
