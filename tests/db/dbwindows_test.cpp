// The database windows over their core objects, on the offscreen platform.
#include "core/notifier.h"
#include "db/schema/databasecreator.h"
#include "db/schema/schema.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "db/ui/tfrmconnection.h"
#include "db/ui/filedialog.h"
#include "db/ui/tfrmdbclosed.h"
#include "support/filedialoganswer.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

using namespace q9::db;

// A QtTest class: QTEST_MAIN runs each private slot as a test. Each slot builds its own TestEnv,
// so the windows read fresh settings.
class DbWindowsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectionDialogSwitchesFieldsWithTheEngine();
    void dbClosedWindowWaitsForTheDatabase();
    void fileDialogsStartWhereTheLastFileOfTheirKindWasChosen();
};

// Drives the real TfrmConnection widgets found by object name. Their visibility follows the same
// per-engine rules as the model tests.
void DbWindowsTest::connectionDialogSwitchesFieldsWithTheEngine()
{
    q9::test::TestEnv env;
    ui::TfrmConnection dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuração de Banco de Dados"));

    auto *engine = dialog.findChild<QComboBox *>(QStringLiteral("cbxEngine"));
    auto *server = dialog.findChild<QLineEdit *>(QStringLiteral("edtServer"));
    auto *database = dialog.findChild<QLineEdit *>(QStringLiteral("edtDatabase"));
    auto *browse = dialog.findChild<QToolButton *>(QStringLiteral("sbtnBrowse"));
    auto *windowsAuth = dialog.findChild<QCheckBox *>(QStringLiteral("chkWindowsAuth"));
    auto *user = dialog.findChild<QLineEdit *>(QStringLiteral("edtUser"));
    auto *save = dialog.findChild<QPushButton *>(QStringLiteral("btnSave"));
    // Every lookup is checked before any pointer is used.
    QVERIFY(engine && server && database && browse && windowsAuth && user && save);

    // Fresh settings: the embedded engine, its file, no server.
    QCOMPARE(engine->currentIndex(), 0);
    QVERIFY(database->text().endsWith(QStringLiteral("velmar.fdb")));
    QVERIFY(!server->isVisible());
    QVERIFY(browse->isVisible());
    QVERIFY(!save->isEnabled());

    engine->setCurrentIndex(6); // ODBC
    QVERIFY(!server->isVisible());
    QVERIFY(windowsAuth->isVisible());
    QVERIFY(database->isVisible());
    QVERIFY(!browse->isVisible());
    // Ticking the box disables the user field and empties it.
    windowsAuth->setChecked(true);
    QVERIFY(!user->isEnabled());
    QVERIFY(user->text().isEmpty());

    engine->setCurrentIndex(5); // Oracle: the service name goes in the server field
    QVERIFY(server->isVisible());
    QVERIFY(!database->isVisible());
    QVERIFY(!windowsAuth->isVisible());
    QVERIFY(user->isEnabled());

    engine->setCurrentIndex(1);
    QVERIFY(server->isVisible());
    QVERIFY(database->isVisible());
    QVERIFY(browse->isVisible());
    // A new engine with no test run leaves Save disabled.
    QVERIFY(!save->isEnabled());
}

