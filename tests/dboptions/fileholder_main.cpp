// Holds an embedded database file open in a process of its own until its
// standard input closes: "ready" on stdout once the file is open.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("holder"));
        db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        db.setUserName(QStringLiteral("SYSDBA"));
        if (!db.open()) {
            std::printf("failed: %s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        std::puts("ready");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    return 0;
}
