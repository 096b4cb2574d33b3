// A second program instance for the instance-guard tests:
//   q9instanceholder DIR MODE [COMMAND ...]
// Prints "acquired", "held" or "failed". Held: sends each COMMAND to the
// holder, prints each reply ("-" when none) and exits. Acquired: prints
// "raise" per RAISE and "quit" on QUIT, then exits 0.
#include "app/instanceguard.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    QTextStream out(stdout);
    q9::app::InstanceGuard guard(args.at(2), args.at(1));
    const auto acquired = guard.tryAcquire();
    if (acquired == q9::app::InstanceGuard::Acquire::Failed) {
        out << "failed" << Qt::endl;
        return 1;
    }
    if (acquired == q9::app::InstanceGuard::Acquire::HeldByOther) {
        out << "held" << Qt::endl;
        for (const QString &command : args.mid(3))
            out << guard.sendToRunning(command).value_or(QStringLiteral("-")) << Qt::endl;
        return 0;
    }
    QObject::connect(&guard, &q9::app::InstanceGuard::raiseRequested, [&] { out << "raise" << Qt::endl; });
    QObject::connect(&guard, &q9::app::InstanceGuard::quitRequested, [&] {
        out << "quit" << Qt::endl;
        QCoreApplication::quit();
    });
    out << "acquired" << Qt::endl;
    return app.exec();
}
