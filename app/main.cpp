#include "mainwindow.h"
#include "messagehandler.h"
#include "terminationwatcher.h"
#include "tooltipfilter.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    // Messages raised while the window is built still go to the framework's own handler.
    MainWindow window;
    setLogSink(&window);
    qInstallMessageHandler(messageHandler);

    ToolTipFilter toolTipFilter;
    app.installEventFilter(&toolTipFilter);

    // Ctrl+C in a terminal or SIGTERM at logout close the window as File > Quit does, so the
    // settings are saved and a running recording is written out and closed.
    TerminationWatcher terminationWatcher;
    QObject::connect(&terminationWatcher, &TerminationWatcher::terminationRequested, &window,
            &QWidget::close);

    qDebug() << "Devoruvuz" << VERSION_STRING;
    qDebug() << "Revision" << VERSION_REVISION;

    window.show();
    return app.exec();
}
