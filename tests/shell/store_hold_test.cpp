// The window's hold on its store file. SQLite locks Config.db and its shared-memory file with
// POSIX record locks, which belong to the process: any close of any descriptor of those files,
// whoever in the process opened it, drops them all, and another program may then take the
// write-ahead log away under the window. The file dialogs leave them in place, refuse the
// store's own files, and what the window saves after a dialog reaches the file that others
// read.
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/held_files.h"
#include "editing/ui/channel_frames.h"
#include "editing/widget_helpers.h"
#include "shell/main_window.h"
#include "store/connection.h"
#include "store/store_location.h"
#include "support/store_rig.h"

namespace orvet {
namespace {

// The record locks this process holds on `path`, as every process reads them in
// /proc/locks: "MODE START END" for each.
QStringList locksOn(const QString& path) {
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return {};
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/locks unreadable")};
    const QString pid = QString::number(::getpid());
    const QString inode = QString::number(file.st_ino);
    QStringList locks;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 4004 08:11:29360158 128 128"; waiters carry "->" second.
        const QStringList fields = QString::fromLatin1(line).simplified().split(u' ');
        if (fields.size() == 8 && fields[1] == QLatin1String("POSIX") && fields[4] == pid &&
            fields[5].section(u':', 2) == inode)
            locks << fields[3] + u' ' + fields[6] + u' ' + fields[7];
    }
    locks.sort();
    return locks;
}

// Once the file dialog that is shown has listed `file` with its type and icon (the moment a
// desktop dialog would have opened it), does `then` to it. The dialog is taken to the file's
// folder and shows every file there. The flag returned tells afterwards whether it was listed
// (a dialog that never lists it is called off after ten seconds).
std::shared_ptr<bool> whenListed(const QString& file,
                                 const std::function<void(QFileDialog*)>& then) {
    auto seen = std::make_shared<bool>(false);
    auto* poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto moved = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!*moved) {
            dialog->setDirectory(QFileInfo(file).absolutePath());
            dialog->setNameFilter(QStringLiteral("*"));
            *moved = true;
        }
        auto* model = dialog->findChild<QFileSystemModel*>();
        const QModelIndex index = model ? model->index(file) : QModelIndex();
        const bool listed =
            index.isValid() && !model->type(index).isEmpty() && !model->fileIcon(index).isNull();
        if (!listed && started->elapsed() < 10'000)
            return;
        poll->deleteLater();
        *seen = listed;
        if (!listed) {
            dialog->reject();
            return;
        }
        // The folder model looks at files in a thread of its own: let it finish.
        QTest::qWait(300);
        then(dialog);
    });
    poll->start(20);
    return seen;
}

void pressEscape(QFileDialog* dialog) {
    QTest::keyClick(dialog, Qt::Key_Escape);
}

}  // namespace

class StoreHoldTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        rig_ = std::make_unique<testing::StoreRig>();
        if (StoreLocation::parse(rig_->location).isServer())
            QSKIP("a server store holds no file");
        store_ = QFileInfo(rig_->location).absoluteFilePath();
        // Where the dialogs start, as Config.db sits in the working folder.
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(QFileInfo(store_).absolutePath());
        uspd_ = rig_->addUspd(QStringLiteral("Котельная"));
        form_ = testing::openedForm(*rig_, uspd_);
        held_ = locksOn(store_) + locksOn(store_ + QStringLiteral("-shm"));
        QVERIFY2(!locksOn(store_ + QStringLiteral("-shm")).isEmpty(), "no lock to keep");
    }
    void cleanup() {
        QDir::setCurrent(previousFolder_);
        if (!rig_)
            return;
        const QStringList problems = testing::closeAll(form_, rig_);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Each file dialog of the window, called off with Escape once it has listed the store
    // file, leaves the process's locks on the store as they were.
    void dialogsKeepTheLocks_data() {
        QTest::addColumn<int>("dialog");
        QTest::newRow("Отчёт о конфигурации…") << 0;
        QTest::newRow("Открыть файл конфигурации…") << 1;
        QTest::newRow("Экспорт в CSV…") << 2;
        QTest::newRow("Импорт из CSV…") << 3;
    }
    void dialogsKeepTheLocks() {
        QFETCH(int, dialog);
        const std::function<QString()> show[] = {
            [this] { return form_->chooseReportFile(); },
            [this] { return form_->chooseImageFile(); },
            [this] { return form_->kbhaFrame->chooseCsvFile(true); },
            [this] { return form_->kbhaFrame->chooseCsvFile(false); },
        };
        const auto listed = whenListed(store_, pressEscape);
        QCOMPARE(show[dialog](), QString());
        QVERIFY(*listed);
        QCOMPARE(locksOn(store_) + locksOn(store_ + QStringLiteral("-shm")), held_);
    }

    // After the dialogs, another program checks the store (the last user of a store removes
    // its write-ahead log) and then copies it: what the window saved in between is in the copy,
    // so it is in the files on disk, where a kill of the window cannot take it.
    void aSaveAfterTheDialogsReachesOtherPrograms() {
        for (const auto& show : std::initializer_list<std::function<QString()>>{
                 [this] { return form_->chooseReportFile(); },
                 [this] { return form_->kbhaFrame->chooseCsvFile(false); }}) {
            const auto listed = whenListed(store_, pressEscape);
            show();
            QVERIFY(*listed);
        }

        const QString cli = QStringLiteral(ORVET_CLI_PATH);
        QProcess check;
        check.start(cli, {"check", "--store", store_});
        QVERIFY(check.waitForFinished(60'000));
        QVERIFY(QFile::exists(store_ + QStringLiteral("-wal")));

        Dataset& uspd = rig_->data->tblUSPD;
        uspd.edit();
        uspd.fieldByName(u"uspd_name").setAsString(QStringLiteral("Котельная №2"));
        uspd.post();

        const QString copy = QFileInfo(store_).absolutePath() + QStringLiteral("/copy.db");
        QProcess copying;
        copying.start(cli, {"copy-store", store_, copy});
        QVERIFY(copying.waitForFinished(60'000));
        QCOMPARE(copying.exitCode(), 0);
        Connection copied(QStringLiteral("copied"), QStringLiteral("QSQLITE"));
        copied.setDatabaseName(copy);
        copied.open();
        QSqlQuery name = runQuery(copied, QStringLiteral("SELECT uspd_name FROM USPD"));
        QVERIFY(name.next());
        QCOMPARE(name.value(0).toString(), QStringLiteral("Котельная №2"));
    }

    // The store's files cannot be chosen as the file to write or read: the dialog says so and
    // stays until another file is chosen or it is called off.
    void theStoresOwnFilesAreRefused() {
        QVERIFY(isHeldFile(store_));
        QVERIFY(isHeldFile(QFileInfo(store_).fileName() + QStringLiteral("-wal")));
        QVERIFY(!isHeldFile(QStringLiteral("report.html")));

        rig_->test.messages.allowNotices();
        bool stayed = false;
        const auto listed = whenListed(store_, [this, &stayed](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(QFileInfo(store_).fileName());
            QMetaObject::invokeMethod(dialog, &QDialog::accept);
            // Refused before the dialog asks whether to replace it; the dialog stays.
            stayed = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
            dialog->reject();
        });
        QCOMPARE(form_->chooseReportFile(), QString());
        QVERIFY(*listed);
        QVERIFY(stayed);
        const auto& shown = rig_->test.messages.shown();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY(shown.front().text.startsWith(
            QStringLiteral("Файл «%1» — база конфигурации").arg(QDir::toNativeSeparators(store_))));
        rig_->test.messages.clear();
        QCOMPARE(locksOn(store_) + locksOn(store_ + QStringLiteral("-shm")), held_);
    }

private:
    std::unique_ptr<testing::StoreRig> rig_;
    std::unique_ptr<MainWindow> form_;
    QString store_;
    QString previousFolder_;
    QStringList held_;
    int uspd_ = 0;
};

}  // namespace orvet

QTEST_MAIN(orvet::StoreHoldTest)
#include "store_hold_test.moc"
