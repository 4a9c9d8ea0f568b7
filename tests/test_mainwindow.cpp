// The main window shell: layout, deferred start, drops, kept rectangle and
// the configuration written at close.
#include <QtTest>

#include <QGridLayout>
#include <QMimeData>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "config/Config.h"
#include "config/Lang.h"
#include "device/DevBase.h"
#include "device/DevGlobals.h"
#include "device/DevInit.h"
#include "device/DevSupport.h"
#include "support/NameKit.h"
#include "support/TestEnv.h"
#include "toolbar/StatusBar.h"
#include "toolbar/VthSetting.h"
#include "view/MainView.h"
#include "view/PosiView.h"
#include "view/TimeView.h"

namespace {

// One critical message as the window would have shown it. The criticalBox hook set in initTestCase
// fills these in place of a modal QMessageBox.
struct Box {
    QString title;
    QString text;
};

// Reads the whole settings file as UTF-8. When the file cannot be opened it returns an empty
// string, so every contains() check on it then fails.
QString readConfigFile()
{
    QFile f(Config::cfgFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Each slot builds its own MainWindow on the stack. The device, detector and support globals made
// in initTestCase are shared by every window; the window's destructor stops the device but does
// not delete it.
class TestMainWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir tmp;
    // Cleared in init, so each test sees only its own window's messages.
    QList<Box> boxes;

    // Sends an enter event and then a drop event synchronously, as a drag would. The enter must be
    // accepted exactly when URLs are present, matching dragEnterEvent's hasUrls test. The drop is
    // sent even after a refused enter, so dropEvent's own hasUrls check runs too.
    void sendDrop(MainWindow& w, const QList<QUrl>& urls, const QString& text = QString())
    {
        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        QCOMPARE(enter.isAccepted(), !urls.isEmpty());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &drop);
    }

private slots:
    // devUsing and devInit must exist before any window is built. The constructor connects
    // devInit's signals only if it is non-null, and the deferred start calls devInit->init().
    void initTestCase()
    {
        TestEnv::startProgram();
        QVERIFY(tmp.isValid());
        devSupport = new DevSupport;
        devUsing = DevBase::createDevice(Config::getDevModel());
        devInit = new DevInit;
        // MainWindow::critical calls this hook instead of opening a QMessageBox, so no modal loop
        // blocks a test.
        MainWindow::criticalBox = [this](QWidget*, const QString& title, const QString& text) {
            boxes.append({title, text});
        };
    }

    void cleanupTestCase()
    {
        // The hook is dropped first, so nothing reaches this object afterwards. Each global is
        // then deleted and set back to nullptr, since the window code tests them for null.
        MainWindow::criticalBox = nullptr;
        delete devInit;
        devInit = nullptr;
        delete devUsing;
        devUsing = nullptr;
        delete devSupport;
        devSupport = nullptr;
    }

    void init()
    {
        boxes.clear();
        // Without this, a command-line file left by an earlier test would be loaded again by the
        // next window's deferred start.
        Config::dataFile.clear();
    }

    void layout()
    {
        MainWindow w;
        QCOMPARE(w.minimumSize(), QSize(Config::pixel(800), Config::pixel(320)));
        QVERIFY(w.acceptDrops());
        QVERIFY(!w.windowIcon().isNull());

        auto* top = w.findChild<QScrollArea*>("TopBoxArea");
        QVERIFY(top);
        QCOMPARE(top->height(), Config::pixel(36));
        QCOMPARE(top->widget()->objectName(), QString("TopBoxWidget"));
        QCOMPARE(top->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        auto* right = w.findChild<QScrollArea*>("RightBoxArea");
        QVERIFY(right);
        QCOMPARE(right->width(), Config::pixel(232));
        QCOMPARE(right->widget()->objectName(), QString("RightBoxWidget"));

        // One separator after each of the first seven items, none between
        // the result list and the filler.
        auto* box = qobject_cast<QVBoxLayout*>(right->widget()->layout());
        QVERIFY(box);
        // Nine items: seven widgets, the control layout holding SmpCtrl and ZoomCtrl, and the
        // filler label. buildRightBox adds n - 2 = 7 separators to them.
        QCOMPARE(box->count(), 9 + 7);
        QStringList names;
        for (int i = 0; i < box->count(); ++i) {
            QLayoutItem* it = box->itemAt(i);
            names << (it->widget() ? it->widget()->objectName() : QString("layout"));
        }
        // "layout" stands for the nested control layout. The filler QLabel is given no object
        // name, hence the empty string at the end.
        QCOMPARE(names, (QStringList{"OscMeasure", "ColorLump2", "OscCursor", "ColorLump2", "layout", "ColorLump2",
                                     "MouseMeasure", "ColorLump2", "PulseMeasure", "ColorLump2", "TimingMarker",
                                     "ColorLump2", "ProtoManager", "ColorLump2", "ProtoResult", ""}));
        // With a separator after each of the seven earlier items, the result list sits at index 7
        // * 2 = 14.
        QCOMPARE(box->stretch(14), 32);

        auto* grid = qobject_cast<QGridLayout*>(w.layout());
        QVERIFY(grid);
        // Returns the child's row, column, row span and column span.
        auto place = [&](QWidget* child) {
            int r, c, rs, cs;
            grid->getItemPosition(grid->indexOf(child), &r, &c, &rs, &cs);
            return QVector<int>{r, c, rs, cs};
        };
        QCOMPARE(place(top), (QVector<int>{0, 0, 1, 3}));
        QCOMPARE(place(w.mainMenu), (QVector<int>{0, 3, 1, 1}));
        QCOMPARE(place(w.vthSetting), (QVector<int>{1, 0, 1, 1}));
        QCOMPARE(place(w.timeView), (QVector<int>{1, 1, 1, 1}));
        QCOMPARE(place(w.mainView), (QVector<int>{2, 0, 1, 2}));
        QCOMPARE(place(w.statusBar), (QVector<int>{3, 0, 1, 1}));
        QCOMPARE(place(w.posiView), (QVector<int>{3, 1, 1, 1}));
        QCOMPARE(place(right), (QVector<int>{1, 2, 3, 2}));
        QCOMPARE(grid->rowStretch(2), 1);
        QCOMPARE(grid->columnStretch(1), 1);
        QCOMPARE(grid->columnStretch(0), 0);
    }

    void startAndCloseWritesConfiguration()
    {
        // Removed so the checks below see only what the close writes.
        QFile::remove(Config::cfgFile);
        Config::saveGlobalParam("windowMaximized", "0");
        Config::windowPosition[0] = 40;
        Config::windowPosition[1] = 30;
        // windowPosition holds inclusive corners: right = left + width - 1. So 40..939 is 900
        // wide, as setupWindow's QRect(QPoint, QPoint) reads it.
        Config::windowPosition[2] = 40 + 900 - 1;
        Config::windowPosition[3] = 30 + 500 - 1;
        MainWindow w;
        QCOMPARE(w.geometry(), QRect(40, 30, 900, 500));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // startDone turns true once the 200 ms start timer has fired and timerEvent has run.
        QTRY_VERIFY(w.startDone());
        QVERIFY(boxes.isEmpty());   // no command-line file: the device search runs, no message

        QVERIFY(w.close());
        QVERIFY(w.isClosing());
        const QString file = readConfigFile();
        // closeEvent saves x, y, width and height, not the corners it was loaded from.
        QVERIFY(file.contains("<windowPosition>40,30,900,500</windowPosition>"));
        QVERIFY(file.contains("<windowMaximized>0</windowMaximized>"));
        QVERIFY(file.contains("<version>3.6.3</version>"));
    }

    void commandLineCaptureCannotOpen()
    {
        const QString path = tmp.filePath("cmd.cvdat");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A settings header followed by a short data part that the test expects loading to
            // reject. timerEvent then restores the earlier settings, clears dataFile and reports
            // the path.
            f.write("<settings><global><devModel>0</devModel></global></settings>\n\x01\x02");
        }
        Config::takeCommandLineFile({path});
        QCOMPARE(Config::dataFile, path);
        MainWindow w;
        w.show();
        QTRY_VERIFY(w.startDone());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QString("An error occurred"));
        QCOMPARE(boxes[0].text, "File open failed.\r\n" + path);
    }

