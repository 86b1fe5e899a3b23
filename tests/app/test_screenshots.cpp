#include "app/Fonts.h"
#include "app/FrameWindow.h"
#include "app/MainMenu.h"
#include "support/TempDataDir.h"

#include <QDir>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

// Renders the screens in a real window and saves them as PNG in the build
// folder, to be looked at and shown in the README.
class TestScreenshots : public QObject
{
    Q_OBJECT

private:
    static QString target(const QString& name)
    {
        const QString folder = QStringLiteral(SHOUJU_SCREENSHOTS);
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + name;
    }

private slots:
    void initTestCase() { installFontSubstitutions(); }

    void mainMenu()
    {
        TempDataDir data;
        FrameWindow frame(data.ctx);
        frame.start();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QImage image = frame.grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(target(QStringLiteral("main-menu.png"))));
    }
};

QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
