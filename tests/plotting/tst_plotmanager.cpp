/*
 * Checks how the plot manager turns channels, model edits, menu actions and stored settings into
 * Qwt plots, curves, axes and painted pixels. Test data goes through the channel manager into its
 * rings, a replot request or an immediate replot brings it to the plots, and the tests then read
 * back Qwt items, scales, scroll bars and grabbed images. Tests build their own objects and share
 * no state between them; most use the fixture below, while the snapshot tests set up a plain
 * widget and a model by hand. Since ordinary replots and layout changes wait for the event loop, a
 * check on their outcome has to process events, poll with the QTRY macros or force a frame first.
 */
#include "channelinfomodel.h"
#include "channelmanager.h"
#include "framebuffer.h"
#include "framebufferseries.h"
#include "messagelog.h"
#include "plot.h"
#include "plotmanager.h"
#include "scrollbar.h"
#include "settingnames.h"
#include "storedswitchrows.h"
#include "zoomer.h"

#include <qwt_interval.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_legenditem.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_text.h>

#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// A plot area shown offscreen at a fixed size with a channel manager's rings plotted in it, as
// the main window sets it up.
class ManagerFixture
{
public:
    // Every ring holds 100 samples, so a block of 100 values per channel replaces the whole
    // content of the rings. Several tests rely on this to get rid of earlier data.
    explicit ManagerFixture(unsigned channels = 3)
        : m_channels(channels, 100),
          m_manager(&m_area, m_channels.infoModel())
    {
        // The curves are added before the area is shown, with the channel's index as the curve's
        // index. Tests use the same number for model rows, rings and curves.
        for (unsigned i = 0; i < channels; i++)
            m_manager.addCurve(m_channels.channelName(i), m_channels.channelBuffer(i));
        // The size is set before showing, so that pixel positions read by the tests belong to one
        // settled geometry.
        m_area.resize(800, 600);
        m_area.show();
        // A window that is never exposed gives a warning and not a failure, so tests that don't
        // look at pictures can still run.
        if (!QTest::qWaitForWindowExposed(&m_area))
            qWarning("The window was not exposed: pictures will be empty");
    }

    // The search is recursive and also finds plots inside the scroll area of the multi-plot
    // layout, hidden ones included. In that layout the list is in channel order, so plots()[2]
    // belongs to the third channel.
    QList<Plot *> plots() const { return m_area.findChildren<Plot *>(); }
    QList<Plot *> visiblePlots() const
    {
        // Widgets added to a shown layout are shown from the event loop.
        QApplication::processEvents();
        // isVisibleTo() asks whether a plot would show if the area did, so the answer depends on
        // the plot being hidden within the area and not on the state of the window.
        QList<Plot *> visible;
        for (Plot *plot : plots())
            if (plot->isVisibleTo(&m_area))
                visible.append(plot);
        return visible;
    }
    QwtPlotCurve *curve(Plot *plot, int i) const
    {
        // The list is filtered by the curve type, which makes the static cast valid. value() gives
        // a null pointer for an index past the end where operator[] would assert.
        return static_cast<QwtPlotCurve *>(plot->itemList(QwtPlotItem::Rtti_PlotCurve).value(i));
    }
    // The index is a position in the manager's menu, named by the enum below.
    QAction *action(int i) { return m_manager.menuActions()[i]; }

    // The order of these members matters: the manager is built from the area and the channels'
    // model, so both come first. Destruction runs backwards, so the manager goes while the rings,
    // the model and the parent widget still exist.
    QWidget m_area;
    ChannelManager m_channels;
    PlotManager m_manager;
};

// Positions of the actions in menuActions(). The values must follow the order of that list; the
// rows of actions_data() check each position against its text.
enum { Grid, MinorGrid, Unzoom, Dark, Legend, Multi };

// Qt Test runs the private slots as tests in the order of declaration. A slot ending in _data runs
// before the test of the same name and fills the table whose rows that test is repeated for.
class TestPlotManager : public QObject
{
    Q_OBJECT

private slots:
    void actions_data();
    void actions();
    void freshManager();
    void gridEnablesMinorGrid();
    void multiPlotLayout();
    void hiddenChannelHasNoPlot();
    void multiPlotsLineUpTheirSamples();
    void shownAgainKeepsLegendPlace();
    void removeMoreCurvesThanThereAre();
    void followsTheModel();
    void rowWithoutCurveIsIgnored();
    void fewerChannelsNeverReadDeletedRings();
    void channelsComingAndGoingBetweenFrames();
    void wideSnapshotCostPerCurve();
    void curveDrawnInChannelColour();
    void extremeValuesKeepTheAxis_data();
    void extremeValuesKeepTheAxis();
    void unzoomAllPlots();
    void fewerSamplesWhileZoomed_data();
    void fewerSamplesWhileZoomed();
    void zoomedPlotLinesUp_data();
    void zoomedPlotLinesUp();
    void zoomedPlotsLetGoInTurn();
    void replotRequestsCoalesce();
    void framesArePaced();
    void userActionsShowAtOnce();
    void settingsRoundTrip();
    void settingsMissingGroup();
    void settingsGridOffMinorGridOn();
    void settingsNotSwitchesKeepActions_data();
    void settingsNotSwitchesKeepActions();
    void snapshotCurves();
};

// Each row is the state of one action in a new manager. An empty shortcut stands for none, and the
// minor grid starts disabled because the grid itself starts off.
void TestPlotManager::actions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("grid") << int(Grid) << "&Grid"
                          << "Show Grid"
                          << "G" << true << false << true;
    // The one action that starts disabled: it becomes available when the grid is switched on, as
    // gridEnablesMinorGrid() checks.
    QTest::newRow("minor grid") << int(MinorGrid) << "&Minor Grid"
                                << "Show Minor Grid"
                                << "M" << true << false << false;
    QTest::newRow("unzoom") << int(Unzoom) << "&Unzoom"
                            << "Unzoom the Plot"
                            << "" << false << false << true;
    QTest::newRow("dark") << int(Dark) << "&Dark Background"
                          << "Enable Dark Plot Background"
                          << "" << true << false << true;
    QTest::newRow("legend") << int(Legend) << "&Legend"
                            << "Display the Legend on Plot"
                            << "" << true << true << true;
    QTest::newRow("multi") << int(Multi) << "Multi &Plot"
                           << "Display All Channels Separately"
                           << "" << true << false << true;
}

void TestPlotManager::actions()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QString, shortcut);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    // A new fixture for each row, so no action has been touched before its state is read.
    ManagerFixture f;
    QCOMPARE(f.m_manager.menuActions().size(), 6);
    QAction *action = f.action(index);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->toolTip(), toolTip);
    // An empty string makes an empty key sequence, which equals the shortcut of an action that has
    // none.
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
    QCOMPARE(action->isEnabled(), enabled);
}

