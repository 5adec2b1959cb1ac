#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "core/qt_clock.h"
#include "core/qt_main_thread.h"
#include "core/ui/message_box_dialog.h"
#include "serial/posix_line.h"
#include "shell/about_dialog.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"
#include "sim/simulated_ports.h"
#include "store/config_store.h"
#include "store/store_choice.h"
#include "store/store_error.h"
#include "store/store_location.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Конфигуратор УСПД i-4410"));
    // The desktop entry the installed program is started from: its icon stands for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.zoremax.orvet_config"));
    // The window speaks Russian whatever the desktop's language, Qt's own dialogs (the file
    // dialogs) included, where Qt's Russian translation is installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // A second start brings the running window forward and ends.
    orvet::SingleInstance instance(orvet::SingleInstance::defaultKey());
    if (!instance.acquire())
        return 0;

    orvet::QtClock clock;
    orvet::QtMainThread mainThread;
    orvet::QtMessageBoxes messages;
    orvet::Platform platform{clock, mainThread, messages, orvet::Settings::forUser()};

    // The store opens before the main window, whose editors bind to its datasets; a store
    // that cannot be used ends the program with an error. The settings value "Store" names
    // a store elsewhere: another file or a postgresql:// address; without it the store is
    // Config.db of the working folder when there is one, else that of the program's own folder
    // (see chooseStore).
    std::unique_ptr<orvet::ConfigStore> configStore;
    QString store;
    try {
        store = orvet::chooseStore(platform.settings.readString(QStringLiteral("Store"), QString()),
                                   QDir::currentPath(), orvet::ownStoreFolder());
        configStore = std::make_unique<orvet::ConfigStore>(store);
        if (const auto& created = configStore->creation())
            messages.showNotice(*created);
    } catch (const orvet::StoreError& error) {
        messages.error(error.message(), QApplication::applicationName());
        return 1;
    }
    // A port mapped to "sim" or "sim:modem" opens the training USPD, which keeps what it
    // receives in a folder of temporary files.
    orvet::sim::SimulatedPorts training(clock, orvet::sim::SimulatedPorts::defaultImageFolder());
    orvet::MainWindow mainWindow(platform, *configStore, training.opener(&orvet::PosixLine::open));
    messages.setParent(&mainWindow);
    mainWindow.aboutDialog->setStore(orvet::StoreLocation::parse(store).shown());
    QObject::connect(&instance, &orvet::SingleInstance::activationRequested, &mainWindow, [&] {
        mainWindow.setWindowState(mainWindow.windowState() & ~Qt::WindowMinimized);
        mainWindow.show();
        mainWindow.raise();
        mainWindow.activateWindow();
    });
    mainWindow.show();
    return QApplication::exec();
}
