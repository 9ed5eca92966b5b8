/*
 * Runs the demo signals through the real chain and looks for the result on screen. The DemoReader
 * feeds the ChannelManager, whose dataAdded signal makes the PlotManager replot curves that read
 * the channel buffers. The test runs once with the curves in a single plot and once with a plot
 * for each channel. It then searches a picture of the window for the colour of each channel.
 */
#include "channelmanager.h"
#include "datarecorder.h"
#include "demoreader.h"
#include "plot.h"
#include "plotmanager.h"

#include <QtTest>

// The demo signals drawn live, wired as the main window wires them.
class TestDemoPlot : public QObject
{
    Q_OBJECT

private slots:
    void demoSignalsPlottedLive_data();
    void demoSignalsPlottedLive();
};

void TestDemoPlot::demoSignalsPlottedLive_data()
{
    QTest::addColumn<bool>("multi");
    QTest::newRow("single plot") << false;
    QTest::newRow("multi plot") << true;
}

void TestDemoPlot::demoSignalsPlottedLive()
{
    QFETCH(bool, multi);
    const unsigned channels = 3;
    QWidget area;
    ChannelManager channelManager(1, 50);
    DataRecorder recorder;
    DemoReader demo(nullptr, &channelManager, &recorder);
    PlotManager plotManager(&area, channelManager.infoModel());

    // Set before the loop, which asks the manager for a name and a buffer for each of the three
    // channels.
    channelManager.setNumOfChannels(channels);
    demo.setNumOfChannels(channels);
    for (unsigned i = 0; i < channels; i++)
        plotManager.addCurve(channelManager.channelName(i), channelManager.channelBuffer(i));
    plotManager.onNumOfSamplesChanged(50);
    plotManager.setMulti(multi);
    connect(&channelManager, &ChannelManager::dataAdded, &plotManager, &PlotManager::replot);
    plotManager.showDemoIndicator(true);
    area.resize(900, 700);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    QSignalSpy added(&channelManager, &ChannelManager::dataAdded);
    demo.enable(true);
    // Waits for a number of additions rather than a fixed time, so a slow machine only takes
    // longer, up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(added.count() >= 15, 10000);
    demo.enable(false);
    // Lets pending events, repaints among them, be handled before the picture is taken.
    QApplication::processEvents();

    // Every channel's colour is on a canvas.
    QImage image = area.grab().toImage();
    for (unsigned i = 0; i < channels; i++) {
        const QRgb colour = channelManager.infoModel()->color(i).rgb();
        bool found = false;
        // The colour must match exactly, so a pixel blended with the background does not count;
        // one pure pixel is enough.
        for (int y = 0; y < image.height() && !found; y++)
            for (int x = 0; x < image.width() && !found; x++)
                found = image.pixel(x, y) == colour;
        QVERIFY2(found, qPrintable(channelManager.channelName(i)));
    }
    QCOMPARE(area.findChildren<Plot *>().size(), multi ? int(channels) : 1);
}

QTEST_MAIN(TestDemoPlot)
#include "tst_demoplot.moc"
