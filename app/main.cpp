#include "mainwindow.h"
#include "messagehandler.h"
#include "terminationwatcher.h"
#include "tooltipfilter.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char *argv[])
{
    // A closed or full standard error must neither end nor stall the program, from the start.
    protectFromStandardError();
    qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);

    // Messages raised while the window is built go to standard error only, as the framework's
    // own handler writes them.
    MainWindow window;
    setLogSink(&window);
    qInstallMessageHandler(messageHandler);

    ToolTipFilter toolTipFilter;
    app.installEventFilter(&toolTipFilter);

    // Ctrl+C in a terminal or SIGTERM at logout close the window as File > Quit does, so the
    // settings are saved and the record file is finished.
    TerminationWatcher terminationWatcher;
    QObject::connect(&terminationWatcher, &TerminationWatcher::terminationRequested, &window,
            &MainWindow::onTerminationRequested);

    qDebug() << "Devoruvuz" << VERSION_STRING;
    qDebug() << "Revision" << VERSION_REVISION;

    window.show();
    return app.exec();
}
