#pragma once

#include "db/sqlresult.h"
#include "operations/transferframe.h"

#include <QDate>
#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class TThreadData;
}

namespace q9::masterdata {

inline const QString kFeriadoDuplicado = QStringLiteral("Já existe um feriado com esta data");
inline const QString kFeriadosEnviados = QStringLiteral("Feriados enviados");
inline const QString kFalhaEnvioFeriados = QStringLiteral("Falha no envio");
inline const QString kFeriadosRecebidos = QStringLiteral("Feriados recebidos");
inline const QString kFalhaReceberFeriados = QStringLiteral("Falha ao receber feriados");
inline const QString kNomeFeriadoRecebido = QStringLiteral("Meu Novo Feriado");

struct TFeriado
{
    int code = 0; // KV05_AT_COD
    QDate data;   // year 2000
    QString descricao;
};

// Holidays: day and month matter, so every date is kept in the year 2000,
// which also keeps 29 February valid.
class Feriados
{
public:
    static QDate noAno2000(const QDate &d) { return d.isValid() ? QDate(2000, d.month(), d.day()) : QDate(); }

    static db::ReadResult<QList<TFeriado>> lista(db::TdmMain &dm);

    enum class Gravacao { Gravado, Ignorado, Duplicado, Falha };
    // "Novo" (code 0) and "Alterar": a blank description does nothing, a date
    // another holiday has is refused with kFeriadoDuplicado.
    static Gravacao grava(db::TdmMain &dm, int code, const QDate &data, const QString &descricao);

    // Every holiday, in list order.
    static operations::TransferResult envia(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                            operations::TransferWindowControl *window);
    // The device's dates not yet known become holidays named "Meu Novo
    // Feriado" with the next free number, in one transaction.
    static operations::TransferResult recebe(kernel::TKernel &kernel, db::TdmMain &dm,
                                             const device::TThreadData &device,
                                             operations::TransferWindowControl *window);
};

} // namespace q9::masterdata