// Pins down the starting state that other tests build on: one plot for all three channels, a
// visible legend, a white background and an auto-scaled y axis.
void TestPlotManager::freshManager()
{
    ManagerFixture f;
    QCOMPARE(f.plots().size(), 1);
    QCOMPARE(f.m_manager.numOfCurves(), 3u);
    Plot *plot = f.plots()[0];
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 3);
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotLegend).size(), 1);
    QVERIFY(plot->itemList(QwtPlotItem::Rtti_PlotLegend)[0]->isVisible());
    QVERIFY(!plot->itemList(QwtPlotItem::Rtti_PlotTextLabel)[0]->isVisible());
    QCOMPARE(plot->canvasBackground().color(), QColor(Qt::white));
    QVERIFY(plot->axisAutoScale(QwtPlot::yLeft));
    QCOMPARE(f.curve(plot, 1)->pen().color(), QColor("#7e2dd2"));
    // A pen of width 0 is cosmetic in Qt: it draws one pixel wide whatever the transformation.
    QCOMPARE(f.curve(plot, 1)->pen().width(), 0);
}

void TestPlotManager::gridEnablesMinorGrid()
{
    ManagerFixture f;
    // The grid has to come first, because trigger() does nothing on a disabled action.
    f.action(Grid)->trigger();
    QVERIFY(f.action(MinorGrid)->isEnabled());
    f.action(MinorGrid)->trigger();
    QVERIFY(f.action(MinorGrid)->isChecked());
    f.action(Grid)->trigger();
    QVERIFY(!f.action(MinorGrid)->isEnabled());
    // Switching the grid off disables the minor grid but keeps its check mark, so the choice is
    // back when the grid is switched on again.
    QVERIFY(f.action(MinorGrid)->isChecked());
}

void TestPlotManager::multiPlotLayout()
{
    ManagerFixture f;
    Plot *single = f.plots()[0];
    // Zooms the single plot to x 10..30 and y 0..1 before the switch, so that the check of the
    // zoom index below can tell whether a zoom is carried over to the separate plots.
    single->canvas()->findChild<Zoomer *>()->zoom(QRectF(10, 0, 20, 1));

    f.action(Multi)->trigger();
    // The list is fetched again after each switch of the layout, since the set of plots changes
    // with it.
    const QList<Plot *> plots = f.plots();
    QCOMPARE(plots.size(), 3);
    QVERIFY(f.m_area.findChild<QScrollArea *>());
    for (int i = 0; i < 3; i++) {
        QCOMPARE(plots[i]->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 1);
        QCOMPARE(f.curve(plots[i], 0)->title().text(), f.m_channels.channelName(i));
        QCOMPARE(plots[i]->itemList(QwtPlotItem::Rtti_PlotLegend).size(), 1);
        // Index 0 is the base of the zoom stack, so each separate plot starts unzoomed.
        QCOMPARE(plots[i]->canvas()->findChild<Zoomer *>()->zoomRectIndex(), 0u);
    }
    QCOMPARE(f.visiblePlots().size(), 3);

    f.action(Multi)->trigger();
    QCOMPARE(f.plots().size(), 1);
    QVERIFY(!f.m_area.findChild<QScrollArea *>());
    QCOMPARE(f.plots()[0]->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 3);
}

