/*
 * Checks that SingleInstance lets only one holder per key: a second object with the same key fails
 * acquire() and makes the first emit activationRequested, and the key can be acquired again once
 * its holder is destroyed.
 */
#include <QSignalSpy>
#include <QtTest>

#include "shell/single_instance.h"

namespace orvet {

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void secondInstanceAsksTheFirstToComeForward() {
        // The process id in the key keeps parallel test runs from meeting each other's instance.
        const QString key = QStringLiteral("orvet-test-%1").arg(QCoreApplication::applicationPid());
        SingleInstance first(key);
        QVERIFY(first.acquire());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        SingleInstance second(key);
        QVERIFY(!second.acquire());
        // The request reaches the first instance through the event loop, so the spy waits up to
        // two seconds for it.
        QVERIFY(activated.wait(2000));
        QCOMPARE(activated.count(), 1);
    }

    void lockIsFreeAgainOnceTheFirstEnds() {
        // A key of its own, so this test does not depend on the first test having let go of its
        // key.
        const QString key =
            QStringLiteral("orvet-test-%1-b").arg(QCoreApplication::applicationPid());
        {
            SingleInstance first(key);
            QVERIFY(first.acquire());
        }
        SingleInstance next(key);
        QVERIFY(next.acquire());
    }
};

}  // namespace orvet

QTEST_MAIN(orvet::SingleInstanceTest)
#include "single_instance_test.moc"