    void dropOpensFirstFile()
    {
        MainWindow w;
        const QString a = tmp.filePath("a.cvdat"), b = tmp.filePath("b.cvdat");
        // Neither file exists. dropEvent takes only the first URL, so loading a fails and b is
        // never tried.
        sendDrop(w, {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, "File open failed.\r\n" + a);

        boxes.clear();
        sendDrop(w, {}, "just text");                              // no URLs
        // toLocalFile gives an empty path for a non-file URL, so the drop does nothing. The enter
        // is still accepted, since the data has URLs.
        sendDrop(w, {QUrl("https://example.invalid/x.cvdat")});    // not a local file
        QVERIFY(boxes.isEmpty());
    }

    void keptRectangleIgnoresFirstEvents()
    {
        MainWindow w;
        const QRect empty = w.keptRect();
        // Before any real move or resize, keptRect is not a valid rectangle.
        QVERIFY(!empty.isValid());

        // What Qt sends when a window is first shown.
        QResizeEvent firstResize(QSize(900, 500), QSize(-1, -1));
        QCoreApplication::sendEvent(&w, &firstResize);
        QMoveEvent firstMove(QPoint(40, 30), QPoint(40, 30));
        QCoreApplication::sendEvent(&w, &firstMove);
        QCOMPARE(w.keptRect(), empty);

        // The move stores the old corner 40,30. The resize then sets the far corner to 40 + 900 -
        // 1 and 30 + 500 - 1, which gives QRect(40, 30, 900, 500).
        QMoveEvent move(QPoint(0, 0), QPoint(40, 30));
        QCoreApplication::sendEvent(&w, &move);
        QResizeEvent resize(QSize(1920, 1000), QSize(900, 500));
        QCoreApplication::sendEvent(&w, &resize);
        QCOMPARE(w.keptRect(), QRect(40, 30, 900, 500));

        // The kept corner becomes the old position 50,60, and the stored width and height
        // differences carry over, so the size stays 900 x 500.
        QMoveEvent move2(QPoint(5, 6), QPoint(50, 60));
        QCoreApplication::sendEvent(&w, &move2);
        QCOMPARE(w.keptRect(), QRect(50, 60, 900, 500));
    }

    void maximizedCloseKeepsRestoredRectangle()
    {
        Config::windowPosition[0] = 60;
        Config::windowPosition[1] = 50;
        Config::windowPosition[2] = 60 + 850 - 1;
        Config::windowPosition[3] = 50 + 450 - 1;
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.showMaximized();
        QTRY_VERIFY(w.isMaximized());
        // Maximizing delivers its move and resize events later, hence QTRY. A kept size of 850 x
        // 450 shows the size from before maximizing was stored.
        QTRY_COMPARE(w.keptRect().size(), QSize(850, 450));
        QVERIFY(w.close());
        // closeEvent writes keptRect rather than the maximized geometry.
        QCOMPARE(Config::readGlobalParam("windowPosition"), QString("60,50,850,450"));
        QCOMPARE(Config::readGlobalParam("windowMaximized"), QString("1"));
    }

    // The window's close button while a name is typed: the name is kept, as
    // Return keeps it.
    void closeKeepsNameBeingTyped()
    {
        // Seeds channel 2's name, so the typed text is appended to a known value.
        Config::saveGlobalParam("chnShowName2", "Name2");
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.startDone());
        QLineEdit* edit = NameKit::typeAtNameEnd(w.mainView, 2, "ABC");
        QVERIFY(edit);
        QCOMPARE(edit->text(), QString("Name2ABC"));
        // Goes through the platform window and so reaches closeEvent. closeEvent calls
        // finishNameEdits before Config::close writes the file.
        QVERIFY(w.windowHandle()->close());   // the way the window manager's close comes
        QVERIFY(w.isClosing());
        QVERIFY(readConfigFile().contains("<chnShowName2>Name2ABC</chnShowName2>"));
        QVERIFY(edit->isHidden());
    }