void TestPlotManager::hiddenChannelHasNoPlot()
{
    ManagerFixture f;
    ChannelInfoModel *model = f.m_channels.infoModel();
    // Column 1 of a model row carries the check box for the channel's visibility. This channel is
    // hidden before the switch to separate plots, the one further down after it; both ways must
    // leave its plot out.
    model->setData(model->index(1, 1), Qt::Unchecked, Qt::CheckStateRole);
    f.action(Multi)->trigger();
    QCOMPARE(f.visiblePlots().size(), 2);

    model->setData(model->index(1, 1), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(f.visiblePlots().size(), 3);
    model->setData(model->index(2, 1), Qt::Unchecked, Qt::CheckStateRole);
    QCOMPARE(f.visiblePlots().size(), 2);
    // The plot of a hidden channel still exists at its index and is just not shown, so the indices
    // of the other plots don't move.
    QVERIFY(!f.plots()[2]->isVisibleTo(&f.m_area));
}

void TestPlotManager::multiPlotsLineUpTheirSamples()
{
    ManagerFixture f(3);
    f.action(Multi)->trigger();
    // Where sample 50 lies on the plot area, plot by plot.
    const auto positions = [&f]() {
        // The canvases start at different x positions when their y labels differ in width, so a
        // position within a canvas says nothing about the others. Mapping to the common area makes
        // them comparable.
        QList<int> xs;
        for (Plot *plot : f.visiblePlots()) {
            const int x = qRound(plot->transform(QwtPlot::xBottom, 50));
            xs.append(plot->canvas()->mapTo(&f.m_area, QPoint(x, 0)).x());
        }
        return xs;
    };
    // Every plot is compared with the first one. With no visible plot the result is true, so
    // callers also check positions or counts.
    const auto linedUp = [&positions]() {
        const QList<int> xs = positions();
        return std::all_of(xs.begin(), xs.end(), [&xs](int x) { return x == xs[0]; });
    };
    // Builds one block with the channels one after another, 100 samples each, so the number of
    // scales must equal the number of channels. With { 15000, 1, 0.01 } the values 0 to 99 swing
    // by 15000 and go to the first channel, 100 to 199 to the second.
    const auto addBlock = [&f](QVector<double> scales) {
        QVector<double> block;
        for (double scale : scales)
            for (int i = 0; i < 100; i++)
                block.append(scale * std::sin(i / 10.0));
        f.m_channels.addData(block.data(), block.size());
        f.m_manager.replot();
    };

    // The widest labels move from plot to plot; the others follow each time.
    addBlock({ 15000, 1, 0.01 });
    // The plots line up over some passes of the event loop, so the check polls and doesn't look
    // just once.
    QTRY_VERIFY(linedUp());
    // Sample 50's position while the labels for 15000 set the width. It is the mark that the next
    // two steps are compared with.
    const int wide = positions()[0];
    // Labels for 200000 are wider than those for 15000, so all canvases must begin further right
    // and sample 50 moves right with them. The first channel now gets small values, so the widest
    // labels have moved to the second plot.
    addBlock({ 1, 2e5, 1 });
    QTRY_VERIFY(positions()[0] > wide);
    QTRY_VERIFY(linedUp());

    // A hidden channel's labels take no room.
    ChannelInfoModel *model = f.m_channels.infoModel();
    model->setData(model->index(1, 1), Qt::Unchecked, Qt::CheckStateRole);
    // What is left are two plots of scale 1, as the second block replaced the 15000 in the first
    // ring. Their labels are narrower than at the time of the mark, so the position must drop
    // below it.
    QTRY_VERIFY(positions()[0] < wide);
    QCOMPARE(positions().size(), 2);
    QVERIFY(linedUp());
}

void TestPlotManager::shownAgainKeepsLegendPlace()
{
    ManagerFixture f(3);
    Plot *plot = f.plots()[0];
    auto *legend =
            static_cast<QwtPlotLegendItem *>(plot->itemList(QwtPlotItem::Rtti_PlotLegend)[0]);
    ChannelInfoModel *model = f.m_channels.infoModel();
    // Channels 0 and 1 are hidden and shown while 2 stays. If entries shown again were put at the
    // end, the legend would read 2, 0, 1 and the comparison below would fail.
    for (int channel : { 0, 1 }) {
        model->setData(model->index(channel, 1), Qt::Unchecked, Qt::CheckStateRole);
        model->setData(model->index(channel, 1), Qt::Checked, Qt::CheckStateRole);
    }
    QApplication::processEvents();
    // The legend item lays out its entries when it is drawn, so the picture is taken to have
    // current geometries and is then dropped.
    plot->grab();

    // Entries are laid out row by row, left to right, in the order of the channels.
    QList<QPair<int, int>> places;
    for (int i = 0; i < 3; i++) {
        const QList<QRect> entries = legend->legendGeometries(f.curve(plot, i));
        QCOMPARE(entries.size(), 1);
        places.append(qMakePair(entries[0].top(), entries[0].left()));
    }
    QVERIFY2(places[0] < places[1] && places[1] < places[2],
            qPrintable(QStringLiteral("%1,%2 %3,%4 %5,%6")
                               .arg(places[0].first)
                               .arg(places[0].second)
                               .arg(places[1].first)
                               .arg(places[1].second)
                               .arg(places[2].first)
                               .arg(places[2].second)));
}

void TestPlotManager::removeMoreCurvesThanThereAre()
{
    ManagerFixture f(2);
    f.action(Multi)->trigger();
    QCOMPARE(f.plots().size(), 2);
    // Asks for five of two curves. The count is unsigned, so a plain 2 - 5 would wrap round to a
    // huge number; it must stop at zero.
    f.m_manager.removeCurves(5);
    QCOMPARE(f.m_manager.numOfCurves(), 0u);
    // The plots follow with the next frame.
    QTRY_COMPARE(f.plots().size(), 0);
    // A request with no curves left has to be accepted as well.
    f.m_manager.replot();
}

void TestPlotManager::followsTheModel()
{
    ManagerFixture f;
    ChannelInfoModel *model = f.m_channels.infoModel();
    Plot *plot = f.plots()[0];
    // The same curve pointer is checked all the way through: edits and the reset must change the
    // existing curve, at once and without a pass of the event loop.
    QwtPlotCurve *curve = f.curve(plot, 0);

    model->setData(model->index(0, 0), QStringLiteral("Voltage"), Qt::EditRole);
    model->setData(model->index(0, 0), QColor(Qt::green), Qt::ForegroundRole);
    model->setData(model->index(0, 1), Qt::Unchecked, Qt::CheckStateRole);
    QCOMPARE(curve->title().text(), QStringLiteral("Voltage"));
    QCOMPARE(curve->pen().color(), QColor(Qt::green));
    QVERIFY(!curve->isVisible());
    // A hidden curve gives up its legend attribute too, otherwise its entry would stay in the
    // legend.
    QVERIFY(!curve->testItemAttribute(QwtPlotItem::Legend));

    // One call takes back the name, the colour and the visibility changed above.
    model->resetInfos();
    QCOMPARE(curve->title().text(), QStringLiteral("Channel 1"));
    QCOMPARE(curve->pen().color(), QColor("#ff0056"));
    QVERIFY(curve->isVisible());
    QVERIFY(curve->testItemAttribute(QwtPlotItem::Legend));
}

void TestPlotManager::rowWithoutCurveIsIgnored()
{
    ManagerFixture f(1);
    // The model grows before the owner adds the curve.
    ChannelInfoModel *model = f.m_channels.infoModel();
    // The model now has three rows and the manager one curve. The edit of row 2 and the reset of
    // all names both report rows with no curve to update, and the manager has to pass over them.
    model->setNumOfChannels(3);
    model->setData(model->index(2, 0), QStringLiteral("Late"), Qt::EditRole);
    model->resetNames();
    QCOMPARE(f.m_manager.numOfCurves(), 1u);
}

void TestPlotManager::fewerChannelsNeverReadDeletedRings()
{
    ManagerFixture f(3);
    f.action(Multi)->trigger();
    // Draws the curves once with their rings in place, so that they have been in use before the
    // channels go.
    f.m_manager.replot();
    QApplication::processEvents();

    // As the main window does, but draw every plot before the curves go: any curve still
    // reading a deleted ring would be caught by the address sanitizer.
    int drawn = 0;
    connect(&f.m_channels, &ChannelManager::numOfChannelsChanged, &f.m_area, [&](unsigned number) {
        for (Plot *plot : f.plots()) {
            plot->replot();
            plot->grab();
            drawn++;
        }
        // Before removeCurves() is called, the curve of a deleted channel must already count no
        // samples; this is what keeps the drawing above from reading its ring. A failing QCOMPARE
        // here leaves just the lambda, not the test.
        QCOMPARE(f.curve(f.plots()[2], 0)->dataSize(), size_t(0));
        // The signal carries the new number of channels, here 1, so 3 - 1 = 2 curves are removed
        // from the end.
        f.m_manager.removeCurves(f.m_manager.numOfCurves() - number);
        f.m_manager.replot();
    });
    f.m_channels.setNumOfChannels(1);
    // Three plots drawn once each: the signal came once, and before setNumOfChannels() returned.
    QCOMPARE(drawn, 3);
    QCOMPARE(f.m_manager.numOfCurves(), 1u);
    QTRY_COMPARE(f.plots().size(), 1);
    QApplication::processEvents();
    f.m_area.grab();
}

// A device whose lines change their field count changes the channels with every line: the curves
// are brought up to date on the plot once per frame, and removed ones are added again.
void TestPlotManager::channelsComingAndGoingBetweenFrames()
{
    ManagerFixture f(8);
    Plot *plot = f.plots()[0];
    // The curve items are remembered by pointer, to check after all the changes that the plot
    // still holds the very same items in the same order.
    const QwtPlotItemList before = plot->itemList(QwtPlotItem::Rtti_PlotCurve);
    QCOMPARE(before.size(), 8);
    // Qwt emits itemAttached for attaching and for detaching, so this spy sees curves go as well
    // as come.
    QSignalSpy attached(plot, &QwtPlot::itemAttached);
    QSignalSpy legend(plot, &QwtPlot::legendDataChanged);
    // Each pass stands for two lines from the device, one with a single field and one with eight.
    // Channel 0 stays throughout; the other seven are removed and added again with new rings.
    for (int line = 0; line < 50; line++) {
        f.m_channels.setNumOfChannels(1);
        f.m_manager.removeCurves(7);
        f.m_channels.setNumOfChannels(8);
        for (unsigned i = 1; i < 8; i++)
            f.m_manager.addCurve(f.m_channels.channelName(i), f.m_channels.channelBuffer(i));
    }
    // 350 curves were removed and as many added, and none of it has reached the plot or its legend
    // yet.
    QCOMPARE(attached.count(), 0);
    QCOMPARE(legend.count(), 0);

    // Brings the plot up to date within the call, so the items can be checked without waiting for
    // a frame.
    f.m_manager.replotNow();
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotCurve), before);
    for (unsigned i = 0; i < 8; i++) {
        auto *curve = static_cast<QwtPlotCurve *>(before[i]);
        QCOMPARE(curve->title().text(), f.m_channels.channelName(i));
        // The items were kept but the rings were replaced 50 times, so each curve has to read the
        // ring its channel has now.
        auto *series = dynamic_cast<FrameBufferSeries *>(curve->data());
        QVERIFY(series);
        QCOMPARE(series->frameBuffer(), f.m_channels.channelBuffer(i));
    }

    // Fewer channels at the frame: the plot and its legend have only those.
    f.m_channels.setNumOfChannels(3);
    f.m_manager.removeCurves(5);
    f.m_manager.replotNow();
    // The first three items survive and the other five have left the plot. The legend must agree:
    // the third curve still has its one entry, the fourth has none.
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotCurve), before.mid(0, 3));
    auto *legendItem =
            static_cast<QwtPlotLegendItem *>(plot->itemList(QwtPlotItem::Rtti_PlotLegend)[0]);
    QCOMPARE(legendItem->legendGeometries(before[2]).size(), 1);
    QCOMPARE(legendItem->legendGeometries(before[3]).size(), 0);
}

