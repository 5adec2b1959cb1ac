// Which store the configurator opens at its start: the settings value "Store", else Config.db
// in the working folder, else Config.db in the program's own folder, created then.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "store/store_choice.h"
#include "store/store_error.h"
#include "support/test_files.h"

namespace orvet {
namespace {

enum class Here { Nothing, StoreFile, FolderNamedLikeIt };

struct Case {
    const char* what;
    const char* setting;
    Here here;             // what the working folder holds under the name Config.db
    const char* expected;  // "WORK/" and "OWN/" stand for the two folders
    bool ownFolderMade;
};

TEST(StoreChoice, SettingThenWorkingFolderThenOwnFolder) {
    const Case cases[] = {
        {"an absolute file in the settings wins over Config.db here", "/srv/stores/Main.db",
         Here::StoreFile, "/srv/stores/Main.db", false},
        {"a relative file in the settings is taken from the working folder", "sub/../Other.db",
         Here::Nothing, "WORK/Other.db", false},
        {"a server address in the settings is kept as written",
         "postgresql://orvet@db.local:5433/config", Here::StoreFile,
         "postgresql://orvet@db.local:5433/config", false},
        {"Config.db in the working folder", "", Here::StoreFile, "WORK/Config.db", false},
        {"nothing here: the own folder, made", "", Here::Nothing, "OWN/Config.db", true},
        {"a folder named Config.db is no store", "", Here::FolderNamedLikeIt, "OWN/Config.db",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString work = root.filePath("work");
        const QString own = root.filePath("data/Зоремакс/ORVET-4410");
        ASSERT_TRUE(QDir().mkpath(work));
        if (c.here == Here::StoreFile)
            testing::writeFile(work + "/Config.db", "SQLite format 3");
        if (c.here == Here::FolderNamedLikeIt) {
            ASSERT_TRUE(QDir().mkpath(work + "/Config.db"));
        }

        const QString chosen = chooseStore(QString::fromUtf8(c.setting), work, own);

        QString expected = QString::fromUtf8(c.expected);
        expected.replace("WORK/", work + '/').replace("OWN/", own + '/');
        EXPECT_EQ(chosen, expected);
        EXPECT_EQ(QFileInfo(own).isDir(), c.ownFolderMade);
        // Choosing creates no store: the data module does, and tells the user.
        EXPECT_FALSE(QFileInfo::exists(own + "/Config.db"));
    }
}

TEST(StoreChoice, OwnFolderThatCannotBeMadeIsReported) {
    QTemporaryDir root;
    testing::writeFile(root.filePath("data"), "a file where the folder should be");
    const QString own = root.filePath("data/ORVET-4410");
    try {
        chooseStore(QString(), root.path(), own);
        FAIL() << "no error";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Не удалось создать папку для базы конфигурации «%1».").arg(own));
    }
}

TEST(StoreChoice, UnusableServerAddressInTheSettingsIsRefused) {
    QTemporaryDir root;
    EXPECT_THROW(
        chooseStore("postgresql://orvet:secret@db.local/config", root.path(), root.filePath("own")),
        StoreError);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("own")));
}

TEST(StoreChoice, OwnFolderIsUnderTheUsersDataFolder) {
    QTemporaryDir data;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString folder = ownStoreFolder();
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
    EXPECT_EQ(folder, data.path() + QStringLiteral("/Зоремакс/ORVET-4410"));
}

}  // namespace
}  // namespace orvet