    void maximizedAtStart()
    {
        // Shown maximized and closed again: the restored rectangle is the
        // one it started with, never a size made of Qt's invalid first events.
        Config::saveGlobalParam("windowMaximized", "1");
        Config::windowPosition[0] = 70;
        Config::windowPosition[1] = 80;
        Config::windowPosition[2] = 70 + 820 - 1;
        Config::windowPosition[3] = 80 + 420 - 1;
        MainWindow w;
        // setupWindow sets the maximized state in the constructor.
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Only Qt's first events arrive here, and they are ignored, so keptRect stays empty.
        // closeEvent then falls back to normalGeometry.
        const QRect normal = w.normalGeometry();   // the layout may widen it
        QCOMPARE(normal.topLeft(), QPoint(70, 80));
        QVERIFY(normal.width() >= 820 && normal.height() >= 420);
        QVERIFY(w.close());
        const QString expected = QString("%1,%2,%3,%4").arg(normal.x()).arg(normal.y()).arg(normal.width()).arg(normal.height());
        QCOMPARE(Config::readGlobalParam("windowPosition"), expected);
        QCOMPARE(Config::readGlobalParam("windowMaximized"), QString("1"));
        // Reset so the tests that follow start unmaximized.
        Config::saveGlobalParam("windowMaximized", "0");
    }

    void shiftFlag()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyPress(&w, Qt::Key_Shift);
        QVERIFY(w.shiftHeld());
        QTest::keyRelease(&w, Qt::Key_Shift);
        QVERIFY(!w.shiftHeld());
        // The callback calls devInit->init() and returns 0 every time.
        QCOMPARE(MainWindow::libusbHotplugCallback(), 0);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