// A snapshot of 2 samples and many channels shows symbols on every curve: opening and closing
// its plot updates each curve's legend entry a few times, not once per other curve.
void TestPlotManager::wideSnapshotCostPerCurve()
{
    // Large enough to tell the two kinds of cost apart: a few updates per curve stay within 3 *
    // 300 = 900, while one update per pair of curves would be around 300 * 300 = 90000.
    const int count = 300;
    ChannelInfoModel model(count);
    QWidget area;
    // Held by pointer so that the manager can be destroyed within the test, with the legend
    // updates of its closing still counted.
    auto manager = std::make_unique<PlotManager>(&area, &model);
    Plot *plot = area.findChild<Plot *>();
    // Set up before the first curve is added, so the count covers opening, removing and closing.
    QSignalSpy legend(plot, &QwtPlot::legendDataChanged);
    // As a snapshot window does: the curves first, then the window is shown.
    for (int i = 0; i < count; i++)
        manager->addCurve(model.name(i), QVector<QPointF>{ { 0, double(i) }, { 1, 0 } });
    area.resize(800, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    manager->replotNow();
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), count);
    // Makes sure that the symbols are really on; without them the test would not measure the case
    // it is meant for.
    QVERIFY(static_cast<QwtPlotCurve *>(plot->itemList(QwtPlotItem::Rtti_PlotCurve)[0])->symbol());

    // Removing half of the curves is part of the cost being counted.
    manager->removeCurves(count / 2);
    manager->replotNow();
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), count / 2);
    // Closes the plot before the count is read.
    manager.reset();
    QVERIFY2(legend.count() <= 3 * count, qPrintable(QString::number(legend.count())));
}

void TestPlotManager::curveDrawnInChannelColour()
{
    ManagerFixture f(1);
    // With the axis fixed to 0..1, the constant value 0.5 is a horizontal line halfway up the
    // canvas, which tells the helper below in which row to look.
    f.m_manager.setAxis(false, 0, 1);
    QVector<double> half(100, 0.5);
    f.m_channels.addData(half.data(), half.size());
    f.m_manager.replot();
    QApplication::processEvents();

    const auto rowHasColour = [&f](QColor colour) {
        // Replots wait for the next pass of the event loop.
        QApplication::processEvents();
        QWidget *canvas = f.plots()[0]->canvas();
        const QImage image = canvas->grab().toImage();
        // Rows next to the middle one are searched too, as rounding can put the line one pixel
        // above or below it.
        const int y = image.height() / 2;
        for (int x = 0; x < image.width(); x++)
            for (int dy = -1; dy <= 1; dy++)
                if (QColor(image.pixel(x, y + dy)) == colour)
                    return true;
        return false;
    };
    QVERIFY(rowHasColour(QColor("#ff0056")));
    ChannelInfoModel *model = f.m_channels.infoModel();
    model->setData(model->index(0, 1), Qt::Unchecked, Qt::CheckStateRole);
    // Hiding the channel must take its colour out of the same rows. The check above proves that
    // the search can find it.
    QVERIFY(!rowHasColour(QColor("#ff0056")));
}

// The rows cover both extremes together and each one alone. The value of high goes to the first
// channel and that of low to the second.
void TestPlotManager::extremeValuesKeepTheAxis_data()
{
    // One sample of the first channel and one of the second, among values of -10..10 (0: none).
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("low");
    // Whether the axis can hold every sample within the largest double of both its ends, so that
    // each maps to a pixel and the lines to it and back from it both show.
    QTest::addColumn<bool>("bothLines");
    // The lower end is the negated maximum, because numeric_limits<double>::min() is the smallest
    // positive normal value and not the most negative one.
    const double largest = std::numeric_limits<double>::max();
    // Both values are finite but their distance isn't: 2e308 is beyond the largest double of about
    // 1.8e308, so a plain upper minus lower gives infinity.
    QTest::newRow("1e308 and -1e308") << 1e308 << -1e308 << true;
    QTest::newRow("largest doubles") << largest << -largest << false;
    QTest::newRow("1e308 alone") << 1e308 << 0.0 << true;
    QTest::newRow("-1e308 alone") << 0.0 << -1e308 << true;
    QTest::newRow("largest alone") << largest << 0.0 << true;
}

