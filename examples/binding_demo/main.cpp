// The binding example: a form whose label, progress bar, slider and check
// box show live values of the built-in simulation server, bound by an
// XOPCGroup from its saved settings, without code for the values.
//
//   binding_demo                          live window
//   binding_demo --settings other.ini     settings from another file
//   binding_demo --png form.png [MS]      runs MS milliseconds (default
//                                         1500), saves a picture of the form
//                                         and exits; works with
//                                         QT_QPA_PLATFORM=offscreen

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
#include <cstdio>

#include "BindingDemoForm.h"
#include "platform/qt/FilePropertyBag.h"
#include "platform/qt/QtServices.h"

namespace {

constexpr int DefaultPictureDelayMs = 1500;
const char* const SettingsFileName = "binding_demo.ini";

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tagwell binding example"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption settingsOption(QStringLiteral("settings"),
                                      QStringLiteral("The binding control's saved settings."),
                                      QStringLiteral("file"));
    QCommandLineOption pngOption(QStringLiteral("png"), QStringLiteral("Save a picture and exit."),
                                 QStringLiteral("file"));
    parser.addOption(settingsOption);
    parser.addOption(pngOption);
    parser.addPositionalArgument(QStringLiteral("milliseconds"),
                                 QStringLiteral("How long to run before the picture."));
    parser.process(app);

    tagwell::BindingDemoForm form;
    tagwell::QtServices services(&form);

    const QString settingsPath = parser.isSet(settingsOption)
                                     ? parser.value(settingsOption)
                                     : QDir(QApplication::applicationDirPath()).filePath(SettingsFileName);
    tagwell::FilePropertyBag settings;
    if (!settings.load(settingsPath)) {
        std::fprintf(stderr, "binding_demo: %s\n", qPrintable(settings.lastError()));
        return 1;
    }
    form.Load(settings);
    form.resize(360, 200);
    form.show();

    if (parser.isSet(pngOption)) {
        const QString path = parser.value(pngOption);
        bool ok = false;
        const int delay = parser.positionalArguments().value(0).toInt(&ok);
        QTimer::singleShot(ok ? delay : DefaultPictureDelayMs, &form, [&] {
            const bool saved = form.grab().save(path);
            if (!saved)
                std::fprintf(stderr, "binding_demo: cannot write %s\n", qPrintable(path));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
