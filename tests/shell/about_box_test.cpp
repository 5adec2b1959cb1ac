// "О программе" names the version the build was made as and the store the program works on;
// the program icon, which the installed icons are made of, is the same picture at any size.
#include <QLabel>
#include <QtTest>

#include "editing/ui/icons.h"
#include "shell/about_dialog.h"

namespace orvet {
namespace {

QStringList labelTexts(const QWidget& parent) {
    QStringList texts;
    for (const QLabel* label : parent.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

// Whether `pixel` is `expected` give or take the antialiasing's rounding.
bool near(QRgb pixel, const QColor& expected) {
    const int tolerance = 12;
    return qAlpha(pixel) == 255 && qAbs(qRed(pixel) - expected.red()) <= tolerance &&
           qAbs(qGreen(pixel) - expected.green()) <= tolerance &&
           qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

}  // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheVersionOfTheBuild() {
        AboutDialog box;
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
        AboutDialog box;
        box.show();
        QVERIFY(!box.storeLine()->isVisible());
        box.setStore(QStringLiteral("/home/инженер/.local/share/Зоремакс/ORVET-4410/Config.db"));
        QVERIFY(box.storeLine()->isVisible());
        QCOMPARE(box.storeLine()->text(),
                 QStringLiteral("База конфигурации: "
                                "/home/инженер/.local/share/Зоремакс/ORVET-4410/Config.db"));
        QVERIFY(box.storeLine()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void programImageIsTheDeviceAtAnySize_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%d", size) << size;
    }

    // The picture is drawn on a 16 × 16 grid: each part sits at the same place at every size.
    void programImageIsTheDeviceAtAnySize() {
        QFETCH(int, size);
        const QImage image = programImage(size);
        QCOMPARE(image.size(), QSize(size, size));
        const auto at = [&](double x, double y) {
            return image.pixel(int(x * size / 16), int(y * size / 16));
        };
        QCOMPARE(qAlpha(at(0, 0)), 0);                          // outside the case
        QCOMPARE(qAlpha(at(8, 14.5)), 0);                       // below the case
        QVERIFY(near(at(12, 5), QColor(0xdd, 0xe3, 0xea)));     // the case's face
        QVERIFY(near(at(4.5, 8), QColor(0x3c, 0x96, 0x4b)));    // the green lamp
        QVERIFY(near(at(8, 8), QColor(0xd8, 0x9b, 0x24)));      // the amber lamp
        QVERIFY(near(at(11.75, 8), QColor(0x33, 0x3d, 0x4a)));  // the connector
    }

    void programIconHoldsTheImageAtItsSizes() {
        const QIcon icon = programIcon();
        for (int size : {16, 32, 48, 64}) {
            QCOMPARE(icon.pixmap(size, size)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     programImage(size));
        }
    }
};

}  // namespace orvet

QTEST_MAIN(orvet::AboutBoxTest)
#include "about_box_test.moc"