// Samples at the ends of the double range leave the auto-scaled axis labelled and each curve
// drawn towards its own sample, frame after frame, with nothing logged.
void TestPlotManager::extremeValuesKeepTheAxis()
{
    QFETCH(double, high);
    QFETCH(double, low);
    QFETCH(bool, bothLines);
    ManagerFixture f(2);
    // The legend shows the curves' colours too.
    f.action(Legend)->trigger();
    // Sample 50 of each channel carries its extreme and the others follow a sine between -10 and
    // 10. With an extreme of 0 the sine runs on through sample 50.
    QVector<double> block;
    for (double extreme : { high, low })
        for (int i = 0; i < 100; i++)
            block.append(i == 50 && extreme != 0 ? extreme : 10 * std::sin(i / 10.0));
    Plot *plot = f.plots()[0];
    // Keeps the picture of the last frame, which the pixel checks below examine.
    QImage image;
    MessageLog log;
    // Each pass refills the rings with the same samples, so the axis has no reason to change. Five
    // frames bring out an error that builds up from one frame's axis to the next.
    for (int frame = 0; frame < 5; frame++) {
        f.m_channels.addData(block.data(), block.size());
        f.m_manager.replotNow();
        image = plot->canvas()->grab().toImage();
    }
    QVERIFY2(log.warnings().isEmpty(), qPrintable(log.warnings().join(QChar('\n'))));

    const QwtScaleDiv &division = plot->axisScaleDiv(QwtPlot::yLeft);
    // Zero must be on the axis in every row of the table, since the ordinary values lie around it.
    const double lower = division.lowerBound(), upper = division.upperBound();
    const QString range = QStringLiteral("%1..%2").arg(lower).arg(upper);
    QVERIFY2(std::isfinite(lower) && std::isfinite(upper) && lower <= 0 && upper >= 0,
            qPrintable(range));
    // An extreme that fits on the axis with the other values is on it.
    if (low == 0)
        QVERIFY2(upper >= high, qPrintable(range));
    if (high == 0)
        QVERIFY2(lower <= low, qPrintable(range));
    // An axis without at least two labelled ticks can't be read, however correct its ends are.
    const QList<double> ticks = division.ticks(QwtScaleDiv::MajorTick);
    QVERIFY2(ticks.size() >= 2, qPrintable(range));
    for (double tick : ticks)
        QVERIFY(!plot->axisScaleDraw(QwtPlot::yLeft)->label(tick).text().isEmpty());

    // Each curve runs along the row of zero, where its ordinary values lie, and reaches out
    // from there to the end of the axis on the side of its extreme, with a line up to it and
    // one back.
    const QwtScaleMap map = plot->canvasMap(QwtPlot::yLeft);
    // The scale map works in logical pixels and the grabbed image in device pixels, so positions
    // are multiplied by the ratio before they are compared with rows of the image.
    const int ratio = image.devicePixelRatio();
    const int zero = qRound(map.transform(0) * ratio);
    // Rows count downwards, so the upper end of the axis, p2, has the smaller row number and p1
    // the larger.
    const int top = qRound(map.p2() * ratio), bottom = qRound(map.p1() * ratio);
    // Tolerance of three logical pixels for rounding and the thickness of lines.
    const int near = 3 * ratio;
    struct Extent
    {
        int top, bottom;
        // Counts the separate stretches of the colour in one row. A stretch is counted at its
        // first pixel, where the left neighbour has another colour or there is none: colour at x =
        // 40, 41 and 47 makes 2.
        int runs(const QImage &image, int y, QColor colour) const
        {
            int count = 0;
            for (int x = 0; x < image.width(); x++)
                count += QColor(image.pixel(x, y)) == colour
                        && (x == 0 || QColor(image.pixel(x - 1, y)) != colour);
            return count;
        }
    };
    const auto extentOf = [&image](QColor colour) {
        // Starts as an empty extent with top below bottom. If the colour is nowhere in the image
        // it stays like that and the checks against the row of zero fail.
        Extent extent = { image.height(), -1 };
        for (int y = 0; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++)
                if (QColor(image.pixel(x, y)) == colour) {
                    extent.top = qMin(extent.top, y);
                    extent.bottom = qMax(extent.bottom, y);
                }
        return extent;
    };
    const QColor firstColour = f.m_channels.infoModel()->color(0);
    const QColor secondColour = f.m_channels.infoModel()->color(1);
    const Extent first = extentOf(firstColour);
    const Extent second = extentOf(secondColour);
    // The first channel reaches upwards at most, so its lowest pixel lies on the row of zero. Next
    // to an extreme near 1e308, ordinary values of up to 10 take up far less than a pixel.
    QVERIFY2(qAbs(first.bottom - zero) <= near, qPrintable(QString::number(first.bottom)));
    QVERIFY2(qAbs(second.top - zero) <= near, qPrintable(QString::number(second.top)));
    // The row halfway between the top and zero is crossed once on the way up to the extreme and
    // once on the way back, hence two stretches. Without an extreme the curve has to stay near
    // zero.
    if (high > 0) {
        QVERIFY2(first.top <= top + near, qPrintable(QString::number(first.top)));
        if (bothLines)
            QCOMPARE(first.runs(image, (top + zero) / 2, firstColour), 2);
    } else {
        QVERIFY2(first.top >= zero - near, qPrintable(QString::number(first.top)));
    }
    // The same for the second channel, turned upside down: its extreme pulls the curve to the
    // bottom of the axis.
    if (low < 0) {
        QVERIFY2(second.bottom >= bottom - near, qPrintable(QString::number(second.bottom)));
        if (bothLines)
            QCOMPARE(second.runs(image, (zero + bottom) / 2, secondColour), 2);
    } else {
        QVERIFY2(second.bottom <= zero + near, qPrintable(QString::number(second.bottom)));
    }
}

// Counts the paints of the plots' canvases.
class CanvasPaints : public QObject
{
public:
    explicit CanvasPaints(const QList<Plot *> &plots)
    {
        // The filter goes on the canvas and not on the plot, so repaints of axes and labels aren't
        // counted.
        for (Plot *plot : plots)
            plot->canvas()->installEventFilter(this);
    }
    // Total over all watched canvases; tests set it back to 0 to count from a chosen moment.
    int m_count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a paint and 0 for other events. Returning false lets the event
        // go on to the canvas, which still has to paint itself.
        m_count += event->type() == QEvent::Paint;
        return false;
    }
};

// Waits until no replot is due any more, so that the next request starts after a quiet spell.
static void settle()
{
    // 100 ms is about six frame intervals of 1/60 s, enough for a pending frame to come due and be
    // painted.
    QTest::qWait(100);
    QApplication::processEvents();
}

void TestPlotManager::replotRequestsCoalesce()
{
    ManagerFixture f(2);
    f.action(Multi)->trigger();
    // Paints from showing the window and from the switch of layout must be over before counting
    // starts.
    settle();
    CanvasPaints paints(f.plots());
    // The upper end of the axis before the burst, compared below to show that a request by itself
    // computes nothing.
    const double before = f.plots()[0]->axisScaleDiv(QwtPlot::yLeft).upperBound();

    // One sample for each of the two channels. The first channel rises from 1000 to 1999 over the
    // burst, so the last request can be told from the others by the axis.
    double block[2] = { 0, 0 };
    for (int i = 0; i < 1000; i++) {
        block[0] = 1000 + i;
        f.m_channels.addData(block, 2);
        f.m_manager.replot();
    }
    // Nothing recomputed yet: the requests wait for the event loop.
    QCOMPARE(f.plots()[0]->axisScaleDiv(QwtPlot::yLeft).upperBound(), before);

    // A lone burst after a quiet spell is shown in the next pass, each plot painted once.
    QApplication::processEvents();
    // A thousand requests became one frame: two plots, one paint each.
    QCOMPARE(paints.m_count, 2);
    for (Plot *plot : f.plots()) {
        // An extra replot must not move the axis, which proves that the painted frame already took
        // in all the data of the burst.
        const double shown = plot->axisScaleDiv(QwtPlot::yLeft).upperBound();
        plot->replot();
        QCOMPARE(shown, plot->axisScaleDiv(QwtPlot::yLeft).upperBound());
    }
    // 1999 is the last value of the first channel, 1000 + 999.
    QVERIFY(f.plots()[0]->axisScaleDiv(QwtPlot::yLeft).upperBound() >= 1999);

    // A request right after a frame waits for the frame interval, then it is served.
    f.m_manager.replotNow();
    // Lets the paints of this frame happen before the count is set to 0, so that they aren't taken
    // for those of the next request.
    QApplication::processEvents();
    paints.m_count = 0;
    block[0] = 5000;
    f.m_channels.addData(block, 2);
    f.m_manager.replot();
    QApplication::processEvents();
    // Polls because the frame may not be due yet. Both plots are again painted once, and the axis
    // below must reach the new 5000.
    QTRY_COMPARE(paints.m_count, 2);
    QVERIFY(f.plots()[0]->axisScaleDiv(QwtPlot::yLeft).upperBound() >= 5000);
}

