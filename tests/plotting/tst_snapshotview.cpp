/*
 * Drives snapshot windows end to end, mostly through their real menus and actions, and checks the
 * widgets, signals and files that result. Each test starts from a new fixture, fills three
 * channels, triggers the manager's action to take a snapshot, then opens its window with the
 * snapshot's show action. Windows and snapshots are looked up as children of the fixture's main
 * window, so the lookups depend on parentage and creation order. Some deletions are deferred, so
 * tests flush those events by hand before checking that guarded pointers have become null.
 */
#include "channelinfomodel.h"
#include "channelmanager.h"
#include "modalanswer.h"
#include "snapshot.h"
#include "snapshotfixture.h"
#include "snapshotmanager.h"
#include "snapshotview.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (QAction *action : actions) {
        // The text keeps its '&' mnemonic, so expected lists must include it. A separator would
        // appear as an empty string and make the comparison fail.
        texts << action->text();
    }
    return texts;
}

// Gathers curves across all plots in the window, so the total is the same whether three curves
// share one plot or each has its own.
QList<QwtPlotCurve *> curvesOf(QWidget *window)
{
    QList<QwtPlotCurve *> curves;
    for (QwtPlot *plot : window->findChildren<QwtPlot *>()) {
        for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            // The cast is sound because itemList() was filtered by the plot curve's Rtti value.
            curves << static_cast<QwtPlotCurve *>(item);
        }
    }
    return curves;
}

QMenu *menuOf(SnapshotView *view, const char *name)
{
    // Searches by object name, not by visible text. A missing name gives null, which callers
    // dereference directly, so renaming an object in the window's UI breaks these tests.
    return view->findChild<QMenu *>(QLatin1String(name));
}

QAction *actionOf(SnapshotView *view, const char *name)
{
    return view->findChild<QAction *>(QLatin1String(name));
}

void processDeferredDeletes()
{
    // Objects released with deleteLater() stay alive until this event is delivered, and a test
    // function does not return to the event loop by itself. The null receiver means pending
    // deletions for all objects are handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// QtTest runs the private slots as tests, with init() and cleanup() around each one. QObject must
// stay the first base because moc requires it.
class TestSnapshotView : public QObject, protected SnapshotFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheSnapshot();
    void closingDeletesTheWindow();
    void renameAndSave();
    void cancelChangesNothing();
    void deleteFromTheWindow();
    void viewActionsActOnOneWindow();

private:
    Snapshot *threeChannels();
    SnapshotView *openView(Snapshot *snapshot);
};

void TestSnapshotView::init()
{
    createFixture(3, 100);
}

void TestSnapshotView::cleanup()
{
    destroyFixture();
    // Comes after destroyFixture() so that deletions posted during teardown also finish before the
    // next test begins.
    processDeferredDeletes();
}

// Gives each channel setting a different value to look for later: a name on the first, a colour on
// the second, and the third hidden. The settings and samples must be in place before the snapshot
// is taken. Returns the first snapshot under the window, or null if there is none.
Snapshot *TestSnapshotView::threeChannels()
{
    ChannelInfoModel *model = channels->infoModel();
    model->setData(model->index(0, 0), QStringLiteral("Volts"), Qt::EditRole);
    model->setData(model->index(1, 0), QColor(Qt::darkCyan), Qt::ForegroundRole);
    model->setData(model->index(2, 1), Qt::Unchecked, Qt::CheckStateRole);
    // Samples are laid out channel after channel, 100 each: channel 0 gets 0 to 99, channel 1 gets
    // 100 to 199, channel 2 gets 200 to 299.
    QVector<double> block(300);
    for (int i = 0; i < block.size(); i++) {
        block[i] = i;
    }
    channels->addData(block.data(), unsigned(block.size()));

    manager->takeSnapshotAction()->trigger();
    return window->findChildren<Snapshot *>().value(0);
}

SnapshotView *TestSnapshotView::openView(Snapshot *snapshot)
{
    snapshot->showAction()->trigger();
    // Returns the first view found, so it is reliable only while no other snapshot's window is
    // open. Tests with two windows search for the second one themselves.
    return window->findChild<SnapshotView *>();
}

