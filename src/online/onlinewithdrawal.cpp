#include "online/onlinewithdrawal.h"

namespace q9::online {

namespace {

constexpr int kTurnFlag = 4;

} // namespace

QList<db::SqlStatement> OnlineWithdrawal::statements(const PunchToWithdraw &punch)
{
    const kernel::SRegistro &r = punch.marcacao.Registro;
    QList<db::SqlStatement> out;
    if (punch.banco) {
        // The newest row of this event's kind: an offline copy collected in
        // between is the same event, so either may go. The derived table lets
        // MariaDB read the table it deletes from.
        out.append({QStringLiteral("DELETE FROM KV22 WHERE KV22_AT_COD = (SELECT K FROM ("
                                   "SELECT MAX(KV22_AT_COD) AS K FROM KV22 WHERE KV22_NR_EQUIP = ? AND "
                                   "KV22_ST_MATRICULA = ? AND KV22_NR_CONTROLADOR = ? AND KV22_NR_FLAG = ? AND "
                                   "KV22_BL_SAIDA = ? AND KV22_BL_ACESSONEG = ?) T)"),
                    {punch.equip, punch.marcacao.MatriculaGravada(), r.Controlador, qint64(r.Flag), int(r.Saida),
                     int(r.Negado)}});
    }
    if (punch.vaga != 0) {
        out.append({QStringLiteral("UPDATE KV33 SET KV33_BL_UTILIZADO = 0 WHERE KV33_AT_COD = ?"), {punch.vaga}});
    }
    // The store moved the presence only for a punch that let someone through.
    const bool movedPresence = !((r.Flag != kTurnFlag && punch.marcacao.Catraca) || r.Negado);
    if (punch.banco && movedPresence && punch.antes) {
        const QVariant before = punch.antes->ultimoAcesso.isValid()
                                    ? QVariant(punch.antes->ultimoAcesso)
                                    : QVariant(QMetaType::fromType<QDateTime>());
        // Stored at the punch's moment or, with the server's time, a little
        // later; a second's margin covers the engine's rounding.
        out.append({QStringLiteral("UPDATE KV02 SET KV02_BL_DENTRO = ?, KV02_DT_DENTRO = ? "
                                   "WHERE KV02_ST_MATRICULA = ? AND KV02_DT_DENTRO >= ?"),
                    {int(punch.antes->dentro), before, r.Matricula, r.DataHora.addSecs(-1)}});
    }
    return out;
}

} // namespace q9::online