void TestPlotManager::framesArePaced()
{
    ManagerFixture f(2);
    // Without the quiet spell, paints from showing the window would be added to those of the
    // stream.
    settle();
    CanvasPaints paints(f.plots());

    // A stream of blocks as fast as the event loop takes them.
    QElapsedTimer elapsed;
    elapsed.start();
    double block[2] = { 0, 0 };
    int blocks = 0;
    while (elapsed.elapsed() < 500) {
        // The values run through 0 to 99 over and over, so there is something new to draw all the
        // time.
        block[0] = blocks++ % 100;
        f.m_channels.addData(block, 2);
        f.m_manager.replot();
        QApplication::processEvents();
    }
    // The real duration is used, as the last pass can run past 500 ms. For 500 ms the limit is 500
    // * 60 / 1000 + 2 = 32 frames, the 2 leaving room at both ends of the spell.
    const qint64 ms = elapsed.elapsed();
    // At most one frame in each 1/60 s, however many blocks came; a busy machine paints fewer,
    // but a stream of data never stops the painting.
    QVERIFY2(paints.m_count <= ms * 60 / 1000 + 2,
            qPrintable(QStringLiteral("%1 frames in %2 ms").arg(paints.m_count).arg(ms)));
    QVERIFY2(paints.m_count >= 3, qPrintable(QStringLiteral("%1 frames").arg(paints.m_count)));
    // Shows that the stream really was much faster than the frames; otherwise the upper limit
    // would prove nothing.
    QVERIFY(blocks > paints.m_count * 10);
}

void TestPlotManager::userActionsShowAtOnce()
{
    ManagerFixture f(1);
    // On a fixed axis the new sample can't change the scale, so the paints counted come from the
    // steps of the test.
    f.m_manager.setAxis(false, 0, 1);
    settle();
    CanvasPaints paints(f.plots());
    double block[1] = { 0.5 };
    f.m_channels.addData(block, 1);
    f.m_manager.replot();
    QApplication::processEvents();
    // First frame after a quiet spell, painted at once. It starts the frame interval in which the
    // next two changes fall.
    QCOMPARE(paints.m_count, 1);

    // Within the frame interval of that frame, a user's change is painted in the next pass.
    ChannelInfoModel *model = f.m_channels.infoModel();
    model->setData(model->index(0, 0), QColor(Qt::green), Qt::ForegroundRole);
    QApplication::processEvents();
    QCOMPARE(paints.m_count, 2);
    // An explicit immediate replot isn't held back by the interval either.
    f.m_manager.replotNow();
    QApplication::processEvents();
    QCOMPARE(paints.m_count, 3);
}

void TestPlotManager::unzoomAllPlots()
{
    ManagerFixture f;
    // Every separate plot has a zoomer of its own, so each one is zoomed in, and a single action
    // must bring all of them back to index 0.
    f.action(Multi)->trigger();
    for (Plot *plot : f.plots())
        plot->canvas()->findChild<Zoomer *>()->zoom(QRectF(10, 0, 20, 1));
    f.action(Unzoom)->trigger();
    for (Plot *plot : f.plots())
        QCOMPARE(plot->canvas()->findChild<Zoomer *>()->zoomRectIndex(), 0u);
}

// Each row zooms into from..to with one number of samples and then changes to another. With 100
// samples left, 50..150 sticks out of 0..100 and is given up, while 10..60 fits and is kept. A
// range that grows keeps the view as it is.
void TestPlotManager::fewerSamplesWhileZoomed_data()
{
    QTest::addColumn<unsigned>("samples");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<unsigned>("newSamples");
    QTest::addColumn<bool>("zoomKept");
    QTest::newRow("view beyond the new end") << 1000000u << 989660.0 << 989775.0 << 100u << false;
    QTest::newRow("view across the new end") << 1000u << 50.0 << 150.0 << 100u << false;
    QTest::newRow("view within fewer samples") << 1000u << 10.0 << 60.0 << 100u << true;
    QTest::newRow("view within more samples") << 1000u << 100.0 << 200.0 << 2000u << true;
}

// After a change of the number of samples the view lies within the new range: a zoom that
// still fits stays, any other goes back to the new base.
void TestPlotManager::fewerSamplesWhileZoomed()
{
    QFETCH(unsigned, samples);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(unsigned, newSamples);
    QFETCH(bool, zoomKept);
    ManagerFixture f(1);
    // As the main window does: the rings first, then the plots.
    const auto setSamples = [&f](unsigned number) {
        f.m_channels.setNumOfSamples(number);
        f.m_manager.onNumOfSamplesChanged(number);
        f.m_manager.replotNow();
    };
    // Goes through the same steps as the change under test, so the zoom base already matches the
    // number of samples.
    setSamples(samples);
    QVector<double> sine;
    for (int i = 0; i < 100; i++)
        sine.append(std::sin(i / 10.0));
    f.m_channels.addData(sine.data(), sine.size());
    f.m_manager.replotNow();
    Plot *plot = f.plots()[0];
    auto *zoomer = plot->canvas()->findChild<Zoomer *>();
    // The zoom takes the full height of the y axis, so the view is narrowed in x alone.
    const QwtInterval y = plot->axisInterval(QwtPlot::yLeft);
    zoomer->zoom(QRectF(from, y.minValue(), to - from, y.width()));
    // Checks that the zoom was taken exactly as given, since the expectations below build on it.
    QCOMPARE(zoomer->zoomRect().left(), from);
    QCOMPARE(zoomer->horizontalScrollBar()->maxBaseValue(), double(samples));

    setSamples(newSamples);
    const QwtInterval x = plot->axisInterval(QwtPlot::xBottom);
    const QString shown = QStringLiteral("%1..%2").arg(x.minValue()).arg(x.maxValue());
    // The rule that holds in both cases: the view isn't empty and lies within 0 and the new number
    // of samples.
    QVERIFY2(x.minValue() >= 0 && x.maxValue() <= newSamples && x.width() > 0, qPrintable(shown));
    // The base follows the new number whether or not the zoom is kept, so unzooming later leads to
    // the full new range.
    QCOMPARE(zoomer->zoomBase().left(), 0.0);
    QCOMPARE(zoomer->zoomBase().width(), double(newSamples));
    ScrollBar *bar = zoomer->horizontalScrollBar();
    // A kept zoom shows the same samples as before, but its scroll bar now has to span the new
    // range.
    if (zoomKept) {
        QVERIFY(zoomer->zoomRectIndex() > 0);
        QCOMPARE(x.minValue(), from);
        QCOMPARE(x.maxValue(), to);
        QVERIFY(bar->isVisibleTo(plot->canvas()));
        QCOMPARE(bar->minBaseValue(), 0.0);
        QCOMPARE(bar->maxBaseValue(), double(newSamples));
    } else {
        QCOMPARE(zoomer->zoomRectIndex(), 0u);
        // Back at the base, the x axis scales itself again and there is nothing to scroll.
        QVERIFY(plot->axisAutoScale(QwtPlot::xBottom));
        QCOMPARE(x.maxValue(), double(newSamples));
        QVERIFY(!bar->isVisibleTo(plot->canvas()));
    }
}

