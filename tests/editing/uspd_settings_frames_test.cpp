/*
 * Qt Test cases that drive the USPD settings frames of a main window with simulated keys and
 * clicks, then read back what reached the store with SQL. Before each test, init builds a fresh
 * StoreRig and a window with one USPD opened, and cleanup closes both. A test fails if the rig
 * reported message-box problems. Tests select a tree node first, then reach its frame through the
 * window's members.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include "editing/ui/uspd_settings_frames.h"
#include "shell/main_window.h"
#include "store/ui/field_controls.h"
#include "support/store_rig.h"
#include "widget_helpers.h"

namespace orvet {

using testing::typeText;

class UspdSettingsFramesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row, so no case sees another's
    // store or window.
    void init() {
        rig_ = std::make_unique<testing::StoreRig>();
        form_ = testing::openedForm(*rig_, rig_->addUspd("Котельная"));
    }
    void cleanup() {
        // The problems are collected before the rig is destroyed, since they live in it.
        const QStringList problems = testing::closeAll(form_, rig_);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Leaving the archives stores the short archive rounded up to a multiple of 16.
    void leavingRoundsTheShortArchive_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        // 100 is rounded up to the next multiple of 16: 7 × 16 = 112. 96 is already 6 × 16, and 0
        // stays 0.
        QTest::newRow("100") << "100" << 112;
        QTest::newRow("96") << "96" << 96;
        QTest::newRow("0") << "0" << 0;
    }
    void leavingRoundsTheShortArchive() {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        ArchiveSettingsFrame* frame = form_->archiveFrame;
        form_->selectNode(TreeNode::Archives);
        type(frame->shortRecordsEdit, typed);
        type(frame->mainRecordsEdit, "100");  // the main archive stays pending
        // Moving the focus to the tree is what leaves the archives frame here; no save action is
        // triggered.
        form_->tree->setFocus();
        QCOMPARE(value("select short_records from ShortArchive"), stored);
        QCOMPARE(frame->shortRecordsEdit->text(), QString::number(stored));
        QCOMPARE(value("select main_records from MainArchive"), 0);
    }

    // Save rounds the archive whose edit has the focus, the main one too.
    void saveRoundsTheFocusedArchive() {
        ArchiveSettingsFrame* frame = form_->archiveFrame;
        form_->selectNode(TreeNode::Archives);
        // The save also stores this switch, checked below as need_main_int being 1.
        frame->mainArchiveBox->click();
        type(frame->mainRecordsEdit, "100");
        form_->saveAction->trigger();
        QCOMPARE(value("select main_records from MainArchive"), 112);
        QCOMPARE(value("select need_main_int from Headline"), 1);
    }

    void depthFollowsTheTypedValues() {
        ArchiveSettingsFrame* frame = form_->archiveFrame;
        form_->selectNode(TreeNode::Archives);
        type(frame->shortIntervalEdit, "30");
        type(frame->shortRecordsEdit, "1440");
        QVERIFY(frame->shortDepthLabel->isVisible());
        // 1440 records at a 30-minute interval give 43200 minutes, which is 720 hours or 30 days.
        QCOMPARE(frame->shortDepthLabel->text(), QStringLiteral("720 ч. 0 мин. или 30 сут."));
        frame->shortIntervalEdit->setFocus();
        // With the interval empty the depth cannot be computed, so the label is hidden rather than
        // showing a stale value.
        frame->shortIntervalEdit->clear();
        QVERIFY(!frame->shortDepthLabel->isVisible());
        typeText(frame->shortIntervalEdit, "7");
        // With the interval at 7 minutes, 1440 records give 10080 minutes, which is 168 hours or 7
        // days.
        QCOMPARE(frame->shortDepthLabel->text(), QStringLiteral("168 ч. 0 мин. или 7 сут."));
        QVERIFY(!frame->inputEventsEdit->isEnabled() && !frame->outputEventsEdit->isEnabled());
    }

    // A click on an on-board switch is stored at once, with a pending archive switch.
    void onboardSwitchesAreStoredOnTheirClick() {
        form_->selectNode(TreeNode::Archives);
        form_->archiveFrame->shortArchiveBox->click();
        QCOMPARE(value("select need_short_int from Headline"), 0);
        form_->selectNode(TreeNode::OnboardModules);
        form_->onboardModulesFrame->ledIndicatorBox->click();
        QCOMPARE(value("select led_enable from Headline"), 1);
        QCOMPARE(value("select need_short_int from Headline"), 1);
        form_->selectNode(TreeNode::Callback);
        form_->callbackFrame->callbackBox->click();
        QCOMPARE(value("select callback from Headline"), 1);
    }

    void phonesAreAddedAndDeleted() {
        CallbackFrame* frame = form_->callbackFrame;
        form_->selectNode(TreeNode::Callback);
        frame->deletePhoneButton->click();  // nothing to delete, nothing shown
        rig_->test.messages.expectNotice("Не указан номер телефона.");
        frame->addPhoneButton->click();
        // An add with an empty phone edit stores no row.
        QCOMPARE(value("select count(*) from CallbackPhone"), 0);
        frame->phoneEdit->setFocus();
        typeText(frame->phoneEdit, "+7901234567890");
        QCOMPARE(frame->phoneEdit->text(), QStringLiteral("+79012345678"));  // 12 at most
        frame->addPhoneButton->click();
        // The same number added twice gives two rows; duplicates are not merged.
        frame->addPhoneButton->click();
        QCOMPARE(value("select count(*) from CallbackPhone where phonenum='+79012345678'"), 2);
        QCOMPARE(frame->phoneList->model()->rowCount(), 2);
        // One delete removes a single row even when both rows hold the same number.
        frame->deletePhoneButton->click();
        QCOMPARE(value("select count(*) from CallbackPhone"), 1);
    }

private:
    // Selecting all first makes the typed text replace the edit's contents instead of being
    // appended to them.
    static void type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        typeText(edit, text);
    }
    int value(const QString& sql) const {
        QSqlQuery query(sql, rig_->data->connection.database());
        // Gives -1 when the query yields no row, which also covers a failed query, so a missing
        // row is not mistaken for a stored 0.
        return query.next() ? query.value(0).toInt() : -1;
    }

    std::unique_ptr<testing::StoreRig> rig_;
    std::unique_ptr<MainWindow> form_;
};

}  // namespace orvet

// QTEST_MAIN creates the application object and runs every private slot of the test class.
QTEST_MAIN(orvet::UspdSettingsFramesTest)
#include "uspd_settings_frames_test.moc"
