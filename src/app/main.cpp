// velmarq9 [service | STARTUP | FILE.layQ9] [CLEARDATABASE]
// velmarq9 afd FILE
// velmarq9 discover [--broadcast ADDR] [--port N]
#include "discovery/discoververb.h"
#include "app/instanceguard.h"
#include "app/servicerunner.h"
#include "app/ui/desktopprogram.h"
#include "core/processinfo.h"
#include "records/afdsummary.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>


namespace {

// Reads the file named after "afd" and prints its summary. Exits with 1 when the name is missing
// or the summary reports failure.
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
    // argv[0] is left out, so args.first() is the verb or the mode.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // Verbs run before any instance or database decision.
    if (!args.isEmpty() && args.first() == QLatin1String("afd"))
        return runAfd(args);
    if (!args.isEmpty() && args.first() == QLatin1String("discover")) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return q9::discovery::runDiscoverVerb(args, out, err);
    }

    // ProcessInfo must take the arguments before isServiceMode can tell the modes apart.
    q9::core::ProcessInfo::init(args);
    if (q9::core::ProcessInfo::isServiceMode()) {
        // The service path runs a console event loop with no window.
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("VelmarQ9"));
        // One working instance per machine: a service started beside a
        // running program leaves it alone.
        q9::app::InstanceGuard guard(q9::app::InstanceGuard::kService);
        if (guard.tryAcquire() != q9::app::InstanceGuard::Acquire::Acquired) {
            std::fputs("velmarq9: another instance is running\n", stderr);
            return 1;
        }
        q9::app::ServiceRunner runner;
        // A later start that sends QUIT ends the service through the runner's shutdown.
        QObject::connect(&guard, &q9::app::InstanceGuard::quitRequested, &runner,
                         &q9::app::ServiceRunner::shutdown);
        // If the runner cannot start, the lock is released before exit so another start can take
        // it.
        if (!runner.start()) {
            guard.release();
            return 1;
        }
        const int code = app.exec();
        // The lock and socket are freed only after the event loop has ended.
        guard.release();
        return code;
    }

    // Every other argument list goes to the desktop program.
    return q9::app::ui::DesktopProgram::run(argc, argv, args);
}
