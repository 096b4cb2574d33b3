#pragma once

#include "db/sqlresult.h"
#include "kernel/records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace q9::db {
class TdmMain;
}

namespace q9::biometrics {

// One KV23 row as the windows and transfers use it.
struct StoredTemplate
{
    int Code = 0;            // KV23_AT_COD
    int Funcionario = 0;     // KV02_AT_COD of the owner, 0 when unknown
    QString Nome;
    QString Matricula;
    int Biometria = 0;
    int Dedo = 0;
    bool Master = false;
    QString Template;
    QDateTime LastEdit;
};

// The fingerprint templates of KV23. Four columns (registration, biometric
// type, letter, master) name a template: storing one that exists replaces it.
class TemplateRepository
{
public:
    static constexpr int kMatriculaLength = 20;
    static inline const QString kMatriculaVazia = QStringLiteral("00000000000000000000");

    explicit TemplateRepository(db::TdmMain &dm);

    // Left-padded with "0" to 20 characters; empty or longer is refused: cut
    // to its last 20, two registrations could name one person.
    static std::optional<QString> normalizaMatricula(const QString &matricula);

    // One transaction: the bare employee (access 126) for an unknown
    // registration, then the template row.
    db::ExecResult SaveTemplate(const kernel::SUsuarioBio &bio, int tipo, bool stamp);
    db::ExecResult SaveTemplateQ9(const kernel::STemplateQ9 &t, bool stamp);
    db::ExecResult SaveTemplateEx(const kernel::SUsuarioBioEx &u, int tipo, bool stamp);
    // Many saves in one transaction (the embedded engine pays for each
    // commit); a failure in any of them rolls the whole batch back.
    bool beginBatch();
    db::ExecResult endBatch();

    // Templates of one biometric type; company -1 = all, 0 = "Sem Empresa".
    db::ReadResult<QList<StoredTemplate>> ofType(int tipo, int empresa = -1);
    // Every template of the employees on the device's access list (KV10)
    // whose key is at least fromKey, and of their references (KV37).
    db::ReadResult<QList<StoredTemplate>> forDevice(int deviceCode, int fromKey);
    // Every template of these registrations, listed or not, in their order.
    db::ReadResult<QList<StoredTemplate>> forRegistrations(const QStringList &matriculas);
    // By key, so that one finger goes and not every finger of the type.
    db::ExecResult remove(const QList<int> &codes);
    // The placeholder registration "000…0" is never a person.
    db::ExecResult removeEmptyRegistration();
    // The name of each registration: an employee's own, else the employee
    // the registration is a reference (KV37) of.
    QHash<QString, QString> ownerNames();
    // Company groups for the maintenance window: (code, name).
    db::ReadResult<QList<QPair<int, QString>>> companies();

private:
    db::ReadResult<QList<StoredTemplate>> read(const QString &where, const QVariantList &params);

    db::TdmMain &m_dm;
};

// The device form of a template text is its stored text in ANSI.
QByteArray templateBytes(const QString &text);
QString templateText(const QVariant &blob);

} // namespace q9::biometrics
