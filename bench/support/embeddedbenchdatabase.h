#pragma once

#include "core/paths.h"
#include "db/schema/databasecreator.h"
#include "db/tconnectionq9.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>

namespace q9::bench {

// A new embedded Firebird file in a private folder that is also the user data
// and settings directory, named in the connection settings, so a data module
// opens it as the program would. Forced writes are switched off when gfix is
// at hand: the figures are the program's own work, not the disk's fsync time.
class EmbeddedBenchDatabase
{
public:
    explicit EmbeddedBenchDatabase(const QString &fileName)
    {
        if (!m_dir.isValid())
            return;
        const QString root = m_dir.path() + QLatin1Char('/');
        qputenv("VELMARQ9_CONFIG_DIR", (root + QStringLiteral("config")).toUtf8());
        core::Paths::overrideUserDataDir(root);
        if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
            qputenv("FIREBIRD_LOCK", (root + QStringLiteral("firebird-lock")).toUtf8());
        m_path = root + fileName;
        db::FirebirdTarget target;
        target.path = m_path;
        const db::DbResult created = db::DatabaseCreator::createFirebird(target);
        if (!created) {
            m_error = created.error;
            return;
        }
        QProcess gfix;
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), m_path});
        if (!gfix.waitForFinished(30000) || gfix.exitCode() != 0)
            std::fprintf(stderr, "forced writes stay on for %s\n", qPrintable(m_path));
        db::TConnectionCfg cfg;
        cfg.Embedded = true;
        cfg.Local = true;
        cfg.DataBaseName = m_path;
        cfg.UserName = QStringLiteral("SYSDBA");
        cfg.Protocol = db::TConnectionQ9::kDefaultProtocol;
        if (!db::TConnectionQ9::WriteSettings(cfg))
            m_error = QStringLiteral("cannot write the connection settings");
    }

    bool ready() const { return m_dir.isValid() && m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_error;
};

} // namespace q9::bench
