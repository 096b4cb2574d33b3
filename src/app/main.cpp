// velmarq9 [service | STARTUP | FILE.layQ9] [CLEARDATABASE]
// velmarq9 afd FILE
#include "app/servicerunner.h"
#include "core/processinfo.h"
#include "records/afdsummary.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

int runAfd(const QStringList &args)
{
    QTextStream out(stdout);
    if (args.size() < 2) {
        QTextStream(stderr) << "uso: velmarq9 afd ARQUIVO\n";
        return 1;
    }
    const q9::records::afd::AfdSummary summary = q9::records::afd::AfdSummary::read(args.at(1));
    out << summary.text(args.at(1));
    return summary.failed() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // Verbs run before any instance or database decision.
    if (!args.isEmpty() && args.first() == QLatin1String("afd"))
        return runAfd(args);

    q9::core::ProcessInfo::init(args);
    if (q9::core::ProcessInfo::isServiceMode()) {
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("VelmarQ9"));
        q9::app::ServiceRunner runner;
        runner.start();
        return app.exec();
    }

    std::fputs("velmarq9: the desktop window is not part of this build yet; "
               "run 'velmarq9 service' for the headless program.\n", stderr);
    return 1;
}
