// "О программе" names the version the build was made as and the store the program works on.
#include <QLabel>
#include <QtTest>

#include "editing/ui/about_dialog.h"

namespace orvet {
namespace {

QStringList labelTexts(const QWidget& parent) {
    QStringList texts;
    for (const QLabel* label : parent.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

}  // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheVersionOfTheBuild() {
        TAboutBox box;
        // The version comes from CMakeLists.txt through the build, not from the dialog's text.
        const QString expected = QStringLiteral("Версия ") + QStringLiteral(EXPECTED_VERSION);
        const QStringList texts = labelTexts(box);
        const auto line = std::find_if(texts.begin(), texts.end(), [](const QString& text) {
            return text.startsWith(QStringLiteral("Версия "));
        });
        QVERIFY2(line != texts.end(), qPrintable(texts.join(u'|')));
        const QString revision = QStringLiteral(EXPECTED_REVISION);
        QCOMPARE(*line, revision.isEmpty() ? expected : expected + ", сборка " + revision);
    }

    void namesTheStoreOnceItIsKnown() {
        TAboutBox box;
        box.show();
        QVERIFY(!box.storeLine()->isVisible());
        box.setStore(QStringLiteral("/home/инженер/.local/share/Зоремакс/ORVET-4410/Config.db"));
        QVERIFY(box.storeLine()->isVisible());
        QCOMPARE(box.storeLine()->text(),
                 QStringLiteral("База конфигурации: "
                                "/home/инженер/.local/share/Зоремакс/ORVET-4410/Config.db"));
        QVERIFY(box.storeLine()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
};

}  // namespace orvet

QTEST_MAIN(orvet::AboutBoxTest)
#include "about_box_test.moc"