// The notifier is installed globally and answers message boxes from a queue. The stored settings
// point at a file that does not exist yet, so the first retry fails.
void DbWindowsTest::dbClosedWindowWaitsForTheDatabase()
{
    q9::test::TestEnv env;
    q9::core::ScriptedNotifier notifier;
    q9::core::Notifier::install(&notifier);
    const QString path = env.userDataDir() + QStringLiteral("closed.fdb");
    TConnectionCfg cfg;
    cfg.Embedded = true;
    cfg.DataBaseName = path;
    cfg.UserName = QStringLiteral("SYSDBA");
    cfg.Protocol = TConnectionQ9::kDefaultProtocol;
    QVERIFY(TConnectionQ9::WriteSettings(cfg));

    TConnectionMonitor monitor;
    TdmMain dm(monitor);
    ui::TfrmDBClosed window(dm);
    QSignalSpy reconnected(&window, &ui::TfrmDBClosed::reconnected);
    QSignalSpy finish(&window, &ui::TfrmDBClosed::finishRequested);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Banco desconectado"));
    // The window has no close button. Escape and close() below both leave it showing.
    QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lblHeadline"))->text(),
             QStringLiteral("Seu banco de dados esta indisponível"));

    window.retry(); // no database file yet
    QTest::keyClick(&window, Qt::Key_Escape);
    window.close();
    QVERIFY(window.isVisible());
    QCOMPARE(reconnected.count(), 0);

    // Answering No to the confirmation keeps the window and emits nothing. Answering Yes emits
    // finishRequested once.
    notifier.queueAnswer(q9::core::BoxButton::No);
    window.findChild<QPushButton *>(QStringLiteral("btnFinish"))->click();
    QCOMPARE(finish.count(), 0);
    notifier.queueAnswer(q9::core::BoxButton::Yes);
    window.findChild<QPushButton *>(QStringLiteral("btnFinish"))->click();
    QCOMPARE(finish.count(), 1);
    QCOMPARE(notifier.boxes().back().text,
             QStringLiteral("Deseja realmente finalizar o Velmar Configurações Q9?"));
    QCOMPARE(notifier.boxes().back().kind, q9::core::BoxKind::WarningYesNo);

    // The database comes back: the next attempt closes the window.
    FirebirdTarget target;
    target.path = path;
    QVERIFY(DatabaseCreator::createFirebird(target));
    {
        // Before retrying, a separate named connection gives the new file the KV01 table.
        QSqlDatabase ddl = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("ddl"));
        ddl.setDatabaseName(path);
        ddl.setUserName(QStringLiteral("SYSDBA"));
        QVERIFY(ddl.open());
        QSqlQuery query(ddl);
        QVERIFY(query.exec(Schema::createStatements(*Schema::table(QStringLiteral("KV01")),
                                                    EngineKind::dbFirebird).first()));
        ddl.close();
    }
    // The QSqlDatabase handle went out of scope with the block, so the connection can be removed
    // while nothing still uses it.
    QSqlDatabase::removeDatabase(QStringLiteral("ddl"));
    window.retry();
    QCOMPARE(reconnected.count(), 1);
    QVERIFY(!window.isVisible());
    // The notifier lives on the stack, so the global pointer is cleared before it is destroyed.
    q9::core::Notifier::install(nullptr);
}

void DbWindowsTest::fileDialogsStartWhereTheLastFileOfTheirKindWasChosen()
{
    q9::test::TestEnv env;
    QVERIFY(QDir().mkpath(env.path(QStringLiteral("bancos"))));
    const QString chosen = env.path(QStringLiteral("bancos/empresa.fdb"));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // The connection dialog browses with the program's dialog for database files.
    ui::TfrmConnection dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *browse = dialog.findChild<QToolButton *>(QStringLiteral("sbtnBrowse"));
    auto *database = dialog.findChild<QLineEdit *>(QStringLiteral("edtDatabase"));
    QVERIFY(browse && database);
    // answerNextFileDialog supplies the reply for the next dialog. seen records that dialog's
    // title, filters, directory and selection.
    q9::test::FileDialogSeen seen;
    q9::test::answerNextFileDialog(seen, chosen);
    browse->click();
    QVERIFY(seen.opened);
    QCOMPARE(seen.title, QStringLiteral("Informe o seu banco de dados"));
    QCOMPARE(seen.nameFilters, QStringList{QStringLiteral("Arquivo fdb (*.fdb)")});
    // With no earlier choice, the first dialog opens in the user data directory.
    QCOMPARE(seen.directory, QDir(env.userDataDir()).absolutePath());
    QCOMPARE(database->text(), chosen);

    // The next one starts in that folder on that file; cancelling changes nothing.
    q9::test::answerNextFileDialog(seen, QString());
    browse->click();
    QVERIFY(seen.opened);
    QCOMPARE(seen.directory, env.path(QStringLiteral("bancos")));
    QCOMPARE(seen.selectedFiles, QStringList{chosen});
    QCOMPARE(database->text(), chosen);

    // A save dialog: its kind's folder, and a bare name gets the kind's extension.
    QVERIFY(QDir().mkpath(env.userDataDir() + QStringLiteral("MeusArquivosUSB")));
    // The bare name "copia" gets the UsbImages extension, and lastFileName remembers only the file
    // name.
    q9::test::answerNextFileDialog(seen, QStringLiteral("copia"));
    const QString saved = ui::FileDialog::getSaveFileName(nullptr, FileDialogs::UsbImages, QStringLiteral("Salvar"));
    QVERIFY(seen.opened);
    QCOMPARE(seen.acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(seen.directory, env.userDataDir() + QStringLiteral("MeusArquivosUSB"));
    QCOMPARE(saved, env.userDataDir() + QStringLiteral("MeusArquivosUSB/copia.usbQ9"));
    QCOMPARE(FileDialogs::lastFileName(FileDialogs::UsbImages), QStringLiteral("copia.usbQ9"));
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(DbWindowsTest)
#include "dbwindows_test.moc"