using Span = QPair<int, int>;

// The pixels that the x axis of each shown plot spans on the plot area.
static QList<Span> xAxisSpans(const ManagerFixture &f)
{
    QList<Span> spans;
    for (Plot *plot : f.visiblePlots()) {
        // p1 and p2 are the ends of the axis in canvas pixels. Taking both ends notices a shift on
        // the left from the labels as well as one on the right from a scroll bar.
        const QwtScaleMap map = plot->canvasMap(QwtPlot::xBottom);
        const QPoint left = plot->canvas()->mapTo(&f.m_area, QPoint(qRound(map.p1()), 0));
        const QPoint right = plot->canvas()->mapTo(&f.m_area, QPoint(qRound(map.p2()), 0));
        spans.append(qMakePair(left.x(), right.x()));
    }
    return spans;
}

static bool xAxesLinedUp(const ManagerFixture &f)
{
    // True for an empty list too, so callers should have plots showing.
    const QList<Span> spans = xAxisSpans(f);
    return std::all_of(
            spans.begin(), spans.end(), [&spans](Span span) { return span == spans[0]; });
}

// Wide, middling and narrow labels on the left axes of three channels.
static void addThreeScales(ManagerFixture &f)
{
    // Needs a fixture with three channels: 300 values, 100 for each in turn. The different label
    // widths make the plots line up by adjusting and not by chance.
    QVector<double> block;
    for (double scale : { 15000.0, 1.0, 0.01 })
        for (int i = 0; i < 100; i++)
            block.append(scale * std::sin(i / 10.0));
    f.m_channels.addData(block.data(), block.size());
    // The curves and axes as the next frame shows them.
    f.m_manager.replotNow();
}

// Zooms into the middle half of the plot's y range, so that the vertical scroll bar shows, and
// into the given part of its x range (all of it by default).
static Zoomer *zoomIn(Plot *plot, QwtInterval x = QwtInterval())
{
    // A default-constructed interval is invalid, which stands for the whole x range here.
    if (!x.isValid())
        x = plot->axisInterval(QwtPlot::xBottom);
    const QwtInterval y = plot->axisInterval(QwtPlot::yLeft);
    auto *zoomer = plot->canvas()->findChild<Zoomer *>();
    // Starts a quarter of the way up and takes half of the height: a y axis of -20000..20000 is
    // zoomed to -10000..10000.
    zoomer->zoom(QRectF(x.minValue(), y.minValue() + y.width() / 4, x.width(), y.width() / 2));
    return zoomer;
}

// Equal values for xFrom and xTo mean that x isn't narrowed, so in the first row the vertical bar
// appears alone.
void TestPlotManager::zoomedPlotLinesUp_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<double>("xFrom");
    QTest::addColumn<double>("xTo");
    QTest::newRow("multi, y narrowed") << true << 0.0 << 0.0;
    QTest::newRow("multi, both narrowed") << true << 25.0 << 75.0;
    // Labels with many decimals at both ends reach further beyond the x axis than the bar.
    QTest::newRow("multi, x narrowed to a sliver") << true << 50.0 << 50.0001;
    QTest::newRow("single, both narrowed") << false << 25.0 << 75.0;
}

void TestPlotManager::zoomedPlotLinesUp()
{
    QFETCH(bool, multi);
    QFETCH(double, xFrom);
    QFETCH(double, xTo);
    ManagerFixture f(3);
    if (multi)
        f.action(Multi)->trigger();
    addThreeScales(f);
    QTRY_VERIFY(xAxesLinedUp(f));
    // Remembered to check at the end that zooming out gives back exactly the original spans.
    const QList<Span> atBase = xAxisSpans(f);

    // With separate plots the middle one is zoomed, so it has neighbours above and below that must
    // follow it.
    Plot *plot = f.visiblePlots().value(multi ? 1 : 0);
    Zoomer *zoomer = zoomIn(plot, xFrom < xTo ? QwtInterval(xFrom, xTo) : QwtInterval());
    QWidget *canvas = plot->canvas();
    QVERIFY(zoomer->verticalScrollBar()->isVisibleTo(canvas));
    // The horizontal bar's pointer can be null while it isn't needed, hence the test before asking
    // for its visibility.
    QCOMPARE(zoomer->horizontalScrollBar() && zoomer->horizontalScrollBar()->isVisibleTo(canvas),
            xFrom < xTo);
    QTRY_VERIFY(xAxesLinedUp(f));

    // The legend stays whole, clear of the bars and of the corner between them.
    QApplication::processEvents();
    // Draws the legend again at the present size of the canvas, so that its geometries are
    // current.
    plot->grab();
    auto *legend =
            static_cast<QwtPlotLegendItem *>(plot->itemList(QwtPlotItem::Rtti_PlotLegend)[0]);
    // Starts as a null rectangle and grows to enclose all the entries.
    QRect legendRect;
    for (QwtPlotItem *curve : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
        for (const QRect &entry : legend->legendGeometries(curve))
            legendRect |= entry;
    QVERIFY(!legendRect.isEmpty());
    QVERIFY(canvas->contentsRect().contains(legendRect));
    // Any of these pointers can be null, depending on which way the plot is zoomed; the loop below
    // passes over those and over hidden widgets.
    const QList<QWidget *> parts = { zoomer->verticalScrollBar(), zoomer->horizontalScrollBar(),
        zoomer->cornerWidget() };
    for (QWidget *part : parts)
        if (part && part->isVisibleTo(canvas))
            QVERIFY2(!part->geometry().intersects(legendRect), part->metaObject()->className());

    // Index 0 is the base of the zoom stack. With the bars gone, the other plots must give back
    // the room they made for them.
    zoomer->zoom(0);
    QTRY_COMPARE(xAxisSpans(f), atBase);
}

void TestPlotManager::zoomedPlotsLetGoInTurn()
{
    ManagerFixture f(3);
    f.action(Multi)->trigger();
    addThreeScales(f);
    QTRY_VERIFY(xAxesLinedUp(f));
    const QList<Span> atBase = xAxisSpans(f);
    const QList<Plot *> plots = f.visiblePlots();

    // The first and the last plot are zoomed in y, so two plots need room for a vertical bar at
    // the same time.
    Zoomer *first = zoomIn(plots[0]);
    Zoomer *last = zoomIn(plots[2]);
    QTRY_VERIFY(xAxesLinedUp(f));
    const QList<Span> zoomed = xAxisSpans(f);
    // Makes sure that the bars changed the layout at all, or the later comparisons would pass
    // without proving anything.
    QVERIFY(zoomed != atBase);

    // The left axes may widen again, the room for the other plot's bar stays.
    first->zoom(0);
    QTRY_VERIFY(xAxesLinedUp(f));
    // The right end is compared, since that is the side of the vertical bar. The last plot still
    // has its bar, so unzooming the first one must not move it.
    QCOMPARE(xAxisSpans(f)[0].second, zoomed[0].second);

    // A hidden plot's scroll bar takes no room from the others.
    ChannelInfoModel *model = f.m_channels.infoModel();
    model->setData(model->index(2, 1), Qt::Unchecked, Qt::CheckStateRole);
    QTRY_COMPARE(f.visiblePlots().size(), 2);
    // With the zoomed plot hidden, no shown plot has a bar and the right margin is down to 4
    // pixels.
    for (Plot *plot : f.visiblePlots())
        QCOMPARE(plot->plotLayout()->canvasMargin(QwtPlot::yRight), 4);
    // The plot comes back still zoomed, so the others have to make room for its bar once more.
    model->setData(model->index(2, 1), Qt::Checked, Qt::CheckStateRole);
    QTRY_VERIFY(xAxesLinedUp(f));
    QCOMPARE(xAxisSpans(f)[0].second, zoomed[0].second);

    // The last bar goes, and with it the last reason for any extra room.
    last->zoom(0);
    QTRY_COMPARE(xAxisSpans(f), atBase);
}

void TestPlotManager::settingsRoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plot.ini"));
    {
        // Turns the five switches away from their defaults, so loading can't pass by doing
        // nothing. Grid is triggered before the minor grid, which is disabled until then. The
        // block ends the QSettings object, which writes the file before it is read below.
        ManagerFixture f;
        f.action(Dark)->trigger();
        f.action(Grid)->trigger();
        f.action(MinorGrid)->trigger();
        f.action(Legend)->trigger();
        f.action(Multi)->trigger();
        QSettings settings(file, QSettings::IniFormat);
        f.m_manager.saveSettings(&settings);
    }
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(SettingGroup_Plot);
    // Five switches are stored; unzoom is a plain command and has no state to keep.
    QCOMPARE(settings.childKeys().size(), 5);
    // The group is left before loading, so that the manager gets the settings at the same level as
    // when it saved them.
    settings.endGroup();

    ManagerFixture f;
    f.m_manager.loadSettings(&settings);
    for (int i : { Dark, Grid, MinorGrid, Multi })
        QVERIFY(f.action(i)->isChecked());
    QVERIFY(!f.action(Legend)->isChecked());
    QVERIFY(f.action(MinorGrid)->isEnabled());
    QCOMPARE(f.plots().size(), 3);
    // The check marks alone don't prove that the settings took effect, so the items on every plot
    // are examined too.
    for (Plot *plot : f.plots()) {
        QCOMPARE(plot->canvasBackground().color(), QColor(Qt::black));
        QVERIFY(!plot->itemList(QwtPlotItem::Rtti_PlotLegend)[0]->isVisible());
        auto *grid = static_cast<QwtPlotGrid *>(plot->itemList(QwtPlotItem::Rtti_PlotGrid)[0]);
        QVERIFY(grid->xEnabled());
        QVERIFY(grid->xMinEnabled());
    }
}

