#pragma once

#include "db/sqlresult.h"
#include "masterdata/employeerules.h"
#include "operations/transferframe.h"

#include <QDate>
#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
struct SMsgEspecifica;
}
namespace q9::device {
class TThreadData;
}

namespace q9::masterdata {

inline const QString kPreparandoMensagens = QStringLiteral("Preparando mensagens...");
inline const QString kMsgEspEnviadas = QStringLiteral("Mensagens Específicas enviadas com sucesso");
inline const QString kFalhaEnviarMsgEsp = QStringLiteral("Falha ao enviar Mensagens Específicas");
inline const QString kMsgEspRecebidas = QStringLiteral("Mensagens Específicas recebidas com sucesso");
inline const QString kFalhaReceberMsgEsp = QStringLiteral("Falha ao receber Mensagens Específicas");
inline const QString kMsgSobreposta = QStringLiteral(
    "Essa operação não pode ser executada!\rVocê possue mensagens definidas para funcionários nesta data");
inline const QString kFuncionarioEmDestaque = QStringLiteral("Os funcionários em destaque não podem ser marcados");
inline const QString kMaximoMatriculas =
    QStringLiteral("São permitidos no máximo 255 matrícula por mensagem específica");
inline const QString kTodosOsDias = QStringLiteral("Todos os dias");

constexpr int kMatriculasPorMensagem = 255;

// One KV19 row; `ligada` says whether the device in view has it (KV18).
struct TMsgEspecifica
{
    int code = 0;
    int estilo = 0;
    QString texto; // 32 characters: line 1, then line 2
    int duracao = 1;
    QDate data;
    bool todosDias = false;
    bool ligada = false;
};

// An employee in the chooser of a message.
struct FuncionarioMensagem
{
    int code = 0;
    QString matricula;
    QString nome;
    bool marcado = false;
};

// Specific messages: shown to chosen employees on a date or every day, on
// the devices linked to them. An employee has at most one message a day.
class MsgEspecificas
{
public:
    static db::ReadResult<QList<TMsgEspecifica>> lista(db::TdmMain &dm, int equip);
    static db::ExecResult liga(db::TdmMain &dm, int equip, int mensagem, bool ligada);

    enum class Gravacao { Gravado, Sobreposta, Falha };
    // Inserts or updates (code 0 inserts; the key is written back). Refused
    // when one of the message's employees has another message that day.
    static Gravacao grava(db::TdmMain &dm, TMsgEspecifica &m);
    static db::ExecResult exclui(db::TdmMain &dm, const QList<int> &codes);

    static db::ReadResult<QList<FuncionarioMensagem>> funcionarios(db::TdmMain &dm, int mensagem);
    // Checking: empty on success, else the refusal text (untranslated).
    static QString marca(db::TdmMain &dm, const TMsgEspecifica &m, int funcionario, bool marcado);

    // The device's record of a message and its employees' badges.
    static kernel::SMsgEspecifica registro(const TMsgEspecifica &m, const QStringList &matriculas);

    // The messages linked to the device; the first refused one fails the send.
    static operations::TransferResult envia(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                            operations::TransferWindowControl *window);
    // The device's messages replace its links in one transaction: a message
    // with the same text, style, duration and day is reused, badges unknown
    // to KV02 and KV37 become employees. A badge list whose length is not a
    // multiple of 20 refuses the whole receive.
    static operations::TransferResult recebe(kernel::TKernel &kernel, db::TdmMain &dm,
                                             const device::TThreadData &device,
                                             operations::TransferWindowControl *window);
};

} // namespace q9::masterdata