void TestSnapshotView::showsTheSnapshot()
{
    Snapshot *snapshot = threeChannels();
    SnapshotView *view = openView(snapshot);
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QVERIFY(view->isWindow());
    QCOMPARE(view->windowTitle(), snapshot->displayName());
    // The asterisk marks a snapshot that has not been saved yet.
    QVERIFY(view->windowTitle().endsWith('*'));

    QCOMPARE(actionTexts(menuOf(view, "menuSnapshot")->actions()),
            (QStringList{ "&Rename", "&Save as CSV", "&Delete", "&Close" }));
    QCOMPARE(menuOf(view, "menuSnapshot")->actions().at(2), snapshot->deleteAction());
    QCOMPARE(actionOf(view, "actionClose")->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
    QCOMPARE(actionTexts(menuOf(view, "menuView")->actions()),
            (QStringList{ "&Grid", "&Minor Grid", "&Unzoom", "&Dark Background", "&Legend",
                    "Multi &Plot" }));

    // One curve per channel in the snapshot's names and colours, also for a hidden channel.
    const QList<QwtPlotCurve *> curves = curvesOf(view);
    QCOMPARE(curves.size(), 3);
    const QStringList titles{ "Volts", "Channel 2", "Channel 3" };
    for (int i = 0; i < 3; i++) {
        QCOMPARE(curves[i]->title().text(), titles[i]);
        QCOMPARE(curves[i]->pen().color(), snapshot->infoModel()->color(unsigned(i)));
        QVERIFY(curves[i]->isVisible());
        QCOMPARE(curves[i]->dataSize(), size_t(100));
        // The last sample identifies both channel and position: for i = 2 it is x = 99, y = 2 *
        // 100 + 99 = 299.
        QCOMPARE(curves[i]->sample(99), QPointF(99, i * 100 + 99));
    }
    QCOMPARE(curves[1]->pen().color(), QColor(Qt::darkCyan));

    // Showing it again only brings the same window to the front.
    snapshot->showAction()->trigger();
    QCOMPARE(window->findChildren<SnapshotView *>().size(), 1);
}

void TestSnapshotView::closingDeletesTheWindow()
{
    Snapshot *snapshot = threeChannels();
    QPointer<SnapshotView> view = openView(snapshot);
    // The plot manager's actions live as long as it does.
    QPointer<QAction> plotAction = menuOf(view, "menuView")->actions().value(0);
    QVERIFY(plotAction);

    QSignalSpy closed(view.data(), &SnapshotView::closed);
    actionOf(view, "actionClose")->trigger();
    QCOMPARE(closed.count(), 1);
    // Closing hides the window and emits the signal immediately, but the object survives until the
    // deferred deletion is processed.
    QVERIFY(view && !view->isVisible());
    processDeferredDeletes();
    QVERIFY(!view);
    QVERIFY(!plotAction);

    // A new window next time.
    QPointer<SnapshotView> again = openView(snapshot);
    QVERIFY(again);
    QCOMPARE(curvesOf(again).size(), 3);

    // A snapshot that goes takes its window with it at once.
    QAction *clear = manager->menu()->actions().last();
    clear->trigger();
    // No deferred events are flushed here, so this passes only if the window is destroyed
    // synchronously.
    QVERIFY(!again);
}

void TestSnapshotView::renameAndSave()
{
    Snapshot *snapshot = threeChannels();
    SnapshotView *view = openView(snapshot);

    actionOf(view, "actionRename")->trigger();
    // The rename dialog does not block: trigger() returns with it open, so the test can find it
    // among the view's children and fill it in.
    auto *dialog = view->findChild<QInputDialog *>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename Snapshot"));
    QCOMPARE(dialog->labelText(), QStringLiteral("Enter new name:"));
    QCOMPARE(dialog->textValue(), snapshot->name());
    dialog->setTextValue(QStringLiteral("Test"));
    dialog->accept();
    QCOMPARE(snapshot->name(), QStringLiteral("Test"));
    // Renaming changes the title but leaves the unsaved mark in place.
    QCOMPARE(view->windowTitle(), QStringLiteral("Test*"));
    QCOMPARE(snapshot->showAction()->text(), QStringLiteral("Test"));

    const QString fileName = dir->filePath("test.csv");
    QString title;
    // The answer is arranged before the trigger, since the file dialog has to be answered while
    // the save action is still running.
    answerFileDialog(fileName, &title);
    actionOf(view, "actionSave")->trigger();
    QCOMPARE(title, QStringLiteral("Export CSV File"));
    QVERIFY(snapshot->isSaved());
    QCOMPARE(view->windowTitle(), QStringLiteral("Test"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine(), QByteArray("Volts,Channel 2,Channel 3\n"));

    // A failed save keeps the window's title as it is.
    auto *other = new Snapshot(window, QStringLiteral("Other"), ChannelInfoModel(1));
    other->data.append(QVector<QPointF>{ { 0, 1 } });
    manager->addSnapshot(other, true);
    SnapshotView *otherView = nullptr;
    other->showAction()->trigger();
    // openView() could return the first window, which is still open, so the new one is picked out
    // by exclusion.
    for (SnapshotView *candidate : window->findChildren<SnapshotView *>()) {
        if (candidate != view) {
            otherView = candidate;
        }
    }
    QVERIFY(otherView);
    // The chosen folder is gone by the time the file is written.
    QVERIFY(QDir(dir->path()).mkdir("gone"));
    const QString gone = dir->filePath("gone");
    answerFileDialog(
            dir->filePath("gone/x.csv"), nullptr, [gone] { QDir(gone).removeRecursively(); });
    // Must precede the trigger. It also acts as a check, because QtTest fails the test if the
    // expected message never arrives.
    QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression("^File open error during snapshot save"));
    actionOf(otherView, "actionSave")->trigger();
    QVERIFY(!other->isSaved());
    QCOMPARE(otherView->windowTitle(), QStringLiteral("Other*"));
}

void TestSnapshotView::cancelChangesNothing()
{
    Snapshot *snapshot = threeChannels();
    SnapshotView *view = openView(snapshot);
    const QString name = snapshot->name();

    actionOf(view, "actionRename")->trigger();
    auto *dialog = view->findChild<QInputDialog *>();
    QVERIFY(dialog);
    dialog->setTextValue(QStringLiteral("Not this"));
    dialog->reject();
    QCOMPARE(snapshot->name(), name);
    QCOMPARE(view->windowTitle(), name + '*');

    answerModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    actionOf(view, "actionSave")->trigger();
    QVERIFY(!snapshot->isSaved());
    QCOMPARE(view->windowTitle(), name + '*');
    // The temporary directory starts out empty, so a cancelled save must not leave even an empty
    // file behind.
    QVERIFY(QDir(dir->path()).isEmpty());
}

void TestSnapshotView::deleteFromTheWindow()
{
    QPointer<Snapshot> snapshot = threeChannels();
    QPointer<SnapshotView> view = openView(snapshot);

    menuOf(view, "menuSnapshot")->actions().at(2)->trigger();
    // The menu is already down to two entries before deferred deletions run, so the deleted
    // snapshot's entry disappears immediately.
    QCOMPARE(manager->menu()->actions().size(), 2);
    processDeferredDeletes();
    QVERIFY(!snapshot);
    QVERIFY(!view);
}

void TestSnapshotView::viewActionsActOnOneWindow()
{
    Snapshot *first = threeChannels();
    manager->takeSnapshotAction()->trigger();
    // Relies on children being listed in creation order, which puts the newer snapshot at index 1.
    Snapshot *second = window->findChildren<Snapshot *>().value(1);
    QVERIFY(second && second != first);
    SnapshotView *firstView = openView(first);
    second->showAction()->trigger();
    SnapshotView *secondView = nullptr;
    for (SnapshotView *candidate : window->findChildren<SnapshotView *>()) {
        if (candidate != firstView) {
            secondView = candidate;
        }
    }
    QVERIFY(secondView);

    QAction *multi = menuOf(firstView, "menuView")->actions().last();
    QCOMPARE(multi->text(), QStringLiteral("Multi &Plot"));
    multi->trigger();
    // Splitting gives the first window one plot per channel while the second keeps its single
    // shared plot. The curve counts below stay at 3 in both, so no curve is lost or duplicated by
    // the move.
    QCOMPARE(firstView->findChildren<QwtPlot *>().size(), 3);
    QCOMPARE(secondView->findChildren<QwtPlot *>().size(), 1);
    QCOMPARE(curvesOf(firstView).size(), 3);
    QCOMPARE(curvesOf(secondView).size(), 3);
}

// Supplies main() with the application object that widgets need. The moc output is included
// afterwards because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestSnapshotView)
#include "tst_snapshotview.moc"
