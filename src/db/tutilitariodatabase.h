#pragma once

#include "db/sqlresult.h"

#include <QString>
#include <QStringList>

namespace q9::db {

class TdmMain;

// The database maintenance services behind "Gerenciador de banco de dados":
// the check of the stored fingerprint templates, the schema version, and the
// optimisation of an embedded Firebird file by a backup and a restore into a
// new file that replaces the original only once it is verified.
class TUtilitarioDataBase
{
public:
    struct CheckResult
    {
        bool ok = false;
        QStringList lines;      // the result box, already translated
    };
    struct Optimisation
    {
        bool ok = false;
        QString text;           // the text shown to the user (untranslated key)
        QString detail;         // what failed, for the error log
        QString original;       // where the file before the optimisation was kept
    };

    explicit TUtilitarioDataBase(TdmMain &dm);

    CheckResult VerificaDigitais();
    // "A versão do seu banco de dados é %d" and whether it is current.
    QStringList VersaoBanco();
    // Only an embedded Firebird file can be rebuilt here.
    bool OtimizacaoDisponivel() const;
    // The caller has stopped every other user of the database first. gbak is
    // the tool to run (a test names another); empty: found on the PATH.
    // Otimiza is the three parts below in order.
    Optimisation Otimiza(const QString &gbak = {});
    // Counts the records and closes the connection.
    bool prepareOptimisation(QString *error);
    // Works on the closed file: a copy of it is backed up and restored into a
    // new file, which replaces the original (kept beside it) once it holds
    // the same records. The original is never opened meanwhile.
    Optimisation rebuild(const QString &gbak = {});
    bool reopen(QString *error);

    // The finger of a template as the check names it.
    static QString finger(int biometria, int alfaa);
    static bool corrupted(int biometria, qsizetype length);

private:
    TdmMain &m_dm;
    QString m_file;          // read on the connection's thread; rebuild may run on another
    qint64 m_records = -1;
};

} // namespace q9::db