void TestPlotManager::settingsMissingGroup()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("empty.ini")), QSettings::IniFormat);
    ManagerFixture f;
    // setChecked() emits toggled() but not triggered(), unlike a click by the user.
    f.action(Dark)->setChecked(true);
    f.m_manager.loadSettings(&settings);
    // The checked state is kept and now applied.
    QVERIFY(f.action(Dark)->isChecked());
    QVERIFY(f.action(Legend)->isChecked());
    QCOMPARE(f.plots()[0]->canvasBackground().color(), QColor(Qt::black));
}

void TestPlotManager::settingsGridOffMinorGridOn()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("grid.ini")), QSettings::IniFormat);
    settings.beginGroup(SettingGroup_Plot);
    // A pair that can also arise by hand, by switching the grid off while the minor grid is
    // checked. Loading must end in the same state: checked, disabled and not drawn.
    settings.setValue(SG_Plot_Grid, false);
    settings.setValue(SG_Plot_MinorGrid, true);
    settings.endGroup();

    ManagerFixture f;
    f.m_manager.loadSettings(&settings);
    QVERIFY(f.action(MinorGrid)->isChecked());
    QVERIFY(!f.action(MinorGrid)->isEnabled());
    auto *grid = static_cast<QwtPlotGrid *>(f.plots()[0]->itemList(QwtPlotItem::Rtti_PlotGrid)[0]);
    QVERIFY(!grid->xEnabled());
    QVERIFY(!grid->yEnabled());
}

// The rows come from a shared helper, which has to provide the columns "stored" and "checked" that
// the test fetches.
void TestPlotManager::settingsNotSwitchesKeepActions_data()
{
    addNotSwitchRows();
}

// Only true, false, 1 and 0 switch an action; "grid=hello" leaves the grid off.
void TestPlotManager::settingsNotSwitchesKeepActions()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("plot.ini")), QSettings::IniFormat);
    settings.beginGroup(SettingGroup_Plot);
    // The same text goes under all five keys, so each switch has to turn it down on its own.
    for (const char *key : { SG_Plot_DarkBackground, SG_Plot_Grid, SG_Plot_MinorGrid,
                 SG_Plot_Legend, SG_Plot_MultiPlot })
        settings.setValue(key, stored);
    settings.endGroup();

    ManagerFixture f;
    // Sets all switches to the state under test before loading. setChecked() also works on the
    // minor grid while that is disabled.
    for (int i : { Dark, Grid, MinorGrid, Legend, Multi })
        f.action(i)->setChecked(checked);
    f.m_manager.loadSettings(&settings);
    for (int i : { Dark, Grid, MinorGrid, Legend, Multi })
        QCOMPARE(f.action(i)->isChecked(), checked);
    // The kept state must show on the plots too: three separate plots with a grid when checked,
    // one plot without a grid when not.
    QCOMPARE(f.plots().size(), checked ? 3 : 1);
    auto *grid = static_cast<QwtPlotGrid *>(f.plots()[0]->itemList(QwtPlotItem::Rtti_PlotGrid)[0]);
    QCOMPARE(grid->xEnabled(), checked);
}

void TestPlotManager::snapshotCurves()
{
    QWidget area;
    ChannelInfoModel model(QStringList{ QStringLiteral("a"), QStringLiteral("b") });
    PlotManager manager(&area, &model);
    // These curves are given their points directly and have no ring behind them, so no channel
    // manager is needed.
    manager.addCurve(QStringLiteral("a"), QVector<QPointF>{ { 0, 1 }, { 1, 2 } });
    manager.addCurve(QStringLiteral("b"), QVector<QPointF>{ { 0, 3 }, { 1, 4 } });
    area.resize(400, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    Plot *plot = area.findChild<Plot *>();
    QVERIFY(plot->itemList(QwtPlotItem::Rtti_PlotLegend)[0]->isVisible());
    // The largest y value is 4, in the second curve, so the auto-scaled axis has to take in both
    // curves.
    QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).upperBound() >= 4, true);
    // The index counts curves in the order they were added, so 1 is the second one.
    manager.setTitle(1, QStringLiteral("renamed"));
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotCurve)[1]->title().text(),
            QStringLiteral("renamed"));
    // Both curves share the one plot, so asking for the plot of curve 1 gives that same widget.
    QCOMPARE(manager.plotWidget(1), plot);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestPlotManager)
#include "tst_plotmanager.moc"
