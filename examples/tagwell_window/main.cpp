// tagwell_window: the data control, a strip chart and a timer from an
// installed Tagwell.
//
//   tagwell_window                   the window, until it is closed
//   tagwell_window --quit-after N    quits after the chart plotted N values
//                                    of the item (exit code 0); a check that
//                                    runs under QT_QPA_PLATFORM=offscreen
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "ItemChartWindow.h"
#include "platform/qt/QtServices.h"

namespace {

constexpr int StartFailedExitCode = 1;

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                 QStringLiteral("Quit after the chart plotted <count> values."),
                                 QStringLiteral("count"));
    parser.addOption(quitAfter);
    parser.process(app);

    // Message boxes, pointers and the owner thread's dispatcher for the
    // controls; before the first control is made.
    tagwell::QtServices services;
    ItemChartWindow window;
    window.resize(900, 600);
    window.show();

    if (!window.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(window.errorText()));
        return StartFailedExitCode;
    }

    if (parser.isSet(quitAfter)) {
        const int count = parser.value(quitAfter).toInt();
        QObject::connect(&window, &ItemChartWindow::plotted, &app, [count](int plotted) {
            if (plotted >= count) {
                std::printf("Plotted %d values of %s\n", plotted, ItemChartWindow::ChartedItem);
                QCoreApplication::quit();
            }
        });
    }
    return app.exec();
}
